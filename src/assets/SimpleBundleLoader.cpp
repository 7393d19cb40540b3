/*
 * Opens bundle files by relative name, keeps them under a hash of that name, and answers
 * dependency questions from a manifest bundle. A request looks in loadedAssetBundle_ first; on a
 * miss the path is resolved, the file opened, and Sweep closes level bundles left idle. Opening
 * the shader bundle also hooks ShaderLoader into the shader cache, so lookups that fall through
 * come back here. The loader, the downloaded folder's path and the shader bundle share one state
 * slot.
 */
#include "assets/SimpleBundleLoader.h"

#include <filesystem>

#include "assets/AssetManager.h"
#include "assets/ShaderCache.h"
#include "engine/core/RuntimeState.h"
#include "engine/render/Shader.h"
#include "engine/assets/RelativePath.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Time.h"
#include "framework/helpers/IOHelper.h"
#include "framework/log/Log.h"
#include "framework/helpers/StringHelper.h"

namespace vantor::assets {

using CoreFoundation::IOHelper;
using CoreFoundation::Log;
using CoreFoundation::StringHelper;

namespace {

struct SimpleBundleLoaderState {
    std::unique_ptr<SimpleBundleLoader> instance;  // made at first use
    std::string extDir;
    engine::Ref<engine::AssetBundle> shaderBundle;

