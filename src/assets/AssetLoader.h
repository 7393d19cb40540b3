#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "assets/AssetHandle.h"
#include "engine/core/Ref.h"
#include "engine/runtime/Routine.h"
#include "framework/handles/DefaultHandle.h"

namespace vantor::engine {
struct TypeInfo;
}

namespace vantor::assets {

// The loader behind AssetManager: a weak cache, joined duplicate requests, a first-in first-out
// queue under AssetManager::LoadConcurrency, completions at a frame boundary, a purge of dead
// cache entries every 101st update, and scene operations and clean-ups that run exclusively of
// asset loads. Concrete loaders fill the implementation slots. Main thread only.
//
// Requests are keyed by AssetManager::AssetId(name); an id is absent, cached, waiting or loading.
class AssetLoader {
public:
    using Ptr = std::shared_ptr<AssetLoader>;
    using YieldHandle = CoreFoundation::YieldHandle;

    AssetLoader() = default;
    virtual ~AssetLoader();
    AssetLoader(const AssetLoader&) = delete;
    AssetLoader& operator=(const AssetLoader&) = delete;

    // Start-up routines; an empty routine means nothing to wait for. Base: one frame's pause.
    virtual engine::Routine Prepare();
    virtual engine::Routine Initialize();
    // Purge (every 101st call), completion of cache hits, dispatch of waiting loads.
    virtual void Update();
    // Interrupts the loads in flight and forgets every waiting or loading request.
    virtual void Shutdown();
    virtual bool IsExist(const std::string& name, const engine::TypeInfo* type) = 0;

    engine::Object* Load(const std::string& name, const engine::TypeInfo* type);
    // Never null. Never completed inside the call: a cache hit completes at the next Update.
    AssetHandle::Ptr LoadAsync(const std::string& name, const engine::TypeInfo* type);
    bool Unload(const std::string& name);
    virtual bool LoadScene(const std::string& name) = 0;
    virtual bool UnloadScene(const std::string& name) = 0;
    AssetSceneHandle::Ptr LoadSceneAsync(const std::string& name);
    AssetSceneHandle::Ptr UnloadSceneAsync(const std::string& name);
    // Waits until no load is in flight and no exclusive operation runs, then cleans up.
    YieldHandle::Ptr Refresh(bool deepMode);

    // The cached object (null when absent or destroyed).
    engine::Object* GetCacheAsset(int32_t id) const;

    // Starts a routine on the application's routine host (first step inside the call). Replace
    // the host to run loads elsewhere; tests and the player use the main scheduler.
    using RoutineHost = std::function<engine::RoutineHandle(engine::Routine)>;
    static RoutineHost& routineHost();
    static engine::RoutineHandle StartCoroutine(engine::Routine routine);
    static void StopCoroutine(engine::RoutineHandle handle);

    // Introspection (tests, benchmarks).
    size_t cacheCount() const { return assetDict_.size(); }
    size_t loadingCount() const { return loadingList_.size(); }
    size_t standbyCount() const { return standbyList_.size(); }
    static int currentAsyncCount();

protected:
    // Synchronous read; null when there is nothing.
    virtual engine::Object* LoadImpl(const std::string& name, const engine::TypeInfo* type) = 0;
    // Completes `context` exactly once, with the asset as its first argument (or none), after at
    // least one pause.
    virtual engine::Routine LoadAsyncImpl(AssetHandle::Ptr context) = 0;
    // Runs before the tables change: the asset is still cached.
    virtual void UnloadImpl(const std::string& name) = 0;
    // Complete `context` exactly once with no arguments, after at least one pause.
    virtual engine::Routine LoadSceneAsyncImpl(AssetSceneHandle::Ptr context) = 0;
    virtual engine::Routine UnloadSceneAsyncImpl(AssetSceneHandle::Ptr context) = 0;
    // Unloads the open engine scene of that name (its progress followed by `context`), or waits one
    // frame when there is none. Completes nothing.
    static engine::Routine UnloadEngineScene(std::string sceneName, YieldHandle::Ptr context);
    // Base: unloads unused engine assets, then collects script garbage. Does not complete `handle`.
    virtual engine::Routine RefreshAsyncImpl(YieldHandle::Ptr handle, bool deepMode);

private:
    // A request that is waiting or loading: its primary handle, the handles that joined it and
    // the routine of its load.
    struct Pending {
        AssetHandle::Ptr primary;
        std::vector<AssetHandle::Ptr> joined;
        engine::RoutineHandle routine;
        bool loading = false;
    };

    void StartLoad(int32_t id, Pending& p);
    engine::Routine RequestLoadAsync(AssetHandle::Ptr handle);
    engine::Routine RequestSceneAsync(AssetSceneHandle::Ptr handle, bool load);
    engine::Routine RequestRefreshAsync(YieldHandle::Ptr handle, bool deepMode);
    void OnAssetLoaded(AssetHandle* handle);
    void OnAssetLoadedThunk(YieldHandle* handle);
    // Forgets a request whose primary handle was interrupted from outside (a cancelled batch
    // entry) and hands the load to the handles that joined it, which still want the asset.
    void Drop(int32_t id);
    // The first live handle of `joined` becomes the primary of a request queued first in line,
    // the others join it.
    void HandOver(int32_t id, std::vector<AssetHandle::Ptr> joined);
    void RemoveLoading(int32_t id);
    static void InterruptJoined(std::vector<AssetHandle::Ptr>& joined, bool fireCompletion);
    // The exclusive count a scene operation or clean-up holds: given back when its handle
    // completes (its listeners run then) or, at the latest, when its routine ends however it ends
    // (interrupted without listeners, stopped, the loader gone).
    struct ExclusiveHold {
        std::shared_ptr<bool> held;
        std::shared_ptr<int> count;  // the count of the runtime that took it
        ~ExclusiveHold();
    };
    static ExclusiveHold HoldExclusive(YieldHandle& handle);

    int checkInvalidAssetCount_ = 0;
    std::vector<int32_t> invalidAssetList_;
    std::vector<std::pair<AssetHandle::Ptr, engine::ObjectRef>> waitForCompleteList_;
    std::vector<std::pair<AssetHandle::Ptr, engine::ObjectRef>> completing_;  // reused by Update
    std::deque<int32_t> standbyList_;
    std::vector<int32_t> loadingList_;
    std::unordered_map<int32_t, Pending> handleDict_;
    std::unordered_map<int32_t, engine::ObjectRef> assetDict_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // routines outliving the loader stop
};

}  // namespace vantor::assets
