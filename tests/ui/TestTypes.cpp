#include "support/TestTypes.h"

#include "engine/core/RuntimeState.h"
#include "engine/EngineStates.h"
#include "framework/FrameworkStates.h"
#include "assets/AssetsStates.h"
#include "ui/UiStates.h"

#include "engine/EngineTypes.h"
#include "framework/FrameworkTypes.h"
#include "assets/AssetsTypes.h"
#include "ui/UiTypes.h"

namespace vantor::testsupport {

std::shared_ptr<void> MakeSuiteRuntime() {
    return std::make_shared<engine::Runtime>(std::initializer_list<engine::StateList>{
        engine::EngineStates(), CoreFoundation::FrameworkStates(), assets::AssetsStates(), ui::UiStates()});
}

void RegisterSuiteTypes() {
    engine::RegisterEngineTypes();
    CoreFoundation::RegisterFrameworkTypes();
    assets::RegisterAssetsTypes();  // the panels' asset loads
    ui::RegisterUiTypes();
}

}  // namespace vantor::testsupport

VANTOR_TEST_TYPES();
