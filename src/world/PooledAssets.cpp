/*
 * Hands out copies of asset templates and takes them back for reuse, with one pool per asset path.
 * Load answers from the pool through a queue that Update empties, or requests the asset and copies
 * it once loaded. Copy records each new copy's instance id with its pool, which is how Free finds
 * where to park it. A second id set marks parked copies, so that none is parked twice. Update also
 * destroys copies from pools that have been idle too long.
 */
#include "world/PooledAssets.h"

#include "engine/core/RuntimeState.h"
#include "assets/AssetBatcher.h"
#include "engine/runtime/Time.h"
#include "framework/log/Log.h"
#include "framework/log/Profiler.h"
#include "framework/helpers/UObjectHelper.h"
#include "world/BaseObject.h"

namespace vantor::GameWorld {

using CoreFoundation::Log;
using CoreFoundation::UObjectHelper;
using engine::GameObject;

namespace {

float Now() { return engine::Time::time(); }

struct PooledAssetsState {
    float delayToDestory = 120;
    std::vector<PendingHandler> pendingHandlers;
    std::vector<PendingHandler> pendingHandlersUpdating;
    engine::Ref<engine::Transform> pooledParentNode;
    engine::Ref<engine::Transform> usingParentNode;
    std::map<std::string, PooledAssets::Pool, std::less<>> assets;
    // Points into the values of the assets map. A std::map does not move its elements on
    // insertion, so the pointers hold until assets is cleared.
    std::unordered_map<int32_t, PooledAssets::Pool*> goIndexes;
    std::unordered_set<int32_t> parked;  // instance ids of the parked copies

