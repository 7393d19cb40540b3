#pragma once
#include <functional>
#include <string_view>

#include "engine/runtime/Routine.h"

namespace vantor::engine {
class Object;
}

namespace vantor::CoreFoundation {

// The framework's calls into subsystems built after it. Each is empty until the subsystem that
// owns the operation installs it; an empty hook does nothing (an empty step ends at once, an empty
// query answers "none"). docs/framework.md lists what each one must do when filled.
struct AppHooks {
    using Step = std::function<engine::Routine()>;
    using Action = std::function<void()>;

    // Asset manager.
    static inline Step assetManagerPrepare;
    static inline Step assetManagerInitialize;
    static inline Action assetManagerUpdate;
    static inline Action assetManagerShutdown;
    static inline std::function<void(int)> setAssetLoadConcurrency;
    static inline std::function<engine::Object*(std::string_view path)> assetManagerLoad;
    static inline std::function<void(bool deepMode)> assetManagerRefresh;

    // Render pipeline: the asset from the built-in resources, its mode, installing it.
    static inline std::function<engine::Object*(std::string_view path)> loadBuiltinPipelineAsset;
    static inline std::function<void(engine::Object* asset, int mode)> setPipelineMode;
    static inline std::function<void(engine::Object* asset)> installPipelineAsset;

    // SDK bridge.
    static inline Step sdkInitialize;
    static inline Action sdkShutdown;

    // Scene and camera managers.
    static inline Step sceneManagerInitialize;
    static inline Action sceneManagerUpdate;
    static inline Action sceneManagerShutdown;
    static inline std::function<bool()> hasMainCamera;

    // The input layer's per-frame pass (the gesture recogniser).
    static inline Action inputManagerUpdate;

    // The hook's routine, or an empty one (a step that has ended) when the hook is not set.
    static engine::Routine Call(const Step& hook) { return hook ? hook() : engine::Routine(); }

    static void ResetForTests() {
        assetManagerPrepare = assetManagerInitialize = nullptr;
        assetManagerUpdate = assetManagerShutdown = nullptr;
        setAssetLoadConcurrency = nullptr;
        assetManagerLoad = nullptr;
        assetManagerRefresh = nullptr;
        loadBuiltinPipelineAsset = nullptr;
        setPipelineMode = nullptr;
        installPipelineAsset = nullptr;
        sdkInitialize = nullptr;
        sdkShutdown = nullptr;
        sceneManagerInitialize = nullptr;
        sceneManagerUpdate = sceneManagerShutdown = nullptr;
        hasMainCamera = nullptr;
        inputManagerUpdate = nullptr;
    }
};

}  // namespace vantor::CoreFoundation
