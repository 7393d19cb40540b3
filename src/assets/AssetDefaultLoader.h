#pragma once
#include <functional>
#include <string>

#include "assets/AssetLoader.h"

namespace vantor::assets {

// The loader over the engine's built-in resources folder (engine::Resources), with an extension
// hook asked when the folder has nothing, additive scene loads by scene name and a timed log
// line per clean-up.
class AssetDefaultLoader : public AssetLoader {
public:
    using ExtendLoaderCallback = std::function<engine::Object*(const std::string& name, const engine::TypeInfo* type)>;
    // Shared by every instance; nothing installs one by default.
    static ExtendLoaderCallback& ExtendLoader();

    // Caches every shader loaded at this moment (ShaderCache) and warms up every loaded shader
    // variant collection, then initialises as the base loader does.
    engine::Routine Initialize() override;
    bool IsExist(const std::string& name, const engine::TypeInfo* type) override;
    bool LoadScene(const std::string& name) override;
    bool UnloadScene(const std::string& name) override;

    // "#.##": at most two decimals, no forced digits (0.5 -> ".5", 12 -> "12").
    static std::string FormatMilliseconds(double ms);

protected:
    // Only the extension hook: a synchronous read without one gives nothing.
    engine::Object* LoadImpl(const std::string& name, const engine::TypeInfo* type) override;
    engine::Routine LoadAsyncImpl(AssetHandle::Ptr context) override;
    void UnloadImpl(const std::string& name) override;
    engine::Routine LoadSceneAsyncImpl(AssetSceneHandle::Ptr context) override;
    engine::Routine UnloadSceneAsyncImpl(AssetSceneHandle::Ptr context) override;
    engine::Routine RefreshAsyncImpl(YieldHandle::Ptr handle, bool deepMode) override;
};

}  // namespace vantor::assets
