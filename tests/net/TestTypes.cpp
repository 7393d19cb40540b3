#include "support/TestTypes.h"

#include "engine/core/RuntimeState.h"
#include "engine/EngineStates.h"
#include "framework/FrameworkStates.h"
#include "app/AppStates.h"
#include "net/NetStates.h"

#include "app/AppTypes.h"
#include "engine/EngineTypes.h"
#include "framework/FrameworkTypes.h"
#include "net/NetTypes.h"

namespace vantor::testsupport {

std::shared_ptr<void> MakeSuiteRuntime() {
    return std::make_shared<engine::Runtime>(std::initializer_list<engine::StateList>{
        engine::EngineStates(), CoreFoundation::FrameworkStates(), app::AppStates(), net::NetStates()});
}

void RegisterSuiteTypes() {
    engine::RegisterEngineTypes();
    CoreFoundation::RegisterFrameworkTypes();
    app::RegisterAppTypes();
    net::RegisterNetTypes();
}

}  // namespace vantor::testsupport

VANTOR_TEST_TYPES();
