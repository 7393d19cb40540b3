/*
 * Gives the test suite one runtime built from both the engine's and the framework's state lists,
 * and one call that registers the engine types before the framework types.
 */
#include "support/TestTypes.h"

#include "engine/core/RuntimeState.h"
#include "engine/EngineStates.h"
#include "framework/FrameworkStates.h"

#include "engine/EngineTypes.h"
#include "framework/FrameworkTypes.h"

namespace vantor::testsupport {

std::shared_ptr<void> MakeSuiteRuntime() {
    return std::make_shared<engine::Runtime>(
        std::initializer_list<engine::StateList>{engine::EngineStates(), CoreFoundation::FrameworkStates()});
}

void RegisterSuiteTypes() {
    engine::RegisterEngineTypes();
    CoreFoundation::RegisterFrameworkTypes();
}

}  // namespace vantor::testsupport

VANTOR_TEST_TYPES();
