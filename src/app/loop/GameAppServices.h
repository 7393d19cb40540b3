#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "framework/application/NullServices.h"

namespace vantor::engine {
class AssetBundle;
class GameObject;
class Object;
class SpriteAtlas;
}  // namespace vantor::engine

namespace vantor::app {

class QVLuaState;

// What a ray from the main camera hit: the point and the node.
struct ScreenRayHit {
    engine::Vector3 point;
    engine::GameObject* node = nullptr;
};

// The game application's calls into the layers above it (assets, network, script services, and
// the world, UI and effects subsystems to come). The client installs every one at start-up
// (services/GameServices); docs/framework.md lists the contracts.

// The asset layer's bundles and loaders.
class IBundleService {
public:
    virtual ~IBundleService() = default;
    virtual engine::AssetBundle* OpenBundle(const std::string& name) = 0;  // a script bundle by name, or null
    virtual void SetLoadFromExt(bool preferDownloaded) = 0;  // bundles from the downloaded folder first
    virtual void InstallLoader(bool fromBundles) = 0;  // the bundle loader, else the resources loader
    // The sprite atlas of a tag from the installed bundle loader; null without one or without the atlas.
    virtual engine::SpriteAtlas* LoadAtlas(const std::string& tag) = 0;
    virtual void Destroy() = 0;  // releases every open bundle at shutdown
};

// The native script modules, opened in this order while the interpreter starts.
class IScriptModules {
public:
    virtual ~IScriptModules() = default;
    virtual void RegisterTypes() = 0;  // the script services' types, before binding
    virtual void OpenNetModules(QVLuaState& s) = 0;  // bit operations, table blobs, protocol helper
    virtual void OpenTimerModule(QVLuaState& s) = 0;
    virtual void CloseTimerModule() = 0;  // before the interpreter closes
};

// The network manager.
class INetService {
public:
    virtual ~INetService() = default;
    virtual void Init() = 0;  // during the initialising step
    virtual void Execute() = 0;  // every frame: packets to the scripts
    virtual void UnInit() = 0;  // at shutdown: links closed, send thread joined
};

// The world registries the game loop drives (object manager, area of interest, object pools) and
// the render core's frame pass.
class IWorldService {
public:
    virtual ~IWorldService() = default;
    virtual void ObjectManagerInit() = 0;  // when the game proper begins
    virtual void PooledUpdate() = 0;  // the object and asset pools, after each world update
    virtual void Update(float now) = 0;  // every frame: area of interest, then the object manager
    virtual void LateUpdate(float now) = 0;  // every late frame: the object manager
    virtual void RenderPipelineUpdate() = 0;  // every frame, when the render core exists
    virtual bool IsWorldObject(int instanceId) = 0;  // a world object is registered under the node
    virtual engine::Vector3 PickTerrainPos(engine::Vector3 p) = 0;  // the terrain point under p
};

// Physics picking: rays from the main camera.
class IPickService {
public:
    virtual ~IPickService() = default;
    // A ray through a screen position, `length` long, against a layer mask; false on a miss.
    virtual bool ScreenRaycast(engine::Vector3 screenPos, float length, int layerMask, ScreenRayHit& hit) = 0;
};

// The subsystems built later, one call each at its place in start-up, the frame and shutdown.
class ICameraRigService {
public:
    virtual ~ICameraRigService() = default;
    virtual void MakeTPSCameraController() = 0;  // the main camera's third-person controller
};
class ITweenService {
public:
    virtual ~ITweenService() = default;
    virtual void Init() = 0;
};
class IUIService {
public:
    virtual ~IUIService() = default;
    virtual void Setup() = 0;  // the UI root's settings
    virtual void Init() = 0;  // the UI manager
    virtual void HudUpdate() = 0;  // every frame
    virtual void Shutdown() = 0;  // destroys the UI root
    // Size of the "UIRoot" canvas in canvas units; false when there is none (the input handler
    // then takes the screen, factors 1).
    virtual bool RootCanvasSize(engine::Vector2& size) = 0;
    // The event system's pointer-over-UI query (-1: the mouse pointer); false without one.
    virtual bool IsPointerOverUI(int pointerId) = 0;
    // The UI camera's world point for a screen position; false without a UI camera.
    virtual bool ScreenToWorldPos(engine::Vector2 screen, engine::Vector3& world) = 0;
};
class IEffectsService {
public:
    using Done = std::function<void()>;
    virtual ~IEffectsService() = default;
    virtual void Init() = 0;
    // The scripts' trace lines (TraceAnimator): from a world object to another one's body point,
    // or onto a world point (all three coordinates), over `time` seconds; `done` (may be empty)
    // once when the line has arrived.
    virtual void CreateTraceLine(engine::Object* source, engine::Object* target, int bodyPoint, float time,
                                 Done done) = 0;
    virtual void CreateTraceLinePos(engine::Object* source, engine::Vector3 target, float time, Done done) = 0;
};
class IQualityService {
public:
    virtual ~IQualityService() = default;
    virtual void Init() = 0;
};
class IAudioService {
public:
    virtual ~IAudioService() = default;
    virtual void Init() = 0;
};
class IDebugToolsService {
public:
    virtual ~IDebugToolsService() = default;
    virtual void Open() = 0;  // debug overlays and the GM window (only when DebugToolsEnabled)
};

// The installed services (not owned).
struct GameAppServices {
    IBundleService* bundles = nullptr;
    IScriptModules* scriptModules = nullptr;
    INetService* net = nullptr;
    ICameraRigService* cameraRig = nullptr;
    ITweenService* tween = nullptr;
    IUIService* ui = nullptr;
    IEffectsService* effects = nullptr;
    IQualityService* quality = nullptr;
    IAudioService* audio = nullptr;
    IDebugToolsService* debugTools = nullptr;
    IWorldService* world = nullptr;
    IPickService* pick = nullptr;

