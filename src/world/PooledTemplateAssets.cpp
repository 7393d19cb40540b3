/*
 * Shares loaded assets between callers by path, counts references and unloads unreferenced assets
 * in sweeps. Load makes one request per entry and queues the handlers of later callers until the
 * loader answers; Remove gives a reference back and may start a sweep through Collect. A path that
 * failed to load is remembered, and later requests for it get null at once.
 */
#include "world/PooledTemplateAssets.h"

#include "engine/core/RuntimeState.h"
#include "assets/AssetBatcher.h"
#include "assets/AssetManager.h"
#include "framework/log/Log.h"
#include "world/BaseObject.h"
#include "world/PooledAssets.h"

namespace vantor::GameWorld {

using CoreFoundation::Log;

namespace {

struct PooledTemplateAssetsState {
    bool needUnloadImmediately = true;
    std::deque<std::string> collectRemoveList;
    std::map<std::string, PooledTemplateAssets::TemplateAssetInfo, std::less<>> assets;
    std::unordered_map<int32_t, std::string> pathsByHash;
    int32_t assetsCount = 0;
    std::unordered_set<int32_t> failedAssets;
    std::unordered_set<std::string> failedPaths;

    // Waiting handlers hold script callbacks; the assets go while the loader is there.
    void Clear() { assets.clear(); }
};

engine::StateSlot<PooledTemplateAssetsState> pooledTemplateAssetsState;

PooledTemplateAssetsState& TemplatesS() { return pooledTemplateAssetsState.Get("PooledTemplateAssets"); }

}  // namespace

VANTOR_STATE(kPooledTemplateAssetsState, "PooledTemplateAssets", pooledTemplateAssetsState);

bool PooledTemplateAssets::IsFailedAssets(int32_t hashCode) { return TemplatesS().failedAssets.count(hashCode) > 0; }
int32_t PooledTemplateAssets::AssetsCount() { return TemplatesS().assetsCount; }

int32_t PooledTemplateAssets::HashOf(const std::string& path) { return assets::AssetManager::AssetId(path); }

const PooledTemplateAssets::TemplateAssetInfo* PooledTemplateAssets::Find(const std::string& path) {
    auto it = TemplatesS().assets.find(path);
    return it == TemplatesS().assets.end() ? nullptr : &it->second;
}

void PooledTemplateAssets::Load(const std::string& assetPath, bool loadImmediately, Handler handler) {
    if (assetPath.empty() || TemplatesS().failedPaths.count(assetPath)) {
        if (handler) handler(nullptr);
        return;
    }
    // A further caller adds its reference even while the load is pending; its handler then waits
    // in the list, or runs before Load returns if the asset is there.
    if (auto it = TemplatesS().assets.find(assetPath); it != TemplatesS().assets.end()) {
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
    TemplateAssetInfo& info = TemplatesS().assets[assetPath];
    info.refCount = 1;
    ++TemplatesS().assetsCount;
    TemplatesS().pathsByHash.emplace(HashOf(assetPath), assetPath);
    auto& loader = BaseObject::assetLoader();
    auto handle = loader.Request(assetPath);
    std::string path = assetPath;
    // The first handler runs before the entry is marked loaded, so a Load of the same path made
    // inside it is queued and answered below.
    WhenLoaded(handle, [path, handler](CoreFoundation::YieldHandle* h) {
        engine::Object* asset = static_cast<assets::AssetHandle*>(h)->Asset();
        if (handler) handler(asset);
        auto it = TemplatesS().assets.find(path);
        if (it == TemplatesS().assets.end()) return;  // the pool was reset meanwhile
        TemplateAssetInfo& e = it->second;
        e.loaded = true;
        e.obj = asset;
        if (e.handlers) {
            // The list is moved out because a handler may call Load again; the entry already
            // counts as loaded, so that call is answered directly.
            auto queued = std::move(*e.handlers);
            e.handlers->clear();
            for (Handler& q : queued) q(asset);
        }
        if (!asset) {
            TemplatesS().failedAssets.insert(HashOf(path));
            TemplatesS().failedPaths.insert(path);
            // Without references the failed entry goes in the next sweep. The lookup is repeated
            // because a queued handler may have caused a sweep already.
            if (auto again = TemplatesS().assets.find(path); again != TemplatesS().assets.end())
                again->second.refCount = 0;
        }
    });
    if (loadImmediately) loader.Begin();
}

void PooledTemplateAssets::Remove(const std::string& path) {
    auto it = TemplatesS().assets.find(path);
    if (it == TemplatesS().assets.end() || it->second.refCount < 1) return;
    --it->second.refCount;
    // Below the threshold released assets stay cached: with 90 entries nothing is swept, with 91
    // every unreferenced loaded one is.
    if (TemplatesS().needUnloadImmediately && it->second.refCount <= 0 && it->second.loaded &&
        TemplatesS().assetsCount > 90)
        Collect();
}

void PooledTemplateAssets::Remove(int32_t hash) {
    auto it = TemplatesS().pathsByHash.find(hash);
    // The path is copied because Collect may erase the table entry that holds it.
    if (it != TemplatesS().pathsByHash.end()) Remove(std::string(it->second));
}

void PooledTemplateAssets::Collect() {
    TemplatesS().collectRemoveList.clear();
    for (auto& [path, info] : TemplatesS().assets) {
        // An entry still loading stays even without references, since its callback has yet to fill
        // it. Erasing waits for the second loop, as it would invalidate this one's iterator.
        if (info.refCount > 0 || !info.loaded) continue;
        if (info.obj) assets::AssetManager::Unload(path);
        TemplatesS().collectRemoveList.push_back(path);
    }
    for (const std::string& path : TemplatesS().collectRemoveList) {
        TemplatesS().assets.erase(path);
        // Two paths may share a hash, and Load keeps the first; the mapping goes only with the
        // path it names.
        if (auto h = TemplatesS().pathsByHash.find(HashOf(path));
            h != TemplatesS().pathsByHash.end() && h->second == path)
            TemplatesS().pathsByHash.erase(h);
        --TemplatesS().assetsCount;
    }
    Log::InfoFormat("<color=yellow>Collect {0} {1}</color>", TemplatesS().collectRemoveList.size(),
                    TemplatesS().assetsCount);
}

void PooledTemplateAssets::SetUnloadImmediately(bool immediately) {
    TemplatesS().needUnloadImmediately = immediately;
    // Sweeps whatever the count, which picks up entries released while the switch was off.
    if (immediately) Collect();
}

}  // namespace vantor::GameWorld
