#include "world/PooledTemplateAssets.h"

#include "assets/AssetBatcher.h"
#include "assets/AssetManager.h"
#include "framework/log/Log.h"
#include "world/BaseObject.h"
#include "world/PooledAssets.h"

namespace vantor::GameWorld {

using CoreFoundation::Log;

int32_t PooledTemplateAssets::HashOf(const std::string& path) { return assets::AssetManager::AssetId(path); }

const PooledTemplateAssets::TemplateAssetInfo* PooledTemplateAssets::Find(const std::string& path) {
    auto it = assets.find(path);
    return it == assets.end() ? nullptr : &it->second;
}

void PooledTemplateAssets::Load(const std::string& assetPath, bool loadImmediately, Handler handler) {
    if (assetPath.empty() || failedPaths.count(assetPath)) {
        if (handler) handler(nullptr);
        return;
    }
    if (auto it = assets.find(assetPath); it != assets.end()) {
        TemplateAssetInfo& info = it->second;
        ++info.refCount;
        if (info.loaded) {
            if (handler) handler(info.obj.get());
        } else if (handler) {
            if (!info.handlers) info.handlers = std::make_unique<std::vector<Handler>>();
            info.handlers->push_back(std::move(handler));
        }
        return;
    }
    TemplateAssetInfo& info = assets[assetPath];
    info.refCount = 1;
    ++assetsCount;
    pathsByHash.emplace(HashOf(assetPath), assetPath);
    auto& loader = BaseObject::assetLoader();
    auto handle = loader.Request(assetPath);
    std::string path = assetPath;
    WhenLoaded(handle, [path, handler](CoreFoundation::YieldHandle* h) {
        engine::Object* asset = static_cast<assets::AssetHandle*>(h)->Asset();
        if (handler) handler(asset);
        auto it = assets.find(path);
        if (it == assets.end()) return;  // the pool was reset meanwhile
        TemplateAssetInfo& e = it->second;
        e.loaded = true;
        e.obj = asset;
        if (e.handlers) {
            auto queued = std::move(*e.handlers);
            e.handlers->clear();
            for (Handler& q : queued) q(asset);
        }
        if (!asset) {
            failedAssets.insert(HashOf(path));
            failedPaths.insert(path);
            if (auto again = assets.find(path); again != assets.end()) again->second.refCount = 0;
        }
    });
    if (loadImmediately) loader.Begin();
}

void PooledTemplateAssets::Remove(const std::string& path) {
    auto it = assets.find(path);
    if (it == assets.end() || it->second.refCount < 1) return;
    --it->second.refCount;
    if (needUnloadImmediately && it->second.refCount <= 0 && it->second.loaded && assetsCount > 90) Collect();
}

void PooledTemplateAssets::Remove(int32_t hash) {
    auto it = pathsByHash.find(hash);
    if (it != pathsByHash.end()) Remove(std::string(it->second));
}

void PooledTemplateAssets::Collect() {
    collectRemoveList.clear();
    for (auto& [path, info] : assets) {
        if (info.refCount > 0 || !info.loaded) continue;
        if (info.obj) assets::AssetManager::Unload(path);
        collectRemoveList.push_back(path);
    }
    for (const std::string& path : collectRemoveList) {
        assets.erase(path);
        if (auto h = pathsByHash.find(HashOf(path)); h != pathsByHash.end() && h->second == path) pathsByHash.erase(h);
        --assetsCount;
    }
    Log::InfoFormat("<color=yellow>Collect {0} {1}</color>", collectRemoveList.size(), assetsCount);
}

void PooledTemplateAssets::SetUnloadImmediately(bool immediately) {
    needUnloadImmediately = immediately;
    if (immediately) Collect();
}

void PooledTemplateAssets::ResetForTests() {
    needUnloadImmediately = true;
    collectRemoveList.clear();
    assets.clear();
    pathsByHash.clear();
    assetsCount = 0;
    failedAssets.clear();
    failedPaths.clear();
}

}  // namespace vantor::GameWorld