    // The name of the first service that is not installed, or empty.
    std::string_view Missing() const;
    // Throws CoreFoundation::MissingServiceError naming the first missing service.
    void Require() const;

    static const GameAppServices& Current() { return current_; }
    static void Install(const GameAppServices& services) { current_ = services; }
    static void Clear() { current_ = {}; }

private:
    static GameAppServices current_;
};

inline GameAppServices GameAppServices::current_;

// Null services for the subsystems not built yet (each logs once when first used).
class NullWorldService final : public IWorldService, public CoreFoundation::NullService {
public:
    NullWorldService() : NullService("world objects") {}
    void ObjectManagerInit() override { Used("ObjectManagerInit"); }
    void PooledUpdate() override { Used("PooledUpdate"); }
    void Update(float) override { Used("Update"); }
    void LateUpdate(float) override { Used("LateUpdate"); }
    void RenderPipelineUpdate() override { Used("RenderPipelineUpdate"); }
    bool IsWorldObject(int) override {
        Used("IsWorldObject");
        return false;
    }
    engine::Vector3 PickTerrainPos(engine::Vector3 p) override {
        Used("PickTerrainPos");
        return p;
    }
};
class NullPickService final : public IPickService, public CoreFoundation::NullService {
public:
    NullPickService() : NullService("physics picking") {}
    bool ScreenRaycast(engine::Vector3, float, int, ScreenRayHit&) override {
        Used("ScreenRaycast");
        return false;
    }
};
class NullCameraRigService final : public ICameraRigService, public CoreFoundation::NullService {
public:
    NullCameraRigService() : NullService("camera controller") {}
    void MakeTPSCameraController() override { Used("MakeTPSCameraController"); }
};
class NullTweenService final : public ITweenService, public CoreFoundation::NullService {
public:
    NullTweenService() : NullService("tweening") {}
    void Init() override { Used("Init"); }
};
class NullUIService final : public IUIService, public CoreFoundation::NullService {
public:
    NullUIService() : NullService("UI") {}
    void Setup() override { Used("Setup"); }
    void Init() override { Used("Init"); }
    void HudUpdate() override { Used("HudUpdate"); }
    void Shutdown() override { Used("Shutdown"); }
    bool RootCanvasSize(engine::Vector2&) override {
        Used("RootCanvasSize");
        return false;
    }
    bool IsPointerOverUI(int) override {
        Used("IsPointerOverUI");
        return false;
    }
    bool ScreenToWorldPos(engine::Vector2, engine::Vector3&) override {
        Used("ScreenToWorldPos");
        return false;
    }
};
class NullEffectsService final : public IEffectsService, public CoreFoundation::NullService {
public:
    NullEffectsService() : NullService("effects") {}
    void Init() override { Used("Init"); }
    void CreateTraceLine(engine::Object*, engine::Object*, int, float, Done) override { Used("CreateTraceLine"); }
    void CreateTraceLinePos(engine::Object*, engine::Vector3, float, Done) override { Used("CreateTraceLinePos"); }
};

}  // namespace vantor::app
