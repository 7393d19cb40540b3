#include "support/TestTypes.h"

#include "engine/EngineTypes.h"

namespace vantor::testsupport {

void RegisterSuiteTypes() { engine::RegisterEngineTypes(); }

}  // namespace vantor::testsupport

VANTOR_TEST_TYPES();
