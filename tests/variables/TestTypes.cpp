#include "support/TestTypes.h"

#include "engine/EngineTypes.h"
#include "framework/FrameworkTypes.h"
#include "variables/VariablesTypes.h"

namespace vantor::testsupport {

void RegisterSuiteTypes() {
    engine::RegisterEngineTypes();
    CoreFoundation::RegisterFrameworkTypes();
    CoreFoundation::RegisterVariablesTypes();
}

}  // namespace vantor::testsupport

VANTOR_TEST_TYPES();
