#include "services/GameServices.h"

#include <memory>

#include "app/loop/AppEntryDefine.h"
#include "app/loop/GameApp.h"
#include "app/loop/GameLoop.h"
#include "app/messages/GlobalMessage.h"
#include "app/input/InputHandler.h"
#include "app/host/Lua.h"
#include "app/input/MouseClickEffect.h"
#include "assets/AssetBundleLoader.h"
#include "assets/AssetDefaultLoader.h"
#include "assets/AssetManager.h"
#include "assets/CameraManager.h"
#include "assets/FrameworkServices.h"
#include "assets/SceneManager.h"
#include "assets/ShaderCache.h"
#include "assets/SimpleBundleLoader.h"
#include "assets/VantorDownloadFile.h"
#include "avatar/AvatarServices.h"
#include "avatar/animation/AnimationHandOns.h"
#include "avatar/animation/SimpleAnimation.h"
#include "avatar/AvatarStates.h"
#include "avatar/effect/EffectController.h"
#include "avatar/atoms/TraceAnimation.h"
#include "avatar/pendant/PendantController.h"
#include "avatar/scene/CameraClips.h"
#include "director/DirectorServices.h"
#include "director/DirectorStates.h"
#include "engine/EngineStates.h"
#include "engine/physics/Physics.h"
#include "engine/script/LuaApi.h"
#include "engine/render/Camera.h"
#include "framework/boot/App.h"
#include "framework/input/InputManager.h"
#include "framework/boot/Launcher.h"
#include "framework/application/NullServices.h"
#include "framework/FrameworkStates.h"
#include "framework/timing/TimerManager.h"
#include "net/LuaBitOp32.h"
#include "net/LuaProtocolHelper.h"
#include "net/LuaSerialize.h"
#include "framework/log/Log.h"
#include "net/NetManager.h"
#include "net/NetParser.h"
#include "render/CameraRenderService.h"
#include "render/RenderPipelineCore.h"
#include "render/RenderPipelineService.h"
#include "render/Shaders.h"
#include "app/AppStates.h"
#include "assets/AssetsStates.h"
#include "net/NetStates.h"
#include "ui/hud/HeadPanels.h"
#include "ui/UiStates.h"
#include "ui/widgets/PerformanceAnalyzer.h"
#include "render/RenderStates.h"
#include "services/EffectServices.h"
#include "services/LuaTimer.h"
#include "services/QualitySetting.h"
#include "services/ServicesStates.h"
#include "services/sdk/SDKManager.h"
#include "variables/VariablesStates.h"
#include "world/WorldStates.h"
#include "engine/core/Error.h"
#include "framework/log/Log.h"
#include "services/ScriptModules.h"
#include "services/modules/AudioModules.h"
#include "ui/widgets/UIVideoImage.h"
#include "services/SkinMaterialFetchers.h"
#include "services/TimelineServices.h"
#include "services/UiTweenServices.h"
#include "services/modules/UtilProxy.h"
#include "world/BaseObject.h"  // before AoiManager.h, whose inline accessors use it
#include "world/AoiManager.h"
#include "world/GameObjectBase.h"
#include "world/WorldServices.h"

