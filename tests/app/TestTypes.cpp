/*
 * Supplies what the test suite needs before it runs: a runtime object built from the engine,
 * framework and app state lists, and one call that registers the types of those layers in the same
 * order.
 */
#include "support/TestTypes.h"

#include "engine/core/RuntimeState.h"
#include "engine/EngineStates.h"
#include "framework/FrameworkStates.h"
#include "app/AppStates.h"

#include "app/AppTypes.h"
#include "engine/EngineTypes.h"
#include "framework/FrameworkTypes.h"

namespace vantor::testsupport {

std::shared_ptr<void> MakeSuiteRuntime() {
    return std::make_shared<engine::Runtime>(std::initializer_list<engine::StateList>{
        engine::EngineStates(), CoreFoundation::FrameworkStates(), app::AppStates()});
}

void RegisterSuiteTypes() {
    engine::RegisterEngineTypes();
    CoreFoundation::RegisterFrameworkTypes();
    app::RegisterAppTypes();
}

}  // namespace vantor::testsupport

VANTOR_TEST_TYPES();
