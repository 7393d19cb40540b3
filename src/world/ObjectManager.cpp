/*
 * Keeps the world's objects registered, drives their frame updates and passes moves and show
 * requests to Lua. Create takes an object from PooledObjects, Add puts it on a pending list, and
 * the next Update admits it to the map the frame loops walk. Remove and RemoveByGameID flag an
 * object and queue its instance id; the removal pass late in Update takes it out and pools or
 * destroys it. Since both kinds of change are queued, callbacks may request them in the middle of
 * a loop. Until Init has run, the Lua calls do nothing and the timeline has no hooks.
 */
#include "world/ObjectManager.h"

#include <algorithm>

#include "engine/core/RuntimeState.h"
#include "app/host/Lua.h"
#include "framework/log/Log.h"
#include "framework/log/Profiler.h"
#include "app/host/LuaHelper.h"
#include "world/PooledObjects.h"

namespace vantor::GameWorld {

using CoreFoundation::Log;
using engine::Variant;

namespace {

struct ObjectManagerState {
    std::unique_ptr<ObjectManager> instance;

    // The registry's objects and script callbacks go while the pools, the scene and Lua are there.
    void Clear() { instance.reset(); }
};

engine::StateSlot<ObjectManagerState> objectManagerState;

ObjectManagerState& RegistryS() { return objectManagerState.Get("ObjectManager"); }

}  // namespace

VANTOR_STATE(kObjectManagerState, "ObjectManager", objectManagerState);

ObjectManager& ObjectManager::Instance() {
    auto& p = RegistryS().instance;
    if (!p) p = std::make_unique<ObjectManager>();
    return *p;
}

bool ObjectManager::HasInstance() { return RegistryS().instance != nullptr; }

// The object is not registered yet: the caller still has to pass it to Add, which reads ObjectGuid
// as the game id when HasGameID is set.
BaseObject* ObjectManager::Create(int64_t id, const std::string& typeName) {
    BaseObject* o = PooledObjects::Pop(typeName);
    o->ObjectGuid = id;
    return o;
}

void ObjectManager::Add(BaseObject* obj) {
    if (!obj) return;
    int32_t id = obj->InstanceID();
    BaseObject* held = nullptr;
    // The instance id must be free among admitted and pending objects alike. An admitted entry
    // whose object is gone does not count as held; the next admission overwrites it.
    if (auto it = objects.find(id); it != objects.end()) held = it->second.get();
    for (auto& p : objectsPending)
        if (!held && p && p->InstanceID() == id) held = p.get();
    if (held) {
        Log::WarningFormat("Warning: AddSceneObject, id aleady existed. {0}, it will be Ignored.", held->ObjectGuid);
        return;
    }
    objectsPending.emplace_back(obj);
    if (obj->HasGameID) {
        // The previous holder of the game id must go before the new entry is written. With A under
        // id 7 and B added with id 7, A is flagged and queued, then 7 points to B; in the other
        // order the lookup would find B and remove it.
        RemoveByGameID(obj->ObjectGuid);
        objectsHasGameIdDic[obj->ObjectGuid] = obj;
    }
    // Both branches end in OnBaseObjectReady, either now or when the object reports that it is
    // ready.
    if (obj->IsObjectReady()) {
        obj->readyFunc = nullptr;
        OnBaseObjectReady(obj);
    } else {
        obj->readyFunc = [this](BaseObject* o) { OnBaseObjectReady(o); };
    }
}

// The object stays in its map until the removal pass, so GetObject by instance id still finds it,
// while the game id lookup stops at once.
void ObjectManager::Remove(BaseObject* obj) {
    if (!obj) return;
    if (obj->HasGameID) {
        obj->HasGameID = false;
        auto it = objectsHasGameIdDic.find(obj->ObjectGuid);
        // The entry is dropped only if it still points to this object; another object registered
        // under the same id keeps its place.
        if (it != objectsHasGameIdDic.end() && it->second.get() == obj) objectsHasGameIdDic.erase(it);
        aoiServices().OnRemove(obj);
    }
    obj->RemoveFlag = true;
    obj->PrepareReuse();
    instanceIdsNeedRemove.push_back(obj->InstanceID());
}

void ObjectManager::RemoveByGameID(int64_t id) {
    auto it = objectsHasGameIdDic.find(id);
    if (it == objectsHasGameIdDic.end()) return;
    // The pointer is taken out first, because erasing the entry destroys the ref it came from.
    BaseObject* obj = it->second.get();
    if (!obj) {
        objectsHasGameIdDic.erase(it);
        return;
    }
    obj->HasGameID = false;
    obj->RemoveFlag = true;
    obj->PrepareReuse();
    // Erasing by key does not depend on the iterator, which would be invalid if PrepareReuse had
    // led to a change of this map.
    objectsHasGameIdDic.erase(id);
    instanceIdsNeedRemove.push_back(obj->InstanceID());
    aoiServices().OnRemove(obj);
}

// Takes away the game id alone: the object is neither flagged nor queued, so it stays registered
// by instance id and goes on being updated.
void ObjectManager::RemoveGameId(int64_t id) {
    auto it = objectsHasGameIdDic.find(id);
    if (it == objectsHasGameIdDic.end()) return;
    BaseObject* obj = it->second.get();
    objectsHasGameIdDic.erase(it);
    if (!obj) return;
    obj->HasGameID = false;
    aoiServices().OnRemove(obj);
}

BaseObject* ObjectManager::GetObject(int32_t instanceID) const {
    auto it = objects.find(instanceID);
    return it == objects.end() ? nullptr : it->second.get();
}

BaseObject* ObjectManager::GetObject(const engine::GameObject* node) const {
    // The instance id is read only after the node has passed both the null test and the ref's own
    // test.
    if (!node || !engine::ObjectRef(node)) return nullptr;
    return GetObject(node->GetInstanceID());
}

BaseObject* ObjectManager::GetObjectByGameID(int64_t id) {
    auto it = objectsHasGameIdDic.find(id);
    if (it == objectsHasGameIdDic.end()) return nullptr;
    BaseObject* o = it->second.get();
    // An object waiting for removal is reported as missing, though it still exists until the
    // removal pass.
    return o && !o->RemoveFlag ? o : nullptr;
}

// Visits admitted objects, including those flagged for removal. The callback may call Add or
// Remove, which leave this map alone, but must not call Update, which inserts and erases.
void ObjectManager::ForEach(const std::function<void(BaseObject*)>& func) {
    if (!func) return;
    for (auto& [id, ref] : objects)
        if (BaseObject* o = ref.get()) func(o);
}

void ObjectManager::RequestShowObject(int64_t id, bool isShow) {
    CallScript(luaFuncOnRequestShowObject, {Variant(id), Variant(isShow)}, "OnRequestShow");
}

void ObjectManager::CallScript(const engine::LuaFunctionPtr& f, std::initializer_list<Variant> args, const char* what) {
    // A missing or dead script function is skipped silently, so callers need no test of their own.
    // An exception derived from std::exception is logged and stops here, which lets the rest of
    // the frame run.
    if (!f || !f->IsAlive()) return;
    try {
        app::Lua::CallNoRet(f, args);
    } catch (const std::exception& e) {
        Log::Error(std::string("ObjectInterface.") + what + ": " + e.what());
    }
}

// ---- start-up ----

ISkinController* ObjectManager::ControllerOf(engine::GameObject* node) const {
    BaseObject* o = GetObject(node);
    if (!o) return nullptr;
    auto* skin = dynamic_cast<ISkinComponent*>(o->GetComponent(ComponentType::SKIN));
    return skin ? skin->GetController() : nullptr;
}

// Builds factories in two stages: a hook takes a node and returns a setter bound to it, or an
// empty function when the node has no controller at that moment. The setters capture this manager,
// so they must not be called after it is destroyed.
void ObjectManager::BuildMaterialHooks() {
    // Each setter finds the controller again when called: the object or its skin may be gone.
    auto make = [this]<class... A>(void (ISkinController::*op)(A...)) {
        return [this, op](engine::GameObject* node) -> std::function<void(A...)> {
            if (!ControllerOf(node)) return {};
            // The setter holds a ref instead of the raw pointer; once the ref yields null,
            // ControllerOf returns null too and the call does nothing.
            engine::Ref<engine::GameObject> ref(node);
            return [this, ref, op](A... a) {
                if (ISkinController* c = ControllerOf(ref.get())) (c->*op)(a...);
            };
        };
    };
    materialHooks.setColor = make(&ISkinController::SetMaterialColor);
    materialHooks.setVec4 = make(&ISkinController::SetMaterialVec4);
    materialHooks.setFloat = make(&ISkinController::SetMaterialFloat);
    materialHooks.setMacro = make(&ISkinController::SetMaterialMacro);
    materialHooks.setTexture = make(&ISkinController::SetMaterialTexture);
    materialHooks.sampleBakedMesh = make(&ISkinController::SampleBakedMesh);
    materialHooks.tintColor = make(&ISkinController::SetTintColor);
    materialHooks.addColor = make(&ISkinController::SetAddColor);
}

// The timeline peer has to be installed in WorldPeers before this runs. Script entries are fetched
// one by one, so a failing one leaves its own pointer null and the others still load.
void ObjectManager::Init() {
    // An entry that is not a function is logged and left out, like a missing one.
    auto fetch = [](const char* name) -> engine::LuaFunctionPtr {
        try {
            return app::LuaHelper::GetFunc("ObjectInterface", name);
        } catch (const std::exception& e) {
            Log::Error(std::string("ObjectInterface.") + name + ": " + e.what());
            return nullptr;
        }
    };
    luaFuncUpdatePrepare = fetch("UpdatePrepare");
    luaFuncOnLocalCreatureMove = fetch("OnLocalCreatureMove");
    luaFuncOnRequestRemoveObject = fetch("OnRequestRemove");
    luaFuncOnRequestShowObject = fetch("OnRequestShow");
    luaFuncOnRequestShowObjectWithoutGameId = fetch("OnRequestShowWithoutGameId");
    ITimelineServices* timeline = WorldPeers::Current().timeline;
    timeline->SubscribeHide([this](engine::GameObject* n) { OnHideEnter(n); },
                            [this](engine::GameObject* n) { OnHideExit(n); });
    BuildMaterialHooks();
    timeline->InstallObjectHooks(materialHooks);
}

void ObjectManager::OnHideEnter(engine::GameObject* node) {
    if (BaseObject* o = GetObject(node))
        if (IAnimationBase* a = o->animation()) a->OnHideEnter();
}

void ObjectManager::OnHideExit(engine::GameObject* node) {
    if (BaseObject* o = GetObject(node))
        if (IAnimationBase* a = o->animation()) a->OnHideExit();
}

// ---- readiness and moves ----

void ObjectManager::OnBaseObjectReady(BaseObject* obj) {
    obj->readyFunc = nullptr;
    // LocalPlayerID must be set before the player's object becomes ready, since this comparison is
    // made once, here.
    if (obj->HasGameID && obj->ObjectGuid == LocalPlayerID) aoiServices().SetBaseObject(obj, obj->ObjectGuid);
    auto* mover = dynamic_cast<IMovementHooks*>(obj->GetComponent(ComponentType::MOVEMENT));
    if (!mover) return;
    mover->SetOnWayMove(
        [this](BaseObject* o, bool needSync, WayMoveInfoProvider p) { OnCreatureMove(o, needSync, std::move(p)); });
    // Objects without a movement component have already returned, so they get neither handler. An
    // empty handler from the area services leaves the object's current one in place.
    if (auto h = aoiServices().AreaDirtyHandler()) obj->AoiAreaHandler = std::move(h);
    if (obj->ObjectGuid == LocalPlayerID)
        if (auto h = aoiServices().PosTriggerHandler()) obj->PosChangeFunc = std::move(h);
}

void ObjectManager::OnCreatureMove(BaseObject* obj, bool needSync, WayMoveInfoProvider infoProvider) {
    if (!needSync || !obj || !obj->IsBlongToLocalPlayer()) return;
    // Only the latest move is kept: a second one before the next report replaces both the provider
    // and the mover id.
    moveInfoPrivider = std::move(infoProvider);
    moverID = obj->ObjectGuid;
}

void ObjectManager::SendMoveReport() {
    // The member is emptied before the provider runs, so one move is reported at most once, and a
    // move recorded during the report is kept for the next one.
    WayMoveInfoProvider provider = std::move(moveInfoPrivider);
    moveInfoPrivider = nullptr;
    // With no script to tell, the way is not copied out (that copy is the report's only cost).
    if (!luaFuncOnLocalCreatureMove || !luaFuncOnLocalCreatureMove->IsAlive()) return;
    WayMoveInfo* info = provider ? provider() : nullptr;
    if (!info) return;
    engine::VariantList way;
    way.reserve(info->way.size());
    for (const engine::Vector3& p : info->way) way.emplace_back(p);
    CallScript(luaFuncOnLocalCreatureMove,
               {Variant(moverID), Variant(info->sequenceId), Variant(info->type), Variant(info->speed),
                Variant(info->beginIdx), Variant(std::move(way))},
               "OnLocalCreatureMove");
}

// ---- per frame ----

void ObjectManager::Update(float now) {
    // Admission comes first, so an object added since the last frame gets its first Update in this
    // one. Refs that went null while pending are dropped.
    for (auto& ref : objectsPending)
        if (BaseObject* o = ref.get()) objects[o->InstanceID()] = ref;
    objectsPending.clear();

    bool scriptPending = false;
    // Updates may add or remove objects, but those calls touch only the pending list and the
    // removal queue, so the iterator stays valid. The erase below is the one change made to the
    // map in this loop.
    for (auto it = objects.begin(); it != objects.end();) {
        BaseObject* o = it->second.get();
        if (!o) {  // destroyed by a script while admitted
            it = objects.erase(it);
            continue;
        }
        o->Update();
        ++it;
    }
    // One unprepared object is enough: the script is called once per frame without arguments,
    // however many are waiting.
    for (auto& [id, ref] : objects)
        if (BaseObject* o = ref.get(); o && !o->IsObjectScriptReady) {
            scriptPending = true;
            break;
        }
    if (scriptPending) {
        CoreFoundation::Profiler::BeginSample("CallLua-UpdatePrepare");
        CallScript(luaFuncUpdatePrepare, {}, "UpdatePrepare");
        CoreFoundation::Profiler::EndSample();
    }

    // Limits the report rate. With the interval at 0.15 and a report sent at 1.00, a move waiting
    // at 1.10 is held back and goes out in the first frame after 1.15. The starting value of -1
    // lets the first report through even at time 0.
    if (moveInfoPrivider && now - lastMoveSendTime > moveSendInterval) {
        lastMoveSendTime = now;
        SendMoveReport();
    }

    if (!instanceIdsNeedRemove.empty()) RemovalPass();

    const WorldPeers& peers = WorldPeers::Current();
    // The peers run after the removal pass, when objects retired in this frame have already left
    // the registry.
    peers.avatar->AutoTrackAnimatorUpdate();
    peers.avatar->SimpleObjectUpdate(now);
    peers.headPanel->Update();
    peers.avatar->SkinComponentUpdateStatic();
}

void ObjectManager::Retire(BaseObject* obj, int32_t instanceId) {
    if (obj->IsObjectReady()) {
        // Free may still destroy the object, when it has no pool type name or its pool refuses it.
        PooledObjects::Free(obj);
        return;
    }
    // It never became ready: its components may be half loaded, so it is not pooled.
    Log::Error("删除未准备好的对象." + std::to_string(instanceId));
    obj->Destroy();
}

void ObjectManager::RemovalPass() {
    // The swap gives this pass a fixed list. Ids queued while objects are being retired land in
    // the other vector and wait for the next frame.
    removing.swap(instanceIdsNeedRemove);
    for (int32_t id : removing) {
        if (auto it = objects.find(id); it != objects.end()) {
            // The ref is copied because the erase invalidates the iterator, and the entry is gone
            // before Retire runs, so the registry no longer offers an object that is being reset
            // or destroyed.
            engine::Ref<BaseObject> ref = it->second;
            objects.erase(it);
            if (BaseObject* o = ref.get()) Retire(o, id);
            continue;
        }
        // Reached by objects added after this frame's admission and removed again before the pass.
        // An id queued twice, such as 5 and 5, is found the first time and skipped the second.
        auto p = std::find_if(objectsPending.begin(), objectsPending.end(),
                              [id](const engine::Ref<BaseObject>& r) { return r && r->InstanceID() == id; });
        if (p == objectsPending.end()) continue;
        engine::Ref<BaseObject> ref = *p;
        objectsPending.erase(p);
        if (BaseObject* o = ref.get()) Retire(o, id);
    }
    removing.clear();
}

void ObjectManager::LateUpdate(float) {
    // Objects added during Update are still pending here, so their first LateUpdate follows their
    // first Update.
    for (auto& [id, ref] : objects)
        if (BaseObject* o = ref.get()) o->LateUpdate();
}

void ObjectManager::ShowExistIdsInfo() const {
    std::string text = "ShowExistIdsInfo:";
    // Appended in two steps: "\n" + string makes GCC 12 report a false -Wrestrict in Release.
    for (auto& [id, ref] : objectsHasGameIdDic) text.append(1, '\n').append(std::to_string(id));
    Log::Error(text);
}

}  // namespace vantor::GameWorld