namespace vantor::services {

namespace {

// The game application's start-up step: the main camera manager drives the shared third-person
// controller from then on.
class CameraRigService final : public app::ICameraRigService {
public:
    void MakeTPSCameraController() override { UtilProxy::MakeTPSCameraController(); }
};

// The node the main light and the occlusion culling follow: the steering controller's target.
class UtilCameraFollowService final : public render::ICameraFollowService {
public:
    engine::GameObject* FollowTarget() override { return UtilProxy::GetCameraFollowTarget(); }
};

class BundleService final : public app::IBundleService {
public:
    engine::AssetBundle* OpenBundle(const std::string& name) override {
        return assets::SimpleBundleLoader::Instance().LoadBundleByName(name);
    }
    void SetLoadFromExt(bool on) override { assets::SimpleBundleLoader::Instance().set_LoadABFromExt(on); }
    void InstallLoader(bool fromBundles) override {
        bundleLoader_.reset();
        if (fromBundles) {
            bundleLoader_ = std::make_shared<assets::AssetBundleLoader>();
            assets::AssetManager::SetLoader(bundleLoader_);
        } else {
            assets::AssetManager::SetLoader(std::make_shared<assets::AssetDefaultLoader>());
        }
    }
    engine::SpriteAtlas* LoadAtlas(const std::string& tag) override {
        return bundleLoader_ ? bundleLoader_->LoadAtlas(tag) : nullptr;
    }
    void Destroy() override {
        bundleLoader_.reset();
        assets::SimpleBundleLoader::Instance().Destroy();
    }

private:
    std::shared_ptr<assets::AssetBundleLoader> bundleLoader_;  // the installed one, for atlases
};

// The audio root, mixer and UI-sound player at start-up: a missing piece is logged by name and
// start-up goes on (the audio functions needing it then raise a script error).
class AudioService final : public app::IAudioService {
public:
    void Init() override {
        try {
            AudioManager::Init();
        } catch (const Error& e) {
            CoreFoundation::Log::Error(e.what());
        }
    }
};

// The bundle loader's folder switch reaches the video widget's.
class VideoFolderService final : public assets::IVideoFolderService {
public:
    void SetLoadFromExt(bool on) override { ui::UIVideoImage::set_loadABFromExt(on); }
};

class ScriptModuleService final : public app::IScriptModules {
public:
    void RegisterTypes() override { ScriptModules::Register(); }
    void OpenNetModules(app::QVLuaState& s) override {
        net::LuaBitOp32::Init(s);
        net::LuaSerialize::Init(s);
        net::LuaProtocolHelper::Init(s);
    }
    void OpenTimerModule(app::QVLuaState& s) override { LuaTimer::Init(s); }
    void CloseTimerModule() override { LuaTimer::Shutdown(); }
};

class NetService final : public app::INetService {
public:
    void Init() override { net::NetManager::Instance().Init(); }
    void Execute() override { net::NetManager::Instance().Execute(); }
    void UnInit() override { net::NetManager::Instance().UnInit(); }
};

// The developer tools, opened at start-up only while the debug-tools gate is open: the statistics
// overlay's ping comes from the game link's heartbeat (none without a connected link). The console
// and its trigger check the gate themselves.
class DebugToolsService final : public app::IDebugToolsService {
public:
    void Open() override {
        ui::PerformanceStatistics::SetPingSource([] { return net::NetManager::Instance().Ping(); });
        CoreFoundation::Log::Info(
            "[DebugTools] open: the console trigger answers, the statistics show the link's ping");
    }
};

// The world's registry and pools behind the game loop and the input handler, and the render
// pipeline's timed release of cached targets.
class WorldService final : public app::IWorldService {
public:
    void ObjectManagerInit() override { World().Init(); }
    void PooledUpdate() override {
        World().PooledObjectsUpdate();
        World().PooledAssetsUpdate();
    }
    void Update(float now) override {
        World().AoiUpdate(now);
        World().Update(now);
    }
    void LateUpdate(float now) override { World().LateUpdate(now); }
    void RenderPipelineUpdate() override {
        if (render::RenderPipelineCore* p = render::RenderPipelineCore::Instance()) p->OnUpdate();
    }
    bool IsWorldObject(int instanceId) override { return World().IsWorldObject(instanceId); }
    engine::Vector3 PickTerrainPos(engine::Vector3 p) override { return GameWorld::GameObjectBase::PickTerrainPos(p); }

private:
    static GameWorld::WorldServices& World() { return GameWorld::WorldServices::Instance(); }
};

// The Lua host's collector.
class ScriptCollectorService final : public CoreFoundation::IScriptCollectorService {
public:
    void Collect(bool deepMode) override {
        if (lua_State* L = app::Lua::MainState()) lua_gc(L, deepMode ? LUA_GCCOLLECT : LUA_GCSTEP, 0);
    }
};

// Picks through the main camera: a physics ray through the screen point.
class PickService final : public app::IPickService {
public:
    bool ScreenRaycast(engine::Vector3 screenPos, float length, int layerMask, app::ScreenRayHit& hit) override {
        engine::Camera* cam = engine::Camera::main();
        if (!cam) return false;
        engine::RaycastHit h;
        if (!engine::Physics::Raycast(cam->ScreenPointToRay(screenPos), h, length, layerMask)) return false;
        hit.point = h.point;
        hit.node = h.gameObject();
        return true;
    }
};

// The effects' start-up step: the body-point index and the shared effect pool. The trace lines
// move world objects (avatar::TraceAnimation).
class EffectsService final : public app::IEffectsService {
public:
    void Init() override {
        avatar::PendantController::InitStatic();
        avatar::EffectController::Initialize();
    }
    void CreateTraceLine(engine::Object* source, engine::Object* target, int bodyPoint, float time,
                         Done done) override {
        avatar::TraceAnimation::Instance().CreateTraceLine(AsWorldObject(source), AsWorldObject(target),
                                                           avatar::BodyPoint(bodyPoint), time, std::move(done));
    }
    void CreateTraceLinePos(engine::Object* source, engine::Vector3 target, float time, Done done) override {
        avatar::TraceAnimation::Instance().CreateTraceLinePos(AsWorldObject(source), target, time, std::move(done));
    }

private:
    static GameWorld::BaseObject* AsWorldObject(engine::Object* o) {
        return o && o->IsA(GameWorld::BaseObject::StaticType()) ? static_cast<GameWorld::BaseObject*>(o) : nullptr;
    }
};

}  // namespace

struct GameServices::Owned {
    assets::AssetManagerService assets;
    assets::SceneManagerService scenes;
    render::RenderPipelineService renderPipeline;
    SdkService sdk;
    ScriptCollectorService scriptCollector;
    EffectsFrameService effectsFrame;
    BundleService bundles;
    ScriptModuleService scriptModules;
    NetService net;
    CameraRigService cameraRig;
    TweenService tween;
    UIService ui;
    EffectsService effects;
    QualityService quality;
    AudioService audio;
    DebugToolsService debugTools;
    WorldService world;
    PickService pick;
    render::CameraRenderService cameraRender;
    VideoFolderService videoFolder;
    std::shared_ptr<assets::IShaderCache> shaders = render::Shaders::AssetCache();
    render::RenderCoreServices renderCores;
    UtilCameraFollowService cameraFollow;
    avatar::AvatarServices avatars;
    PendantEffectStop pendantEffectStop;
    avatar::AnimationHandOns animationHandOns;
    TimelineServices timeline;
    ui::HeadPanelService headPanels;
    GameWorld::AoiManagerService aoi;
    EffectDetachService detach;
    SkinMaterialFetchers materials;
    avatar::CameraClips cameraClips;
};

std::span<const engine::StateList> GameServices::Layers() {
    static const engine::StateList layers[] = {
        engine::EngineStates(), CoreFoundation::FrameworkStates(), net::NetStates(),       assets::AssetsStates(),
        app::AppStates(),       variables::VariablesStates(),      render::RenderStates(), GameWorld::WorldStates(),
        avatar::AvatarStates(), director::DirectorStates(),        ui::UiStates(),         ServicesStates(),
    };
    return layers;
}

GameServices::GameServices() : states_(Layers()) {
    owned_ = std::make_unique<Owned>();
    Owned& o = *owned_;
    app = {&o.assets, &o.scenes, &o.renderPipeline, &o.sdk, &o.scriptCollector, &o.effectsFrame};
    game.bundles = &o.bundles;
    game.scriptModules = &o.scriptModules;
    game.net = &o.net;
    game.cameraRig = &o.cameraRig;
    game.tween = &o.tween;
    game.ui = &o.ui;
    game.effects = &o.effects;
    game.quality = &o.quality;
    game.audio = &o.audio;
    game.debugTools = &o.debugTools;
    game.world = &o.world;
    game.pick = &o.pick;
    assets = {&o.cameraRender, o.shaders.get()};
    assets.videoFolder = &o.videoFolder;
    render = o.renderCores.Services();
    render.cameraFollow = &o.cameraFollow;  // the script services' target, not the render default
    render.boneQuality = &o.quality;  // the quality presets' bone gate, not the render layer's null one
    world = {&o.avatars, &o.timeline, &o.headPanels, &o.aoi};
    directors = {&o.detach, &o.materials};
    avatarScene = {&o.cameraClips};
}

void GameServices::Install() {
    app.Require();
    game.Require();
    assets.Require();
    render.Require();
    world.Require();
    directors.Require();
    avatarScene.Require();
    CoreFoundation::AppServices::Install(app);
    app::GameAppServices::Install(game);
    assets::AssetsServices::Install(assets);
    render::RenderServices::Install(render);
    GameWorld::WorldPeers::Install(world);
    director::DirectorServices::Install(directors);
    avatar::PendantController::InstallEffectStop(&owned_->pendantEffectStop);
    avatar::SceneServices::Install(avatarScene);
    avatar::SimpleAnimation::InstallHandOns(&owned_->animationHandOns);
}

GameServices::~GameServices() {
    // The layers' states let go of what they hold first, in reverse list order, while every
    // service is still installed (the Lua host closes the interpreter, the network manager joins
    // its threads, the pools destroy their nodes through the world's peers); then the services go,
    // and the states are dropped with states_.
    states_.Clear();
    avatar::SceneServices::Clear();
    director::DirectorServices::Clear();
    GameWorld::WorldPeers::Clear();
    render::RenderServices::Clear();
    assets::AssetsServices::Clear();
    app::GameAppServices::Clear();
    CoreFoundation::AppServices::Clear();
}

}  // namespace vantor::services
