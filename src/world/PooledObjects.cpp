/*
 * Recycles BaseObjects by type name. Pop returns a parked object that is still valid, or makes a
 * new one and stamps it with the type name; Free uses that name to find the pool to park it in.
 * Objects that cannot be parked are destroyed instead. Update thins out idle pools one object at a
 * time, and a set of parked ids guards against parking an object twice.
 */
#include "world/PooledObjects.h"

#include "engine/core/RuntimeState.h"
#include "engine/runtime/Time.h"
#include "framework/log/Log.h"
#include "framework/helpers/UObjectHelper.h"

namespace vantor::GameWorld {

using CoreFoundation::Log;
using CoreFoundation::UObjectHelper;

namespace {

float PoolNow() { return engine::Time::time(); }

struct PooledObjectsState {
    float delayToDestory = 60;
    std::map<std::string, PooledObjects::Pool, std::less<>> assets;
    std::unordered_set<int32_t> parked;  // instance ids of the parked objects
    engine::Ref<engine::Transform> sceneParentNode;

    // The parked objects go while the scene and the registry are there.
    void Clear() {
        PooledObjects::Clear();
        assets.clear();
        sceneParentNode = nullptr;
    }
};

engine::StateSlot<PooledObjectsState> pooledObjectsState;

PooledObjectsState& ObjectsS() { return pooledObjectsState.Get("PooledObjects"); }

}  // namespace

VANTOR_STATE(kPooledObjectsState, "PooledObjects", pooledObjectsState);

float& PooledObjects::DelayToDestory() { return ObjectsS().delayToDestory; }

PooledObjects::Pool& PooledObjects::PoolOf(const std::string& typeName) {
    auto it = ObjectsS().assets.find(typeName);
    if (it == ObjectsS().assets.end()) it = ObjectsS().assets.emplace(typeName, Pool()).first;
    return it->second;
}

// Unlike PoolOf, this makes no pool for an unknown name, so asking for a count leaves the map
// unchanged.
const PooledObjects::Pool* PooledObjects::Find(const std::string& typeName) {
    auto it = ObjectsS().assets.find(typeName);
    return it == ObjectsS().assets.end() ? nullptr : &it->second;
}

int PooledObjects::ParkedCount(const std::string& typeName) {
    const Pool* p = Find(typeName);
    return p ? p->Count() : 0;
}

// Makes the pool if needed and sets only the limit; objects already parked stay parked.
void PooledObjects::SetCapacity(const std::string& typeName, int capacity) { PoolOf(typeName).Capacity = capacity; }

BaseObject* PooledObjects::PopLive(Pool& pool) {
    while (pool.Count() > 0) {
        engine::Ref<BaseObject> ref = pool.Pop();
        BaseObject* o = ref.get();
        if (!o) continue;
        // The mark goes before the validity test, so neither a returned nor a destroyed object
        // leaves its id behind.
        ObjectsS().parked.erase(o->GetInstanceID());
        if (o->Debug_IsValid()) return o;
        o->Destroy();  // its node went with a scene or someone else's destroy
    }
    return nullptr;
}

BaseObject* PooledObjects::Pop(const std::string& typeName) {
    if (!typeName.empty()) {
        auto it = ObjectsS().assets.find(typeName);
        if (it != ObjectsS().assets.end()) {
            // A request postpones shedding even when the pool turns out to be empty.
            it->second.PopTime = PoolNow() + DelayToDestory();
            if (BaseObject* o = PopLive(it->second)) return o;
        }
    }
    BaseObject* o = BaseObject::New();
    // An empty name is stored as well, and makes Free destroy the object instead of parking it.
    o->TypeNameInPool = typeName;
    return o;
}

engine::Transform* PooledObjects::SceneParentNode() {
    if (!ObjectsS().sceneParentNode) {
        engine::Transform* t = UObjectHelper::MakeChild(BaseObject::SceneParentNode(), "PooledObjects");
        UObjectHelper::Normalize(t);
        ObjectsS().sceneParentNode = t;
    }
    return ObjectsS().sceneParentNode.get();
}

void PooledObjects::Free(BaseObject* obj) {
    if (!obj) return;
    if (obj->TypeNameInPool.empty()) {
        obj->Destroy();
        return;
    }
    if (ObjectsS().parked.count(obj->GetInstanceID())) {
        Log::Error("PooledObjects.Free: " + obj->ToString() + " is already parked; refused");
        return;
    }
    Pool& pool = PoolOf(obj->TypeNameInPool);
    // A refused object is destroyed before its id is marked, so the parked set lists only objects
    // the pool accepted.
    if (!pool.Push(obj)) {
        obj->Destroy();
        return;
    }
    ObjectsS().parked.insert(obj->GetInstanceID());
    obj->Reset();
    pool.PopTime = PoolNow() + DelayToDestory();
    // An object without a transform stays parked but is not moved under the pool's node.
    if (engine::Transform* t = obj->GetTransform()) UObjectHelper::AttachChild(SceneParentNode(), t, true);
}

void PooledObjects::Update() {
    float now = PoolNow();
    for (auto& [name, pool] : ObjectsS().assets) {
        // Freed at 10 s with a delay of 60 s, an object is kept through 70 s. After that, each
        // update past the timer takes one object from the pool and sets the timer 0.2 s ahead.
        if (now <= pool.PopTime || pool.Count() == 0) continue;
        engine::Ref<BaseObject> ref = pool.Pop();
        if (BaseObject* o = ref.get()) {
            ObjectsS().parked.erase(o->GetInstanceID());
            o->Destroy();
        }
        pool.PopTime = now + 0.2f;
    }
}

void PooledObjects::Clear() {
    for (auto& [name, pool] : ObjectsS().assets)
        while (pool.Count() > 0)
            if (BaseObject* o = pool.Pop().get()) o->Destroy();
    // Clearing the whole set also drops the ids of objects whose refs had gone null, which the
    // loop cannot ask for. The pools remain, with their capacities.
    ObjectsS().parked.clear();
}

}  // namespace vantor::GameWorld