    // The parked copies go while the scene is there; waiting handlers hold script callbacks.
    void Clear() {
        // Must come first, because it walks the pools to destroy the parked copies. Copies still
        // in use are not destroyed, but they lose their index entry below, so a later Free refuses
        // them.
        PooledAssets::Clear();
        pendingHandlers.clear();
        pendingHandlersUpdating.clear();
        goIndexes.clear();
        assets.clear();
        pooledParentNode = usingParentNode = nullptr;
    }
};

engine::StateSlot<PooledAssetsState> pooledAssetsState;

PooledAssetsState& AssetsS() { return pooledAssetsState.Get("PooledAssets"); }

}  // namespace

VANTOR_STATE(kPooledAssetsState, "PooledAssets", pooledAssetsState);

float& PooledAssets::DelayToDestory() { return AssetsS().delayToDestory; }

void WhenLoaded(const std::shared_ptr<assets::AssetHandle>& handle,
                std::function<void(CoreFoundation::YieldHandle*)> done) {
    // With a finished handle the callback runs inside this call, so callers must have everything
    // it needs ready beforehand.
    if (handle->IsCompleted()) {
        done(handle.get());
        return;
    }
    handle->Listen(CoreFoundation::Delegate<void(CoreFoundation::YieldHandle*)>(std::move(done)));
}

PooledAssets::Pool& PooledAssets::PoolOf(const std::string& assetPath) {
    auto it = AssetsS().assets.find(assetPath);
    if (it == AssetsS().assets.end()) it = AssetsS().assets.emplace(assetPath, Pool()).first;
    return it->second;
}

int PooledAssets::ParkedCount(const std::string& assetPath) {
    auto it = AssetsS().assets.find(assetPath);
    return it == AssetsS().assets.end() ? 0 : it->second.Count();
}

// True for copies in use as well as for parked ones.
bool PooledAssets::IsIndexed(const GameObject* obj) { return obj && AssetsS().goIndexes.count(obj->GetInstanceID()); }

engine::Transform* PooledAssets::ParentNode(engine::Ref<engine::Transform>& slot, const char* name) {
    // The node is made on first use, and made again if the slot's ref has gone null.
    if (!slot) {
        engine::Transform* t = UObjectHelper::MakeChild(BaseObject::SceneParentNode(), name);
        UObjectHelper::Normalize(t);
        slot = t;
    }
    return slot.get();
}

GameObject* PooledAssets::Copy(engine::Object* asset, Pool& pool) {
    // An asset that is not a GameObject gives null, and then neither the pool's timer nor the
    // index is touched.
    auto* tpl = dynamic_cast<GameObject*>(asset);
    if (!tpl) return nullptr;
    auto* copy = dynamic_cast<GameObject*>(UObjectHelper::Clone(tpl));
    if (!copy) return nullptr;
    pool.PopTime = Now() + DelayToDestory();
    AssetsS().goIndexes[copy->GetInstanceID()] = &pool;
    return copy;
}

// Does not check for a copy that is already parked; that is up to the caller. The timer restarts
// for the whole pool: parking at 100 s with a delay of 120 s keeps its copies until 220 s.
void PooledAssets::Park(GameObject* copy, Pool& pool) {
    pool.Push(copy);
    AssetsS().parked.insert(copy->GetInstanceID());
    pool.PopTime = Now() + DelayToDestory();
    copy->transform()->set_position(BaseObject::notUsedPos());
    UObjectHelper::AttachChild(ParentNode(AssetsS().pooledParentNode, "PooledAssets"), copy->transform(), true);
    copy->SetActive(false);
}

// The handler may run inside this call, for an empty path or an asset already loaded, or later. It
// receives null when the path is empty or no copy could be made. The copy arrives inactive, so the
// requester has to place and activate it.
void PooledAssets::Load(const std::string& assetPath, bool loadImmediately, Handler handler) {
    if (!handler) Log::ErrorFormat("PooledAssets.Load未设置回调 {0}", assetPath);
    if (assetPath.empty()) {
        if (handler) handler(nullptr);
        return;
    }
    if (auto it = AssetsS().assets.find(assetPath); it != AssetsS().assets.end()) {
        Pool& pool = it->second;
        pool.PopTime = Now() + DelayToDestory();
        while (pool.Count() > 0) {
            engine::Ref<GameObject> ref = pool.Pop();
            if (!ref) continue;  // destroyed by someone else while parked
            // Clearing the mark is what allows the copy to be freed again later.
            AssetsS().parked.erase(ref->GetInstanceID());
            // The ref covers the wait until Update: if the copy is destroyed in between, the
            // handler gets null.
            AssetsS().pendingHandlers.push_back({std::move(handler), ref});
            return;
        }
    }
    auto& loader = BaseObject::assetLoader();
    auto handle = loader.Request(assetPath);
    std::string path = assetPath;
    // The path is captured by value and the pool looked up on completion, since the load may
    // finish long after this call has returned.
    WhenLoaded(handle, [path, handler](CoreFoundation::YieldHandle* h) {
        auto* ah = static_cast<assets::AssetHandle*>(h);
        GameObject* copy = ah->Asset() ? Copy(ah->Asset(), PoolOf(path)) : nullptr;
        if (copy) {
            UObjectHelper::AttachChild(ParentNode(AssetsS().usingParentNode, "UsingAssets"), copy->transform());
            copy->SetActive(false);
        }
        if (handler) handler(copy);
    });
    if (loadImmediately) loader.Begin();
}

void PooledAssets::Create(const std::string& assetPath, int count, bool loadImmediately) {
    Pool& pool = PoolOf(assetPath);
    // A pool that already has enough parked copies requests no load; copies in use do not count.
    if (pool.Count() >= count) return;
    auto& loader = BaseObject::assetLoader();
    auto handle = loader.Request(assetPath);
    std::string path = assetPath;
    WhenLoaded(handle, [path, count](CoreFoundation::YieldHandle* h) {
        auto* ah = static_cast<assets::AssetHandle*>(h);
        if (!ah->Asset()) return;
        Pool& p = PoolOf(path);
        for (int i = 0; i < count; ++i)
            if (GameObject* copy = Copy(ah->Asset(), p)) Park(copy, p);
    });
    if (loadImmediately) loader.Begin();
}

void PooledAssets::Free(GameObject* obj) {
    if (!obj || !engine::ObjectRef(obj)) return;
    auto it = AssetsS().goIndexes.find(obj->GetInstanceID());
    if (it == AssetsS().goIndexes.end()) {
        Log::ErrorFormat("未通过PooledObjects加载的资源，不处理: {0}, {1}", obj->GetInstanceID(), obj->name());
        return;
    }
    // Without this test the same copy would enter the pool twice and could be handed to two
    // requesters.
    if (AssetsS().parked.count(obj->GetInstanceID())) {
        Log::Error("PooledAssets.Free: " + obj->name() + " is already parked; refused");
        return;
    }
    Park(obj, *it->second);
}

void PooledAssets::Update() {
    if (!AssetsS().pendingHandlers.empty()) {
        // Handlers may call Load again. The swap sends their new entries to the other vector, so
        // this loop's iterators stay valid and those requests are answered at the next update.
        AssetsS().pendingHandlers.swap(AssetsS().pendingHandlersUpdating);
        for (PendingHandler& p : AssetsS().pendingHandlersUpdating)
            if (p.handler) p.handler(p.obj.get());
        AssetsS().pendingHandlersUpdating.clear();
    }
    CoreFoundation::Profiler::BeginSample("PooledAssets.Update");
    float now = Now();
    for (auto& [path, pool] : AssetsS().assets) {
        // Sheds at most one copy per pool and update. If the timer stands at 220 and now is 220.1,
        // one copy goes and the next may follow after 220.3.
        if (now <= pool.PopTime || pool.Count() == 0) continue;
        if (GameObject* go = pool.Pop().get()) {
            // The ids are read and erased before Destroy, while the copy is still there to ask.
            AssetsS().goIndexes.erase(go->GetInstanceID());
            AssetsS().parked.erase(go->GetInstanceID());
            UObjectHelper::Destroy(go);
        }
        pool.PopTime = now + 0.2f;
    }
    CoreFoundation::Profiler::EndSample();
}

// Destroys parked copies only. Copies in use keep their index entry and the pools stay in the map,
// so those copies can still be freed into them.
void PooledAssets::Clear() {
    for (auto& [path, pool] : AssetsS().assets)
        while (pool.Count() > 0)
            if (GameObject* go = pool.Pop().get()) {
                AssetsS().goIndexes.erase(go->GetInstanceID());
                AssetsS().parked.erase(go->GetInstanceID());
                UObjectHelper::Destroy(go);
            }
}

}  // namespace vantor::GameWorld
