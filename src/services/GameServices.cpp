#include "services/GameServices.h"

#include <memory>

#include "app/AppEntryDefine.h"
#include "app/GameApp.h"
#include "app/GameLoop.h"
#include "app/InputHandler.h"
#include "assets/AssetBundleLoader.h"
#include "assets/AssetDefaultLoader.h"
#include "assets/AssetManager.h"
#include "assets/ShaderCache.h"
#include "assets/SimpleBundleLoader.h"
#include "net/LuaBitOp32.h"
#include "net/LuaProtocolHelper.h"
#include "net/LuaSerialize.h"
#include "net/NetManager.h"
#include "render/Shaders.h"
#include "services/LuaTimer.h"
#include "services/ScriptModules.h"
#include "world/WorldServices.h"

namespace vantor::services {

using app::GameAppHooks;

void GameServices::Install() {
    assets::ShaderCache::Install(render::Shaders::AssetCache());
    GameAppHooks::openBundle = [](const std::string& name) {
        return assets::SimpleBundleLoader::Instance().LoadBundleByName(name);
    };
    GameAppHooks::setLoadABFromExt = [](bool on) { assets::SimpleBundleLoader::Instance().set_LoadABFromExt(on); };
    GameAppHooks::installBundleLoader = [] { assets::AssetManager::SetLoader(std::make_shared<assets::AssetBundleLoader>()); };
    GameAppHooks::installDefaultLoader = [] { assets::AssetManager::SetLoader(std::make_shared<assets::AssetDefaultLoader>()); };
    GameAppHooks::simpleBundleLoaderDestroy = [] { assets::SimpleBundleLoader::Instance().Destroy(); };
    GameAppHooks::registerScriptTypes = [] { ScriptModules::Register(); };
    GameAppHooks::openNetModules = [](app::QVLuaState& s) {
        net::LuaBitOp32::Init(s);
        net::LuaSerialize::Init(s);
        net::LuaProtocolHelper::Init(s);
    };
    GameAppHooks::openTimerModule = [](app::QVLuaState& s) { LuaTimer::Init(s); };
    GameAppHooks::closeTimerModule = [] { LuaTimer::Shutdown(); };
    GameAppHooks::netInit = [] { net::NetManager::Instance().Init(); };
    GameAppHooks::netExecute = [] { net::NetManager::Instance().Execute(); };
    GameAppHooks::netUnInit = [] { net::NetManager::Instance().UnInit(); };
    InstallWorld();
}

void GameServices::InstallWorld() {
    using Loop = app::GameLoop::Hooks;
    auto& world = GameWorld::WorldServices::Instance();
    Loop::objectManagerInit = [&world] { world.Init(); };
    Loop::aoiUpdate = [&world](float now) { world.AoiUpdate(now); };
    Loop::objectManagerUpdate = [&world](float now) { world.Update(now); };
    Loop::objectManagerLateUpdate = [&world](float now) { world.LateUpdate(now); };
    Loop::pooledObjectsUpdate = [&world] { world.PooledObjectsUpdate(); };
    Loop::pooledAssetsUpdate = [&world] { world.PooledAssetsUpdate(); };
    app::InputHandler::Hooks::isWorldObject = [&world](int id) { return world.IsWorldObject(id); };
}

}  // namespace vantor::services
