#include "support/TestTypes.h"

#include "engine/EngineTypes.h"
#include "framework/FrameworkTypes.h"

namespace vantor::testsupport {

void RegisterSuiteTypes() {
    engine::RegisterEngineTypes();
    CoreFoundation::RegisterFrameworkTypes();
}

}  // namespace vantor::testsupport

VANTOR_TEST_TYPES();
