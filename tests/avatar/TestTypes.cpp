/*
 * Builds the one runtime and type registry that the tests in this program run against. One
 * function gathers the state lists of ten modules into a single engine runtime, and the other runs
 * the type registration of the same modules. A module that gains its own states or types has to be
 * added to the matching function, since neither finds modules by itself.
 */
#include "support/TestTypes.h"

#include "engine/core/RuntimeState.h"
#include "engine/EngineStates.h"
#include "framework/FrameworkStates.h"
#include "net/NetStates.h"
#include "assets/AssetsStates.h"
#include "app/AppStates.h"
#include "variables/VariablesStates.h"
#include "render/RenderStates.h"
#include "world/WorldStates.h"
#include "avatar/AvatarStates.h"
#include "director/DirectorStates.h"

#include "app/AppTypes.h"
#include "assets/AssetsTypes.h"
#include "engine/EngineTypes.h"
#include "framework/FrameworkTypes.h"
#include "net/NetTypes.h"
#include "render/RenderModuleTypes.h"
#include "variables/DataSetTypes.h"
#include "variables/VariablesTypes.h"
#include "world/WorldTypes.h"
#include "avatar/AvatarTypes.h"
#include "director/DirectorTypes.h"

namespace vantor::testsupport {

// Returned as a void pointer, so callers can hold the runtime without knowing its type; the shared
// pointer still destroys it as an engine Runtime.
std::shared_ptr<void> MakeSuiteRuntime() {
    return std::make_shared<engine::Runtime>(std::initializer_list<engine::StateList>{
        engine::EngineStates(), CoreFoundation::FrameworkStates(), net::NetStates(), assets::AssetsStates(),
        app::AppStates(), variables::VariablesStates(), render::RenderStates(), GameWorld::WorldStates(),
        avatar::AvatarStates(), director::DirectorStates()});
}

void RegisterSuiteTypes() {
    engine::RegisterEngineTypes();
    CoreFoundation::RegisterFrameworkTypes();
    app::RegisterAppTypes();
    net::RegisterNetTypes();
    assets::RegisterAssetsTypes();
    CoreFoundation::RegisterVariablesTypes();
    variables::RegisterDataSetTypes();
    render::RegisterRenderModuleTypes();
    GameWorld::RegisterWorldTypes();
    avatar::RegisterAvatarTypes();
    director::RegisterDirectorTypes();
}

}  // namespace vantor::testsupport

VANTOR_TEST_TYPES();