    // The open bundles close while the engine's asset tables are there.
    void Clear() {
        instance.reset();
        shaderBundle = nullptr;
    }
};

engine::StateSlot<SimpleBundleLoaderState> simpleBundleLoaderState;

SimpleBundleLoaderState& BundleLoaderS() { return simpleBundleLoaderState.Get("SimpleBundleLoader"); }

std::string& ExtDir() { return BundleLoaderS().extDir; }

}  // namespace

VANTOR_STATE(kSimpleBundleLoaderState, "SimpleBundleLoader", simpleBundleLoaderState);

SimpleBundleLoader& SimpleBundleLoader::Instance() {
    auto& p = BundleLoaderS().instance;
    if (!p) p.reset(new SimpleBundleLoader());
    return *p;
}

engine::AssetBundle* SimpleBundleLoader::shaderBundle() { return BundleLoaderS().shaderBundle.get(); }

void SimpleBundleLoader::set_LoadABFromExt(bool on) {
    loadABFromExt_ = on;
    if (IVideoFolderService* v = AssetsServices::Current().videoFolder) v->SetLoadFromExt(on);
}

const std::string& SimpleBundleLoader::AssetBundleExtDir() {
    if (ExtDir().empty()) ExtDir() = IOHelper::Combine(engine::Application::persistentDataPath(), "bundles");
    return ExtDir();
}

std::string SimpleBundleLoader::GetAssetBundleFullPath(const std::string& assetBundleName) {
    std::optional<std::string> rel = engine::NormalizeRelativePath(assetBundleName);
    if (!rel) {
        Log::ErrorFormat("Bundle name leaves its folder: {0}", assetBundleName);
        return {};
    }
    // The downloaded copy wins only if its file exists. The built-in path is returned without such
    // a test, so a bundle missing from both folders shows up as a failed open in LoadBundleByName.
    if (loadABFromExt_) {
        std::string ext = IOHelper::Combine(AssetBundleExtDir(), *rel);
        if (IOHelper::Exists(ext)) return ext;
    }
    return IOHelper::Combine(engine::Application::streamingAssetsPath(), *rel);
}

std::string SimpleBundleLoader::GetManifestPath() {
    if (!manifestPath_.empty()) return manifestPath_;
    if (loadABFromExt_) {
        manifestPath_ = IOHelper::Combine(AssetBundleExtDir(), "StreamingAssets");
        if (IOHelper::Exists(manifestPath_)) return manifestPath_;
    }
    manifestPath_ = IOHelper::Combine(engine::Application::streamingAssetsPath(), "StreamingAssets");
    return manifestPath_;
}

engine::AssetBundle* SimpleBundleLoader::LoadBundleByName(const std::string& name) {
    int32_t key = AssetManager::AssetId(name);
    double now = engine::Time::time();
    // A hit only refreshes the last use and returns; the sweep runs after a miss. An entry whose
    // bundle is gone counts as a miss, and a successful open fills it again.
    if (auto it = loadedAssetBundle_.find(key); it != loadedAssetBundle_.end())
        if (engine::AssetBundle* b = it->second.bundle.get()) {
            it->second.tick = now;
            return b;
        }
    engine::AssetBundle* bundle = nullptr;
    std::string path = GetAssetBundleFullPath(name);
    if (!path.empty()) bundle = engine::AssetBundle::LoadFromFile(path);
    if (bundle) {
        Open& open = loadedAssetBundle_[key];
        open.bundle = bundle;
        if (StringHelper::IContains(name, "engine_shaders")) {
            // Set before the loader is installed, because ShaderLoader reads this bundle. The
            // cache is emptied so that shaders cached earlier do not hide this bundle's shaders of
            // the same name.
            BundleLoaderS().shaderBundle = bundle;
            ShaderCache::Get().CleanCache();
            ShaderCache::Get().SetExtendLoader(&SimpleBundleLoader::ShaderLoader);
            for (engine::Object* o : bundle->LoadAllAssets(&engine::ShaderVariantCollection::StaticType()))
                static_cast<engine::ShaderVariantCollection*>(o)->WarmUp();
        }
        // A tick below zero marks an entry just created, so its key is listed once. A bundle
        // reopened after a sweep has tick 0 and is already in the list.
        if (name.find("scene_level") != std::string::npos && open.tick < 0) assetIdList_.push_back(key);
        open.tick = now;
    }
    Sweep(now);
    return bundle;
}

engine::Shader* SimpleBundleLoader::ShaderLoader(const std::string& name) {
    engine::AssetBundle* b = shaderBundle();
    if (!b) return nullptr;
    auto* shader = static_cast<engine::Shader*>(b->LoadAsset(name, &engine::Shader::StaticType()));
    // The scan over the bundle's shaders is the fallback for a name that is the shader's own and
    // not its entry name.
    if (!shader)
        for (engine::Object* o : b->LoadAllAssets(&engine::Shader::StaticType()))
            if (o->name() == name) {
                shader = static_cast<engine::Shader*>(o);
                break;
            }
    if (shader) {
        engine::Shader* one[1] = {shader};
        ShaderCache::Get().Cache(one);
    }
    return shader;
}

// Closed entries stay in the map with a null bundle and tick 0, and a later request refills them.
// With kIdleSeconds at 60, a bundle last used at 100 stays open at 160 and may close at 161, since
// 100 < 101.
void SimpleBundleLoader::Sweep(double now) {
    int closed = 0;
    for (int32_t key : assetIdList_) {
        auto it = loadedAssetBundle_.find(key);
        if (it == loadedAssetBundle_.end()) continue;
        Open& open = it->second;
        if (!(open.tick > 0 && open.tick < now - kIdleSeconds)) continue;
        open.tick = 0;
        if (!open.bundle) continue;
        open.bundle->Unload(false);
        open.bundle = nullptr;
        engine::Console::Log("<color=yellow>unload assetbundle " + std::to_string(key) + "</color>");
        // The rest wait for a later sweep. Entries already closed have tick 0 and do not use up
        // the limit.
        if (++closed >= kMaxClosesPerSweep) break;
    }
}

std::vector<std::string> SimpleBundleLoader::GetAllDependencies(const std::string& path) {
    if (!manifest_) {
        std::string file = GetManifestPath();
        int32_t key = AssetManager::AssetId(file);
        engine::AssetBundle* b = nullptr;
        // The manifest bundle shares the map under the hash of its full path. Its tick is not set
        // and its key is not listed here, so idle time does not close it.
        if (auto it = loadedAssetBundle_.find(key); it != loadedAssetBundle_.end()) b = it->second.bundle.get();
        if (!b) b = engine::AssetBundle::LoadFromFile(file);
        if (b) {
            loadedAssetBundle_[key].bundle = b;
            manifest_ = b->LoadAsset<engine::AssetBundleManifest>("AssetBundleManifest");
        }
        if (!manifest_) {
            Log::ErrorFormat("The bundle manifest cannot be read: {0}", file);
            return {};
        }
    }
    return manifest_->GetAllDependencies(path);
}

void SimpleBundleLoader::UnloadAll() {
    engine::Console::Log("UnloadAll AssetBundle");
    manifest_ = nullptr;
    for (auto& [key, open] : loadedAssetBundle_)
        if (engine::AssetBundle* bundle = open.bundle.get()) bundle->Unload(false);
    loadedAssetBundle_.clear();
    assetIdList_.clear();
    engine::AssetBundle::UnloadAllAssetBundles(false);
}

void SimpleBundleLoader::DelAllExtAssetBundleFiles() {
    const std::string& dir = AssetBundleExtDir();
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return;
    // Bundles close before the files are deleted, the built-in ones included. Without the folder
    // the function has already returned and they stay open.
    UnloadAll();
    std::filesystem::remove_all(dir, ec);
    if (ec) Log::ErrorFormat("Cannot delete {0}: {1}", dir, ec.message());
}

bool SimpleBundleLoader::IsOpen(const std::string& name) const {
    auto it = loadedAssetBundle_.find(AssetManager::AssetId(name));
    // A swept entry is still in the map, so finding the key is not enough.
    return it != loadedAssetBundle_.end() && it->second.bundle;
}

size_t SimpleBundleLoader::openCount() const {
    size_t n = 0;
    for (auto& [k, open] : loadedAssetBundle_)
        if (open.bundle) ++n;
    return n;
}

}  // namespace vantor::assets
