#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "assets/AssetsServices.h"
#include "engine/core/Ref.h"
#include "framework/application/NullServices.h"

namespace vantor::engine {
class Shader;
}

namespace vantor::assets {

// Stands in where no video widget is built: logs once when the folder switch reaches it.
class NullVideoFolderService final : public IVideoFolderService, public CoreFoundation::NullService {
public:
    NullVideoFolderService() : NullService("video image (bundle folder choice)") {}
    void SetLoadFromExt(bool) override { Used("SetLoadFromExt"); }
};

// The one place where bundle files are opened: the downloaded copy first (the persistent folder's
// "bundles"), the built-in one (the streaming folder) otherwise. Keeps every open bundle by the
// path hash of its requested name, answers dependency questions from the root's manifest bundle
// "StreamingAssets", and closes level-scene bundles not asked for during the last 60 seconds.
// Bundle names are relative to their root and must stay inside it. Main thread only.
class SimpleBundleLoader {
public:
    static SimpleBundleLoader& Instance();

    // The last opened bundle whose name contains "engine_shaders" (any case). Opening one empties
    // the shader cache, installs ShaderLoader as its fallback loader and warms up the bundle's
    // shader variant collections.
    static engine::AssetBundle* shaderBundle();
    // The shader of that name (its own name or its entry name) from the shader bundle, added to
    // the shader cache before it is answered; null when there is none.
    static engine::Shader* ShaderLoader(const std::string& name);
    // "<persistentDataPath>/bundles", computed on first need.
    static const std::string& AssetBundleExtDir();

    // Also sets the video widget's folder choice (AssetsServices::videoFolder, when installed).
    void set_LoadABFromExt(bool on);
    bool loadABFromExt() const { return loadABFromExt_; }

    // The open bundle, or null when the file cannot be opened (or the name leaves its root).
    engine::AssetBundle* LoadBundleByName(const std::string& name);
    // Empty for a name that would leave its root folder.
    std::string GetAssetBundleFullPath(const std::string& assetBundleName);
    // Every bundle the named one depends on, directly or not, each before its dependants. Empty
    // (and logged) when the manifest cannot be read.
    std::vector<std::string> GetAllDependencies(const std::string& path);
    std::string GetManifestPath();

    void UnloadAll();
    void Destroy() { UnloadAll(); }
    // Closes everything and deletes the downloaded-bundle folder, when there is one.
    void DelAllExtAssetBundleFiles();

    bool IsOpen(const std::string& name) const;
    size_t openCount() const;

    static constexpr double kIdleSeconds = 60;
    static constexpr int kMaxClosesPerSweep = 3;

private:
    SimpleBundleLoader() = default;
    void Sweep(double now);

    // One entry per key: the bundle (null once closed) and its last use (0: closed by the sweep,
    // negative: never ticked), so a repeated request is one lookup.
    struct Open {
        engine::Ref<engine::AssetBundle> bundle;
        double tick = -1;
    };
    std::unordered_map<int32_t, Open> loadedAssetBundle_;
    std::vector<int32_t> assetIdList_;
    std::string manifestPath_;
    engine::Ref<engine::AssetBundleManifest> manifest_;
    bool loadABFromExt_ = true;
};

}  // namespace vantor::assets
