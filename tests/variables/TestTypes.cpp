/*
 * Gathers the type registration of the engine, framework, variables and data sets into one call,
 * so that no group is forgotten.
 */
#include "support/TestTypes.h"

#include "engine/EngineTypes.h"
#include "framework/FrameworkTypes.h"
#include "variables/DataSetTypes.h"
#include "variables/VariablesTypes.h"

namespace vantor::testsupport {

void RegisterSuiteTypes() {
    engine::RegisterEngineTypes();
    CoreFoundation::RegisterFrameworkTypes();
    CoreFoundation::RegisterVariablesTypes();
    variables::RegisterDataSetTypes();
}

}  // namespace vantor::testsupport

VANTOR_TEST_TYPES();
