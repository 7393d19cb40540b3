/*
 * Add puts a null entry under the asset's id and requests the asset; when the load completes,
 * copies are cloned, a pool is built over them and the entry receives it, or the entry is erased
 * on failure. While the entry is null, spawning and recycling are refused with a warning. Queued
 * spawns wait in arrival order until Update serves a few of them, or FlushAsyncSpawn serves all
 * that are waiting.
 */
#include "assets/AssetSpawner.h"

#include "assets/AssetManager.h"
#include "engine/runtime/Time.h"
#include "framework/log/Log.h"
#include "framework/helpers/UObjectHelper.h"

namespace vantor::assets {

using CoreFoundation::Delegate;
using CoreFoundation::Log;
using CoreFoundation::UObjectHelper;
using CoreFoundation::YieldHandle;

namespace {
constexpr const char* kNotReady = "The asset spawner are not ready yet.";
}

AssetSpawner::~AssetSpawner() {
    *alive_ = false;
    // The flag is already false here, so a load listener that runs from now on, even during this
    // call, returns without touching the spawner.
    DestroyAll();
}

// False means the same asset is still pending. For a built pool the capacity only grows: at 10, a
// count of 5 changes nothing and a count of 20 raises it to 20.
bool AssetSpawner::Add(const std::string& name, int count, int increaseMode) {
    int32_t id = AssetManager::AssetId(name);
    if (auto it = spawnerMap_.find(id); it != spawnerMap_.end()) {
        if (!it->second) return false;
        if (it->second->Capacity() < count) it->second->SetCapacity(count);
        return true;
    }
    // The entry must exist before the listener is attached, because OnAssetLoaded gives up when it
    // finds none.
    spawnerMap_[id] = nullptr;
    AssetHandle::Ptr handle = assetLoader_.Request(name);
    std::shared_ptr<bool> alive = alive_;
    handle->Listen(Delegate<void(YieldHandle*)>([this, alive, count, increaseMode](YieldHandle* h) {
        if (*alive) OnAssetLoaded(static_cast<AssetHandle*>(h), count, increaseMode);
    }));
    return true;
}

void AssetSpawner::OnAssetLoaded(AssetHandle* handle, int count, int increaseMode) {
    std::string name = handle->Name();
    int32_t id = AssetManager::AssetId(name);
    engine::Object* asset = handle->Asset();
    if (!asset) {
        // Erasing the pending entry lets a later Add request the asset again.
        spawnerMap_.erase(id);
        return;
    }
    auto it = spawnerMap_.find(id);
    if (it == spawnerMap_.end()) {
        Log::Error("Internal Error: the asset can not found in spawner map.");
        return;
    }
    std::vector<engine::Object*> copies = UObjectHelper::Clone(asset, count);
    auto pool = std::make_unique<Pool>();
    pool->SetIncreaseMode(increaseMode);
    pool->UserData = engine::Variant(name);
    // Goes through Recycle by name rather than holding the pool, so it answers false once the
    // entry is gone. An object that is not an engine::Object arrives as null.
    pool->Recycler = [this, name](CoreFoundation::IPoolObject* o) {
        return Recycle(name, dynamic_cast<engine::Object*>(o));
    };
    // Connected before Build, so whatever the pool raises while building already reaches the
    // spawner's own events.
    pool->Builded += Delegate<void(engine::Object*)>([this, name](engine::Object* o) { Builded(name, o); });
    pool->Spawned += Delegate<void(engine::Object*)>([this, name](engine::Object* o) { Spawned(name, o); });
    pool->Recycled += Delegate<void(engine::Object*)>([this, name](engine::Object* o) { Recycled(name, o); });
    pool->Destroying += Delegate<void(engine::Object*)>([this, name](engine::Object* o) { Destroying(name, o); });
    engine::Object* templ = asset;
    if (AssetsConverter) {
        templ = AssetsConverter(templ);
        // The converted objects replace the copies, so both Build and the clean-up after a failed
        // Build work on them.
        for (auto& c : copies) c = AssetsConverter(c);
    }
    if (pool->Build(templ, copies)) {
        // Until this assignment the entry is null, so a listener that asks for a spawn during
        // Build is told the pool is not ready.
        it->second = std::move(pool);
        return;
    }
    for (engine::Object* c : copies) UObjectHelper::Destroy(c);
    spawnerMap_.erase(id);
}

bool AssetSpawner::Remove(const std::string& name) {
    int32_t id = AssetManager::AssetId(name);
    auto it = spawnerMap_.find(id);
    if (it == spawnerMap_.end()) return false;
    if (it->second) it->second->DestroyAll(false);
    else assetLoader_.Cancel(name);
    // Queued spawns of this asset stay in the queue; Serve drops them, unless the name has been
    // added again and its pool is ready by then.
    spawnerMap_.erase(id);
    return true;
}

bool AssetSpawner::Contains(const std::string& name) const {
    return spawnerMap_.count(AssetManager::AssetId(name)) > 0;
}

// Null for an unknown name and for one still loading; Contains tells the two apart.
AssetSpawner::Pool* AssetSpawner::GetPool(const std::string& name) const {
    auto it = spawnerMap_.find(AssetManager::AssetId(name));
    return it == spawnerMap_.end() ? nullptr : it->second.get();
}

engine::Object* AssetSpawner::Spawn(const std::string& name) {
    auto it = spawnerMap_.find(AssetManager::AssetId(name));
    if (it == spawnerMap_.end()) return nullptr;
    if (!it->second) {
        Log::Warning(kNotReady);
        return nullptr;
    }
    return it->second->Spawn();
}

uint32_t AssetSpawner::SpawnAsync(const std::string& name, SpawnCallback callback) {
    if (!callback) return 0;
    int32_t id = AssetManager::AssetId(name);
    auto it = spawnerMap_.find(id);
    if (it == spawnerMap_.end()) return 0;
    if (!it->second) {
        Log::Warning(kNotReady);
        return 0;
    }
    if (!enabledAsyncSpawn_) {
        engine::Object* o = it->second->Spawn();
        if (!o) return 0;
        callback(o);
        return 1;
    }
    // After 4294967295 the counter wraps to 0 and is moved on to 2.
    uint32_t handle = asyncSpawnHandle_++;
    if (asyncSpawnHandle_ < 2) asyncSpawnHandle_ = 2;  // 0 and 1 mean refused and served at once
    asyncSpawners_.push_back({name, handle, id, std::move(callback)});
    return handle;
}

// Reaches only requests still in the queue; one that Serve has already taken out runs its callback
// regardless.
void AssetSpawner::RemoveSpawnAsync(uint32_t handle) {
    if (handle < 2) return;
    for (auto it = asyncSpawners_.begin(); it != asyncSpawners_.end(); ++it)
        if (it->handle == handle) {
            asyncSpawners_.erase(it);
            return;
        }
}

bool AssetSpawner::Recycle(const std::string& name, engine::Object* instance) {
    auto it = spawnerMap_.find(AssetManager::AssetId(name));
    if (it == spawnerMap_.end()) return false;
    if (!it->second) {
        Log::Warning(kNotReady);
        return false;
    }
    return it->second->Recycle(instance);
}

bool AssetSpawner::Discard(const std::string& name, engine::Object* instance) {
    auto it = spawnerMap_.find(AssetManager::AssetId(name));
    return it != spawnerMap_.end() && it->second && it->second->Forget(instance);
}

void AssetSpawner::DestroyAll() {
    for (auto& [id, pool] : spawnerMap_)
        if (pool) pool->DestroyAll(false);
    assetLoader_.Reset();
    spawnerMap_.clear();
}

// Requires n to be no larger than the queue, which both callers ensure. With 5 queued and 2 per
// frame, Update serves 2, 2 and 1 over three frames.
void AssetSpawner::Serve(size_t n) {
    // Callbacks may queue more spawns: take the served ones out first (into a buffer kept
    // between frames, so serving does not allocate; a nested serving makes its own).
    std::vector<AsyncSpawn> served;
    served.swap(servedBuffer_);
    served.assign(std::make_move_iterator(asyncSpawners_.begin()),
                  std::make_move_iterator(asyncSpawners_.begin() + ptrdiff_t(n)));
    asyncSpawners_.erase(asyncSpawners_.begin(), asyncSpawners_.begin() + ptrdiff_t(n));
    for (AsyncSpawn& s : served) {
        // Looked up afresh for each request, since an earlier callback may have removed the pool.
        // A skipped request gets no callback but still counts towards n.
        auto it = spawnerMap_.find(s.assetId);
        if (it == spawnerMap_.end() || !it->second) continue;
        // The callback receives null when the pool gives nothing, whereas the direct path in
        // SpawnAsync returns 0 without calling it.
        s.callback(it->second->Spawn());
    }
    served.clear();
    // A nested serving may have left its own buffer behind; the larger of the two is kept.
    if (served.capacity() > servedBuffer_.capacity()) servedBuffer_.swap(served);
}

void AssetSpawner::Update() {
    // With queued spawning switched off, requests already waiting stay put until it is switched on
    // again or FlushAsyncSpawn runs.
    if (!enabledAsyncSpawn_ || asyncSpawners_.empty() || asyncSpawnFrameID_ == engine::Time::frameCount()) return;
    Serve(std::min(asyncSpawners_.size(), size_t(asyncSpawnCountPerFrame_)));
    asyncSpawnFrameID_ = engine::Time::frameCount();
}

void AssetSpawner::FlushAsyncSpawn() {
    // The count is taken before serving, so requests added by the callbacks wait for a later
    // serving. Recording the frame keeps Update from serving again in it.
    Serve(asyncSpawners_.size());
    asyncSpawnFrameID_ = engine::Time::frameCount();
}

}  // namespace vantor::assets
