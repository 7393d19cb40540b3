/*
 * Gives the test suite its runtime state and its registered types. MakeSuiteRuntime gathers the
 * state lists of eight modules into one Runtime, while RegisterSuiteTypes calls the type
 * registration of those same modules one after another. A new module needs an entry in both to
 * have state and types in the tests.
 */
#include "support/TestTypes.h"

#include "engine/core/RuntimeState.h"
#include "engine/EngineStates.h"
#include "framework/FrameworkStates.h"
#include "app/AppStates.h"
#include "assets/AssetsStates.h"
#include "render/RenderStates.h"
#include "world/WorldStates.h"
#include "ui/UiStates.h"
#include "variables/VariablesStates.h"

#include "engine/EngineTypes.h"
#include "framework/FrameworkTypes.h"
#include "app/AppTypes.h"
#include "assets/AssetsTypes.h"
#include "render/RenderModuleTypes.h"
#include "world/WorldTypes.h"
#include "ui/UiTypes.h"
#include "variables/DataSetTypes.h"
#include "variables/VariablesTypes.h"

namespace vantor::testsupport {

// Callers hold the runtime without knowing its type; the shared pointer keeps the deleter it was
// made with, so the Runtime is still destroyed properly.
std::shared_ptr<void> MakeSuiteRuntime() {
    return std::make_shared<engine::Runtime>(std::initializer_list<engine::StateList>{
        engine::EngineStates(), CoreFoundation::FrameworkStates(), assets::AssetsStates(), app::AppStates(),
        variables::VariablesStates(), render::RenderStates(), GameWorld::WorldStates(), ui::UiStates()});
}

void RegisterSuiteTypes() {
    engine::RegisterEngineTypes();
    CoreFoundation::RegisterFrameworkTypes();
    app::RegisterAppTypes();
    assets::RegisterAssetsTypes();  // the panels' asset loads
    CoreFoundation::RegisterVariablesTypes();
    variables::RegisterDataSetTypes();
    render::RegisterRenderModuleTypes();
    GameWorld::RegisterWorldTypes();  // the head panels' bound objects
    ui::RegisterUiTypes();
}

}  // namespace vantor::testsupport

VANTOR_TEST_TYPES();
