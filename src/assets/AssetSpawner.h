#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/AssetBatcher.h"
#include "framework/values/Delegate.h"
#include "framework/pool/ObjectSpawner.h"

namespace vantor::assets {

// Pools of ready-made copies per asset name: each asset loads once through the spawner's own
// batch loader, then a pool of copies is built over it; spawns may be queued and served a few
// per frame. Main thread only.
class AssetSpawner {
public:
    using SpawnCallback = std::function<void(engine::Object*)>;
    using Pool = CoreFoundation::ObjectSpawner<engine::Object*>;
    struct AsyncSpawn {
        std::string name;
        uint32_t handle = 0;
        int32_t assetId = 0;
        SpawnCallback callback;
    };

    // Applied to the loaded asset and every copy before the pool is built.
    std::function<engine::Object*(engine::Object*)> AssetsConverter;
    CoreFoundation::Event<const std::string&, engine::Object*> Builded, Spawned, Recycled, Destroying;

    AssetSpawner() = default;
    explicit AssetSpawner(int32_t concurrentCount) : assetLoader_(concurrentCount) {}
    ~AssetSpawner();
    AssetSpawner(const AssetSpawner&) = delete;
    AssetSpawner& operator=(const AssetSpawner&) = delete;

    bool Add(const std::string& name, int count) { return Add(name, count, -1); }
    bool Add(const std::string& name, int count, int increaseMode);
    bool Remove(const std::string& name);
    bool Contains(const std::string& name) const;
    CoreFoundation::YieldHandle::Ptr Build() { return assetLoader_.Begin(); }

    engine::Object* Spawn(const std::string& name);
    // 0: refused; 1: served at once (queued spawning off); 2 or more: the queued spawn's handle.
    uint32_t SpawnAsync(const std::string& name, SpawnCallback callback);
    void RemoveSpawnAsync(uint32_t handle);
    bool Recycle(const std::string& name, engine::Object* instance);
    // An instance of that pool destroyed elsewhere leaves the pool for good.
    bool Discard(const std::string& name, engine::Object* instance);
    void DestroyAll();

    // Once per frame from the owner: serves queued spawns (at most one serving per frame).
    void Update();
    void FlushAsyncSpawn();

    bool EnabledAsyncSpawn() const { return enabledAsyncSpawn_; }
    void SetEnabledAsyncSpawn(bool on) { enabledAsyncSpawn_ = on; }
    int32_t AsyncSpawnCountPerFrame() const { return asyncSpawnCountPerFrame_; }
    void SetAsyncSpawnCountPerFrame(int32_t n) { asyncSpawnCountPerFrame_ = n < 1 ? 1 : n; }
    Pool* GetPool(const std::string& name) const;

private:
    void OnAssetLoaded(AssetHandle* handle, int count, int increaseMode);
    void Serve(size_t n);

    AssetBatcher assetLoader_;
    std::unordered_map<int32_t, std::unique_ptr<Pool>> spawnerMap_;  // null while pending
    std::vector<AsyncSpawn> asyncSpawners_;
    std::vector<AsyncSpawn> servedBuffer_;
    uint32_t asyncSpawnHandle_ = 2;
    int32_t asyncSpawnCountPerFrame_ = 1;
    int32_t asyncSpawnFrameID_ = 0;
    bool enabledAsyncSpawn_ = true;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantor::assets
