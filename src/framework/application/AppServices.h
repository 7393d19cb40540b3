#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/Error.h"
#include "engine/runtime/Routine.h"

namespace vantor::engine {
class GameObject;
class Object;
}  // namespace vantor::engine

namespace vantor::CoreFoundation {

// The framework's calls into subsystems built after it go through these interfaces. The client
// installs every one at start-up (services/GameServices); a subsystem that is not built yet is
// installed as a named null service (NullServices.h), never left empty. docs/framework.md lists
// the contracts.

// The asset manager as the launcher and the platform settings drive it.
class IAssetService {
public:
    virtual ~IAssetService() = default;
    virtual engine::Routine Prepare() = 0;  // the first start-up step; may end at once
    virtual engine::Routine Initialize() = 0;  // after the participants' prepare steps
    virtual void Update() = 0;  // every frame, before the application's pass
    virtual void Shutdown() = 0;  // when the launcher shuts down
    virtual void SetLoadConcurrency(int cap) = 0;  // the most loads in flight at once
    virtual engine::Object* Load(std::string_view path) = 0;  // a synchronous load, or null
    // An asynchronous load; `done` runs once on the main thread with the asset (null: missing).
    virtual void LoadAsync(std::string_view path, std::function<void(engine::Object*)> done) = 0;
    virtual void Refresh(bool deepMode) = 0;  // the launcher's maintenance commands
};

// The scene manager and the camera manager as the application drives them.
class ISceneService {
public:
    virtual ~ISceneService() = default;
    virtual engine::Routine Initialize() = 0;  // the first step of App.Initialize ("Persist" scene)
    virtual void Update() = 0;  // the last item of App.Update
    virtual void Shutdown() = 0;  // in App.Shutdown, after Shuttingdown
    virtual bool HasMainCamera() = 0;  // a main camera manager exists (start-up requires one)
    // Moves the node into the "Persist" scene once there is one (UObjectHelper::Persist).
    virtual void PersistNode(engine::GameObject* node) = 0;
};

// The render pipeline asset the launcher installs when it starts.
class IRenderPipelineService {
public:
    virtual ~IRenderPipelineService() = default;
    virtual engine::Object* LoadBuiltinAsset(std::string_view path) = 0;  // from built-in resources, or null
    virtual void SetMode(engine::Object* asset, int mode) = 0;
    virtual void Install(engine::Object* asset) = 0;
};

// The platform SDK bridge.
class ISdkService {
public:
    virtual ~ISdkService() = default;
    virtual engine::Routine Initialize() = 0;  // the first step of the launcher's initialise phase
    virtual void Shutdown() = 0;  // last, when the launcher shuts down
};

// The script host's collector, asked after the assets' unused-asset pass (CoreUtility::GCCollect):
// deep = a full collection, otherwise one incremental step.
class IScriptCollectorService {
public:
    virtual ~IScriptCollectorService() = default;
    virtual void Collect(bool deepMode) = 0;
};

// The effects' per-frame step, run after every node's OnUpdate (VantorController::Update).
class IEffectsFrameService {
public:
    virtual ~IEffectsFrameService() = default;
    virtual void AfterControllers() = 0;
};

// A required service is not installed.
class MissingServiceError : public Error {
public:
    using Error::Error;
};

// The installed services (not owned: the runtime that installs them owns them).
struct AppServices {
    IAssetService* assets = nullptr;
    ISceneService* scenes = nullptr;
    IRenderPipelineService* renderPipeline = nullptr;
    ISdkService* sdk = nullptr;
    IScriptCollectorService* scriptCollector = nullptr;
    IEffectsFrameService* effectsFrame = nullptr;

    // The name of the first service that is not installed, or empty.
    std::string_view Missing() const;
    // Throws MissingServiceError naming the first missing service.
    void Require() const;

    // The services in force; Install replaces all of them, Clear empties them.
    static const AppServices& Current() { return current_; }
    static void Install(const AppServices& services) { current_ = services; }
    static void Clear() { current_ = {}; }

private:
    static AppServices current_;
};

inline AppServices AppServices::current_;

// The message start-up refuses with: "the required service "<name>" is not installed".
std::string MissingServiceMessage(std::string_view name);

}  // namespace vantor::CoreFoundation
