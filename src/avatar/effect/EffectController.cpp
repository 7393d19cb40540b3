/*
 * Plays effect copies for one object and runs the pools, queues and root nodes that all
 * controllers share. Play hands out an id at once and asks the spawner for a copy; when the
 * spawner does not take the request, the asset is loaded and cloned in Create. Both routes lead to
 * requestList, which OnUpdate empties through DoPlay, and placed effects then stay in effectMap
 * until Stop. Stop looks through these stages in turn, so an effect can be ended before it is
 * visible. UpdateStatic has to keep running for queued creations to advance while asynchronous
 * spawning is on.
 */
#include "avatar/effect/EffectController.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "assets/AssetHandle.h"
#include "assets/AssetManager.h"
#include "assets/AssetSpawner.h"
#include "avatar/pendant/PendantController.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TagManager.h"
#include "framework/helpers/UObjectHelper.h"
#include "framework/log/Log.h"
#include "framework/pool/ObjectSpawner.h"
#include "framework/tools/IPlayable.h"
#include "framework/tools/UniqueId.h"
#include "variables/INamedDatabase.h"
#include "variables/NamedVariable.h"

namespace vantor::avatar {

using CoreFoundation::IPoolObject;
using CoreFoundation::Log;
using CoreFoundation::UObjectHelper;
using engine::GameObject;
using engine::Transform;

// The state shared by all controllers. Entries that belong to one controller hold it weakly, so a
// queue or a pool never keeps a controller alive.
struct EffectControllerState {
    struct InstanceInfo {
        int32_t id = 0;
        std::weak_ptr<EffectController> owner;
    };
    // A clone of a loaded asset that is put off to a later frame. Its id remains in the owner's
    // loadingList until the callback runs.
    struct AsyncSpawnCallback {
        int32_t eid = 0;
        std::weak_ptr<EffectController> owner;
        std::function<void()> callback;
    };
    struct PoolSpawn {
        uint32_t handle = 0;
        std::weak_ptr<EffectController> owner;
    };
    // A value set before its effect was placed; DoPlay applies it just before the copy becomes
    // active.
    struct PendingVariableInfo {
        int32_t effectId = 0;
        std::string name;
        engine::Variant val;
    };

    CoreFoundation::UniqueId uniqueId;
    std::unique_ptr<assets::AssetSpawner> spawner;
    // Parking nodes for idle copies, keyed by the asset id of the effect's path.
    std::unordered_map<int32_t, engine::Ref<Transform>> poolParentDict;
    std::unordered_map<int32_t, engine::Ref<Transform>> groundParentDict;  // by the object node's id
    // Pooled copies now in use, keyed by the object the spawner handed out. A copy found here
    // belongs to an effect and must not be given to another.
    std::unordered_map<const engine::Object*, InstanceInfo> instanceDict;
    std::vector<AsyncSpawnCallback> asyncSpawnCallbackList;
    std::unordered_map<int32_t, PoolSpawn> asyncSpawnHandles;
    engine::Ref<Transform> effectRoot, groundRoot, poolRoot;
    int32_t asyncSpawnCountPerFrame = 1;
    // Frame of the last UpdateStatic pass, which limits the work to one pass a frame.
    int32_t asyncSpawnFrameID = 0;
    bool enabledAsyncSpawn = true;
    std::vector<PendingVariableInfo> pendingVariableList;
    // Map nodes of instances given back, reused so a warm pool hands out without allocating.
    std::vector<std::unordered_map<const engine::Object*, InstanceInfo>::node_type> spareInstances;

    // Keeps the emptied map node for Remember. The weak owner is dropped at once, so a spare node
    // does not hold on to a controller's memory. An unknown object is ignored.
    void Forget(const engine::Object* o) {
        auto it = instanceDict.find(o);
        if (it == instanceDict.end()) return;
        auto nh = instanceDict.extract(it);
        nh.mapped().owner.reset();
        spareInstances.push_back(std::move(nh));
    }
    // The object must not be in the map yet: inserting a reused node under an existing key would
    // leave the old entry unchanged. OnPoolSpawned checks this before it calls.
    void Remember(const engine::Object* o, int32_t id, std::weak_ptr<EffectController> owner) {
        if (spareInstances.empty()) {
            instanceDict[o] = {id, std::move(owner)};
            return;
        }
        auto nh = std::move(spareInstances.back());
        spareInstances.pop_back();
        nh.key() = o;
        nh.mapped().id = id;
        nh.mapped().owner = std::move(owner);
        instanceDict.insert(std::move(nh));
    }

    // The pool goes first: its copies' nodes are still alive.
    void Clear() {
        asyncSpawnCallbackList.clear();
        // Emptied before the spawner goes, so a handler that runs during its destruction finds no
        // owner to stop.
        instanceDict.clear();
        spawner.reset();
    }
};

namespace {

engine::StateSlot<EffectControllerState> effectControllerState;
EffectControllerState& EffectShared() { return effectControllerState.Get("EffectController"); }

bool Live(const engine::Object* o) { return o && engine::ObjectRef(o); }

// The first component of the node, in component order, that is a pool object.
engine::Component* PoolComponent(GameObject* go) {
    if (!go) return nullptr;
    for (engine::Component* c : go->components())
        if (dynamic_cast<IPoolObject*>(c)) return c;
    return nullptr;
}

CoreFoundation::INamedDatabase* NamedDatabaseOf(GameObject* go) {
    if (!go) return nullptr;
    for (engine::Component* c : go->components())
        if (CoreFoundation::INamedDatabase* db = CoreFoundation::AsNamedDatabase(c)) return db;
    return nullptr;
}

void SetLayerRecursive(Transform* t, int layer) {
    if (!t) return;
    UObjectHelper::Foreach(t, std::function<bool(Transform*)>([layer](Transform* x) {
                               x->gameObject()->set_layer(layer);
                               return false;
                           }));
}

Transform* MakeRoot(Transform* parent, const char* name) {
    Transform* t = GameObject::Create(name)->transform();
    if (parent) {
        t->SetParent(parent, false);
        SetLayerRecursive(t, parent->gameObject()->layer());
    }
    return t;
}

// The platform's conversions: numbers, booleans and numeric text; anything else is refused.
double ToNumber(const engine::Variant& v) {
    switch (v.kind()) {
        case engine::VariantKind::Bool: return v.AsBool() ? 1 : 0;
        case engine::VariantKind::Int:
        case engine::VariantKind::Number:
        case engine::VariantKind::Enum: return v.AsNumber();
        case engine::VariantKind::String: {
            const std::string& s = v.AsString();
            char* end = nullptr;
            double d = std::strtod(s.c_str(), &end);
            // The whole text must be a number: "12" gives 12, while "12px" leaves text behind and
            // is refused. Empty text would also end at the terminator, so it needs its own test.
            if (!s.empty() && end && *end == 0) return d;
            break;
        }
        default: break;
    }
    throw FormatError("Input string was not in a correct format: " + v.ToString());
}

// Converts the value to the type the variable already has. A fraction going into an Int loses its
// decimals, so 2.9 becomes 2, and a value that is no object clears an Object variable. Returns
// false for a missing variable or another type; a value that cannot become a number throws
// FormatError.
bool ApplyVariable(const std::shared_ptr<CoreFoundation::NamedVariable>& nVal, const engine::Variant& val) {
    using CoreFoundation::NamedVariableType;
    if (!nVal) return false;
    switch (nVal->Type()) {
        case NamedVariableType::Float: nVal->SetValue(engine::Variant(float(ToNumber(val)))); return true;
        case NamedVariableType::Int: nVal->SetValue(engine::Variant(int32_t(ToNumber(val)))); return true;
        case NamedVariableType::String:
            nVal->SetValue(
                engine::Variant(val.kind() == engine::VariantKind::String ? val.AsString() : val.ToString()));
            return true;
        case NamedVariableType::Object: {
            engine::Object* o = val.kind() == engine::VariantKind::Object ? val.AsObject() : nullptr;
            nVal->SetValue(o ? engine::Variant(o) : engine::Variant());
            return true;
        }
        default: return false;
    }
}

}  // namespace

VANTOR_STATE(kEffectControllerState, "EffectController", effectControllerState);

// ---- EffectBehaviour ----

VANTOR_DEFINE_TYPE(EffectBehaviour, "avatar::EffectBehaviour")
void EffectBehaviour::Bind(engine::ClassBuilder<EffectBehaviour>&) {}

void EffectBehaviour::OnDestroy() {
    // A pooled copy destroyed behind the pool's back leaves it: it is never handed out again.
    EffectControllerState& s = EffectShared();
    // The spawner's Destroying handler clears poolName_, so a copy that the pool itself destroys
    // is not discarded a second time.
    if (s.spawner && !poolName_.empty())
        if (engine::Object* o = pooled_.get()) {
            s.spawner->Discard(poolName_, o);
            s.Forget(o);
        }
    // Release clears controller_ when an effect ends, so this stops only an effect whose copy was
    // destroyed while in use. Clearing it before Stop keeps the copy from pointing at an effect
    // that is ending.
    if (std::shared_ptr<EffectController> c = controller_.lock()) {
        controller_.reset();
        c->Stop(Id);
    }
}

// ---- shared state ----

EffectController::EffectController() { priority = -1; }
EffectController::~EffectController() = default;

// Sets up the shared roots and the spawner. It is called for each controller and again by Play,
// and an existing spawner marks the work as done. Settings made before the first call are handed
// to the new spawner.
void EffectController::Initialize() {
    EffectControllerState& s = EffectShared();
    if (s.spawner) return;
    if (!Live(s.effectRoot.get())) {
        Transform* root = GameObject::Create("Effects")->transform();
        int layer = engine::TagManager::NameToLayer("Effect");
        if (layer >= 0) root->gameObject()->set_layer(layer);
        UObjectHelper::Persist(root);
        s.effectRoot = root;
    }
    if (!Live(s.groundRoot.get())) s.groundRoot = MakeRoot(s.effectRoot.get(), "Grounds");
    if (!Live(s.poolRoot.get())) s.poolRoot = MakeRoot(s.effectRoot.get(), "Pools");

    s.spawner = std::make_unique<assets::AssetSpawner>();
    assets::AssetSpawner& sp = *s.spawner;
    sp.SetAsyncSpawnCountPerFrame(s.asyncSpawnCountPerFrame);
    sp.SetEnabledAsyncSpawn(s.enabledAsyncSpawn);
    // Makes the pool work with the first pool component of a prefab instead of its node. Other
    // assets, and nodes without such a component, pass unchanged; OnPoolSpawned later turns away
    // copies that are not components.
    sp.AssetsConverter = [](engine::Object* asset) -> engine::Object* {
        GameObject* go = UObjectHelper::GetGameObject(asset);
        if (!go || !(asset->IsA<GameObject>() || asset->IsA<Transform>())) return asset;
        if (engine::Component* c = PoolComponent(go)) return c;
        return asset;
    };
    using Handler = CoreFoundation::Delegate<void(const std::string&, engine::Object*)>;
    // Prepares a newly built copy: it is recorded for OnDestroy, switched off and parked under the
    // node of its asset. That node is made for the first copy, or again if it was destroyed.
    sp.Builded += Handler([](const std::string& path, engine::Object* inst) {
        auto* comp = dynamic_cast<engine::Component*>(inst);
        if (!comp) return;
        EffectControllerState& st = EffectShared();
        int32_t key = assets::AssetManager::AssetId(path);
        Transform* parking = st.poolParentDict[key].get();
        if (!parking) {
            parking = MakeRoot(st.poolRoot.get(), comp->gameObject()->name().c_str());
            st.poolParentDict[key] = parking;
        }
        // Its record: a copy destroyed anywhere (a scene unloaded, a script) leaves the pool.
        GameObject* go = comp->gameObject();
        auto* b = go->GetComponent<EffectBehaviour>();
        if (!b) b = go->AddComponent<EffectBehaviour>();
        b->poolName_ = path;
        b->pooled_ = inst;
        go->SetActive(false);
        comp->transform()->SetParent(parking, false);
        SetLayerRecursive(comp->transform(), parking->gameObject()->layer());
    });
    // Runs when a copy returns to the pool, whoever sent it back. A copy still listed in
    // instanceDict was serving an effect, so that effect is stopped too.
    sp.Recycled += Handler([](const std::string& path, engine::Object* inst) {
        auto* comp = dynamic_cast<engine::Component*>(inst);
        if (!comp) return;
        EffectControllerState& st = EffectShared();
        comp->gameObject()->SetActive(false);
        auto pit = st.poolParentDict.find(assets::AssetManager::AssetId(path));
        if (pit != st.poolParentDict.end() && pit->second) comp->transform()->SetParent(pit->second.get(), false);
        auto it = st.instanceDict.find(inst);
        if (it == st.instanceDict.end()) return;
        // Copied because Forget resets the owner. The record goes before Stop runs, so a nested
        // return of the same copy finds nothing and the two calls cannot chase each other.
        EffectControllerState::InstanceInfo info = it->second;
        st.Forget(inst);
        if (auto owner = info.owner.lock()) owner->Stop(info.id);
    });
    sp.Destroying += Handler([](const std::string& path, engine::Object* inst) {
        auto* comp = dynamic_cast<engine::Component*>(inst);
        if (!comp) return;
        EffectControllerState& st = EffectShared();
        st.Forget(inst);
        if (auto* b = comp->gameObject()->GetComponent<EffectBehaviour>()) b->poolName_.clear();
        // Taken off the parking node first, so childCount below counts the other copies. With
        // three parked copies it reads 2, 1 and then 0, and the last one takes the node with it.
        comp->transform()->SetParent(nullptr, true);
        int32_t key = assets::AssetManager::AssetId(path);
        auto pit = st.poolParentDict.find(key);
        if (pit == st.poolParentDict.end()) return;
        Transform* parking = pit->second.get();
        // Only once empty: a copy still parked there is destroyed by the pool after this one.
        if (parking && parking->childCount() == 0) {
            st.poolParentDict.erase(pit);
            UObjectHelper::DestroyImmediate(parking->gameObject());
        } else if (!parking) {
            st.poolParentDict.erase(pit);
        }
    });
}

assets::AssetSpawner* EffectController::Spawner() { return EffectShared().spawner.get(); }
bool EffectController::EnabledAsyncSpawn() { return EffectShared().enabledAsyncSpawn; }

// Has no effect until Initialize has made the spawner. Switching off flushes the queues, because
// UpdateStatic no longer serves them; the flag changes first, so assets that arrive during the
// flush are cloned directly.
void EffectController::SetEnabledAsyncSpawn(bool value) {
    EffectControllerState& s = EffectShared();
    if (!s.spawner) return;
    s.enabledAsyncSpawn = value;
    s.spawner->SetEnabledAsyncSpawn(value);
    if (!value) FlushAsyncSpawn();
}

int32_t EffectController::AsyncSpawnCountPerFrame() { return EffectShared().asyncSpawnCountPerFrame; }

// Values below 1 are raised to 1, as the queue would never shrink otherwise. The number is kept
// even without a spawner, for Initialize to pass on.
void EffectController::SetAsyncSpawnCountPerFrame(int32_t value) {
    EffectControllerState& s = EffectShared();
    s.asyncSpawnCountPerFrame = std::max(value, 1);
    if (s.spawner) s.spawner->SetAsyncSpawnCountPerFrame(s.asyncSpawnCountPerFrame);
}

void EffectController::FlushAsyncSpawn() {
    EffectControllerState& s = EffectShared();
    size_t count = s.asyncSpawnCallbackList.size();
    // A creation may queue more: only those queued before run now.
    std::vector<EffectControllerState::AsyncSpawnCallback> run(
        std::make_move_iterator(s.asyncSpawnCallbackList.begin()),
        std::make_move_iterator(s.asyncSpawnCallbackList.begin() + ptrdiff_t(count)));
    // Taken out before the first callback runs, since a callback that queues more may move the
    // vector's storage.
    s.asyncSpawnCallbackList.erase(s.asyncSpawnCallbackList.begin(),
                                   s.asyncSpawnCallbackList.begin() + ptrdiff_t(count));
    for (auto& c : run)
        if (c.callback) c.callback();
    if (s.spawner) s.spawner->FlushAsyncSpawn();
}

// Works off a share of the queued clones, then lets the spawner do its own queued work. Further
// calls in the same frame return early. With the default of 1, three queued clones take three
// frames.
void EffectController::UpdateStatic() {
    EffectControllerState& s = EffectShared();
    if (!s.enabledAsyncSpawn) return;
    int frame = engine::Time::frameCount();
    if (s.asyncSpawnFrameID == frame) return;
    size_t n = std::min(size_t(s.asyncSpawnCountPerFrame), s.asyncSpawnCallbackList.size());
    for (size_t i = 0; i < n && !s.asyncSpawnCallbackList.empty(); ++i) {
        // Moved out and erased before it is called, because the callback may add to the list or,
        // through Stop, remove from it. The loop checks for an empty list for the same reason.
        std::function<void()> cb = std::move(s.asyncSpawnCallbackList.front().callback);
        s.asyncSpawnCallbackList.erase(s.asyncSpawnCallbackList.begin());
        if (cb) cb();
    }
    if (s.spawner) s.spawner->Update();
    s.asyncSpawnFrameID = frame;
}

Transform* EffectController::EffectRoot() { return EffectShared().effectRoot.get(); }
Transform* EffectController::GroundRoot() { return EffectShared().groundRoot.get(); }
Transform* EffectController::PoolRoot() { return EffectShared().poolRoot.get(); }

// Finds the owner through the copy's EffectBehaviour. The Id there outlasts the effect, so it
// counts only while a controller is set; a copy without one gives false.
bool EffectController::StopInstance(Transform* instance) {
    if (!Live(instance)) return false;
    auto* b = instance->gameObject()->GetComponent<EffectBehaviour>();
    std::shared_ptr<EffectController> c = b ? b->Controller() : nullptr;
    return c && c->Stop(b->Id);
}

// ---- one object ----

void EffectController::OnInitialize() {
    Initialize();
    // A missing pendant controller is logged; later uses test the pointer before they call it.
    pendantController = GetController<PendantController>(gameObject.get());
    if (!pendantController)
        Log::Exception(vantor::Error("Effect controller depends on pendant controller, but could not find it."));
}

int32_t EffectController::Mount(const std::string& name, BodyPoint point, engine::Vector3 offset,
                                engine::Quaternion rotation, engine::Vector3 scale, float tscale, uint32_t playMask) {
    return Play(name, false, point, nullptr, offset, rotation, scale, tscale, playMask);
}

// With BodyPoint::None the position is a world position. With a body point it is an offset from
// that point. In both cases the effect stays on the ground node and does not move with the body.
int32_t EffectController::Place(const std::string& name, BodyPoint point, engine::Vector3 position,
                                engine::Quaternion rotation, engine::Vector3 scale, float tscale, uint32_t playMask) {
    return Play(name, true, point, nullptr, position, rotation, scale, tscale, playMask);
}

// The node is held by a reference that may turn null before placement. DoPlay then treats the
// request as a mount on BodyPoint::None.
int32_t EffectController::Place(const std::string& name, Transform* node, engine::Vector3 offset,
                                engine::Quaternion rotation, engine::Vector3 scale, float tscale, uint32_t playMask) {
    return Play(name, false, BodyPoint::None, node, offset, rotation, scale, tscale, playMask);
}

// Returns the id at once, while the effect appears in a later OnUpdate; an empty name gives -1 and
// no callback. The controller must be owned by a shared pointer, because the request keeps a weak
// reference made from it.
int32_t EffectController::Play(const std::string& name, bool ground, BodyPoint point, Transform* bindNode,
                               engine::Vector3 position, engine::Quaternion rotation, engine::Vector3 scale,
                               float tscale, uint32_t playMask) {
    if (name.empty()) {
        Log::Warning("You are trying to play a empty effect. it will be ignored.");
        return -1;
    }
    Initialize();
    EffectControllerState& s = EffectShared();
    auto info = std::make_shared<RequestInfo>();
    info->id = s.uniqueId.Generate();
    info->ground = ground;
    info->name = name;
    info->bindNode = bindNode;
    info->point = point;
    info->position = position;
    info->rotation = rotation;
    info->scale = scale;
    info->tscale = tscale;
    info->playMask = playMask;

    std::weak_ptr<EffectController> self = std::static_pointer_cast<EffectController>(shared_from_this());
    uint32_t r = s.spawner->SpawnAsync(name, [self, info](engine::Object* instance) {
        EffectControllerState& st = EffectShared();
        st.asyncSpawnHandles.erase(info->id);
        std::shared_ptr<EffectController> c = self.lock();
        if (!c || c->shutDown) {
            // Served for a controller that is gone: the copy goes straight back.
            if (instance && st.spawner) st.spawner->Recycle(info->name, instance);
            return;
        }
        c->OnPoolSpawned(info, instance);
    });
    // With 0 the spawner has not taken the request, so the asset is loaded and cloned here. A
    // result of 2 or more is the handle by which Stop can withdraw the spawn. The remaining result
    // needs no record.
    if (r == 0) {
        // Listed before Listen, so that an answer given inside that call is not mistaken for one
        // whose effect was stopped.
        loadingList.push_back(info->id);
        assets::AssetHandle::Ptr h = assets::AssetManager::LoadAsync(name);
        h->Listen(
            CoreFoundation::Delegate<void(CoreFoundation::YieldHandle*)>([self, info](CoreFoundation::YieldHandle* y) {
                std::shared_ptr<EffectController> c = self.lock();
                if (!c) return;  // nothing was made for it yet
                c->OnAssetLoaded(static_cast<assets::AssetHandle*>(y), info);
            }));
    } else if (r >= 2) {
        s.asyncSpawnHandles[info->id] = {r, self};
    }
    return info->id;
}

// Takes a copy from the pool and lines it up for placement. A copy that is no component, or is
// still in use, goes back, and the id is ended through Stopped so that listeners hear of it and
// the id is freed.
void EffectController::OnPoolSpawned(const Request& info, engine::Object* instance) {
    EffectControllerState& s = EffectShared();
    auto* comp = dynamic_cast<engine::Component*>(instance);
    if (!comp) {
        if (instance) s.spawner->Recycle(info->name, instance);
        Log::WarningFormat("Invalided effect pool instance: {0}", info->name);
        Stopped(info->id, nullptr);
        return;
    }
    if (s.instanceDict.count(instance)) {
        s.spawner->Recycle(info->name, instance);
        Log::WarningFormat("This effect pool instance is used multiple times: {0}", info->name);
        Stopped(info->id, nullptr);
        return;
    }
    s.Remember(instance, info->id, std::static_pointer_cast<EffectController>(shared_from_this()));
    comp->gameObject()->SetActive(false);
    info->transform = comp->transform();
    info->poolObject = dynamic_cast<IPoolObject*>(instance);
    // The interface pointer cannot tell whether its object still exists, so this reference is kept
    // beside it and checked before use.
    info->poolObjectRef = instance;
    requestList.push_back(info);
}

void EffectController::OnAssetLoaded(assets::AssetHandle* handle, const Request& info) {
    EffectControllerState& s = EffectShared();
    // An id missing from loadingList was stopped during the load.
    bool loading = std::find(loadingList.begin(), loadingList.end(), info->id) != loadingList.end();
    engine::Object* asset = handle ? handle->Asset() : nullptr;
    if (!asset || !loading || shutDown) {
        // Stopped while loading: the id is released (maybe in use again), so it is not stopped twice.
        if (loading && !shutDown) Stop(info->id);
        Log::Warning("Failed to load effect asset: " + info->name);
        return;
    }
    engine::ObjectRef assetRef(asset);
    std::weak_ptr<EffectController> self = std::static_pointer_cast<EffectController>(shared_from_this());
    // The asset is held by reference: if it is gone when the step runs, Create receives null and
    // ends the effect. The id stays in loadingList until then, so Stop can still find it.
    auto step = [self, info, assetRef] {
        std::shared_ptr<EffectController> c = self.lock();
        if (c && !c->shutDown) c->Create(info, assetRef.get());
    };
    if (s.enabledAsyncSpawn) s.asyncSpawnCallbackList.push_back({info->id, self, std::move(step)});
    else step();
}

// Makes a copy straight from the asset. The id leaves loadingList first and then either ends, when
// there is no clone, or moves on to requestList.
void EffectController::Create(const Request& info, engine::Object* asset) {
    std::erase(loadingList, info->id);
    GameObject* clone = asset ? UObjectHelper::GetGameObject(UObjectHelper::Clone(asset)) : nullptr;
    if (!clone) {
        Log::Warning("Failed to load effect asset: " + info->name);
        Stopped(info->id, nullptr);
        return;
    }
    auto* b = clone->GetComponent<EffectBehaviour>();
    if (!b) b = clone->AddComponent<EffectBehaviour>();
    // Set while the request is still waiting, so destroying the clone before its turn stops the
    // request through OnDestroy.
    b->Id = info->id;
    b->SetController(std::static_pointer_cast<EffectController>(shared_from_this()));
    info->transform = clone->transform();
    engine::Component* pc = PoolComponent(clone);
    info->poolObject = dynamic_cast<IPoolObject*>(pc);
    info->poolObjectRef = pc;
    requestList.push_back(info);
    clone->SetActive(false);
}

void EffectController::OnUpdate() {
    // Taken one at a time, so a handler that stops a later request still finds it waiting;
    // requests that come while placing wait for the next pass.
    for (size_t n = requestList.size(); n > 0 && !requestList.empty(); --n) {
        Request r = std::move(requestList.front());
        requestList.erase(requestList.begin());
        DoPlay(r);
    }
}

// Places one copy and starts it. Playback settings come first, then parent and pose, the effectMap
// entry and the variables; the copy is switched on after all of these, so it never shows with an
// old pose or old values.
void EffectController::DoPlay(const Request& info) {
    EffectControllerState& s = EffectShared();
    Transform* t = info->transform.get();
    if (!t) {
        // The instance went before its turn: nothing to place, the effect ends.
        RemovePendingVariable(info->id);
        Stopped(info->id, nullptr);
        return;
    }
    IPoolObject* poolObject = Live(info->poolObjectRef.get()) ? info->poolObject : nullptr;
    if (auto* playable = dynamic_cast<CoreFoundation::IPlayable*>(poolObject)) {
        playable->SetPlaybackSpeed(info->tscale);
        playable->SetPlayMask(info->playMask);
        auto* b = t->gameObject()->GetComponent<EffectBehaviour>();
        if (!b) b = t->gameObject()->AddComponent<EffectBehaviour>();
        b->Id = info->id;
        b->SetController(std::static_pointer_cast<EffectController>(shared_from_this()));
        // Only copies listed as handed out by the spawner are marked as pooled. A clone made by
        // Create is not, so OnDestroy does not ask the pool to discard it.
        if (s.instanceDict.count(info->poolObjectRef.get())) {
            b->poolName_ = info->name;
            b->pooled_ = info->poolObjectRef;
        }
        playable->SetCustomData(engine::Variant(static_cast<engine::Object*>(b)));
    }
    if (Transform* root = s.effectRoot.get()) SetLayerRecursive(t, root->gameObject()->layer());

    if (Transform* bind = info->bindNode.get()) {
        t->SetParent(bind, false);
        UObjectHelper::Normalize(t);
        t->set_localPosition(info->position);
        t->set_localRotation(info->rotation);
    } else if (info->ground) {
        t->SetParent(GetGroundParent(), false);
        // Without a body point the request already holds world values.
        if (info->point == BodyPoint::None) {
            t->set_position(info->position);
            t->set_rotation(info->rotation);
        } else {
            Transform* body = pendantController ? pendantController->GetBodyPointTransform(info->point) : nullptr;
            if (!body) {
                Log::Warning("Could not find body point transform: " + BodyPointName(info->point));
            } else {
                // The body point gives the starting pose and the request is added to it. A body at
                // (2, 1.5, 3) and an offset of (0, 0.5, 0) put the effect at (2, 2, 3) while the
                // ground nodes stand at the origin; a body yaw of 90 with a rotation of 30 gives
                // 120.
                t->set_position(body->position());
                t->set_rotation(body->rotation());
            }
            // Offsets along the world axes (the ground node is aligned with the world), the
            // rotation in the effect's own frame after the body point's.
            t->set_localPosition(t->localPosition() + info->position);
            t->set_localRotation(t->localRotation() * info->rotation);
        }
    } else {
        if (pendantController) pendantController->Mount(info->point, t, PendantTag);
        else Log::Warning("Could not find body point transform: " + BodyPointName(info->point));
        // Set after mounting, since these values are relative to the new parent.
        t->set_localPosition(info->position);
        t->set_localRotation(info->rotation);
    }
    t->set_localScale(info->scale);

    auto found = effectMap.find(info->id);
    if (found != effectMap.end()) {
        Log::ErrorFormat("effectMap.ContainsKey {0}", info->id);
    } else if (!spareEffects.empty()) {
        // Reuses an entry left by Stop, which saves an allocation. The key may be changed because
        // the entry is outside the map.
        auto nh = std::move(spareEffects.back());
        spareEffects.pop_back();
        nh.key() = info->id;
        found = effectMap.insert(std::move(nh)).position;
    } else {
        found = effectMap.try_emplace(info->id).first;
    }
    // The fields are all assigned again, as a reused entry still carries the id and name of an
    // earlier effect.
    EffectInfo& e = found->second;
    e.id = info->id;
    e.name = info->name;  // a reused entry keeps its text's room
    e.transform = t;
    e.poolObject = poolObject;
    e.poolObjectRef = info->poolObjectRef;
    e.namedDataBase = nullptr;

    CoreFoundation::INamedDatabase* db = NamedDatabaseOf(t->gameObject());
    if (db) {
        // An effect may declare a variable named owner to learn whom it plays on. Its type decides
        // what it gets: a GameObject variable the object's node, a plain Object or Transform
        // variable the transform. Other types are left alone.
        if (auto owner = db->GetVariable(std::string("owner"))) {
            const engine::TypeInfo* vt = owner->ValueType().type;
            if (vt && vt->IsSubclassOf(GameObject::StaticType()))
                owner->SetValue(engine::Variant(static_cast<engine::Object*>(gameObject.get())));
            else if (vt && (vt == &engine::Object::StaticType() || vt->IsSubclassOf(Transform::StaticType())))
                owner->SetValue(engine::Variant(static_cast<engine::Object*>(transform.get())));
        }
    }
    // Applied while the copy is still inactive, so its components start with the requested values.
    TryApplyPendingVariable(info->id, db);
    t->gameObject()->SetActive(true);
    if (poolObject) poolObject->OnUsed({});
    // Comes last because the handlers may move or stop the effect; nothing here uses the entry
    // afterwards.
    Played(info->id, t);
}

// Gives the object's own node under the shared ground root, made on first need and again if it was
// destroyed. Null once the object's node is gone. OnShutdown removes it.
Transform* EffectController::GetGroundParent() {
    GameObject* node = gameObject.get();
    if (!Live(node)) return nullptr;
    EffectControllerState& s = EffectShared();
    auto it = s.groundParentDict.find(node->GetInstanceID());
    if (it != s.groundParentDict.end() && Live(it->second.get())) return it->second.get();
    Transform* g = MakeRoot(s.groundRoot.get(), node->name().c_str());
    s.groundParentDict[node->GetInstanceID()] = g;
    return g;
}

// Lets a mounted effect play on where it is: it is dismounted and moved to the ground node with
// its world pose kept. It also stops following, even if it was on the ground already.
void EffectController::DetachBindNode(EffectBehaviour* info) {
    if (!Live(info)) return;
    auto it = effectMap.find(info->Id);
    Transform* t = info->transform();
    Transform* ground = GetGroundParent();
    if (t && t->parent() != ground) {
        if (t->parent() && pendantController) pendantController->Dismount(t);
        t->SetParent(ground, true);
    }
    (void)it;
    if (RemoveFollowEffect) RemoveFollowEffect(info->Id);
}

// Null until DoPlay has placed the effect, so a caller cannot reach a copy that is still loading
// or waiting.
Transform* EffectController::Get(int32_t effectId) const {
    auto it = effectMap.find(effectId);
    return it == effectMap.end() ? nullptr : it->second.transform.get();
}

// For an effect that is loading or waiting, true means that the value was stored, not that the
// variable exists. For a placed effect the value is applied at once and the result tells whether
// that worked.
bool EffectController::SetVariable(int32_t effectId, const std::string& name, const engine::Variant& val) {
    bool loading = std::find(loadingList.begin(), loadingList.end(), effectId) != loadingList.end();
    bool waiting = std::any_of(requestList.begin(), requestList.end(), [&](auto& r) { return r->id == effectId; });
    if (loading || waiting) {
        EffectShared().pendingVariableList.push_back({effectId, name, val});
        return true;
    }
    return ApplyVariable(GetVariable(effectId, name), val);
}

std::shared_ptr<CoreFoundation::NamedVariable> EffectController::GetVariable(int32_t effectId,
                                                                             const std::string& name) const {
    auto it = effectMap.find(effectId);
    if (it == effectMap.end() || !Live(it->second.transform.get())) return nullptr;
    CoreFoundation::INamedDatabase* db = it->second.namedDataBase;
    // Looked up on the copy's components, because DoPlay leaves the stored pointer null.
    if (!db) db = NamedDatabaseOf(it->second.transform->gameObject());
    return db ? db->GetVariable(name) : nullptr;
}

void EffectController::TryApplyPendingVariable(int32_t effectId, CoreFoundation::INamedDatabase* database) {
    auto& list = EffectShared().pendingVariableList;
    // Walks backwards, so erasing an entry does not shift those still to be visited. Entries are
    // removed even without a database, and none is left for a later effect with the same id.
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i].effectId != effectId) continue;
        auto entry = std::move(list[i]);
        list.erase(list.begin() + ptrdiff_t(i));
        if (database) ApplyVariable(database->GetVariable(entry.name), entry.val);
    }
}

// Must run when an effect ends before placement: ids are used again, and a value left behind would
// reach a stranger.
void EffectController::RemovePendingVariable(int32_t effectId) {
    auto& list = EffectShared().pendingVariableList;
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].effectId == effectId) list.erase(list.begin() + ptrdiff_t(i));
}

// Listeners run before the id is collected, so it cannot already mean a new effect while they
// handle the stop. The result is true so that Stop can return it directly.
bool EffectController::Stopped(int32_t effectId, Transform* t) {
    Stoped(effectId, t);
    EffectShared().uniqueId.Collect(effectId);
    return true;
}

// Gives a copy back to its pool, or destroys it when it has no pool object or the spawner refuses
// it. A copy under something other than the ground node is dismounted first. One already destroyed
// needs nothing.
void EffectController::Release(const std::string& name, Transform* t, IPoolObject* poolObject,
                               const engine::ObjectRef& poolRef) {
    if (!Live(t)) return;
    // The copy is no longer this effect: a destroy from now on stops nothing.
    if (auto* b = t->gameObject()->GetComponent<EffectBehaviour>()) b->controller_.reset();
    if (t->parent() && t->parent() != GetGroundParent() && pendantController) pendantController->Dismount(t);
    EffectControllerState& s = EffectShared();
    if (poolObject && Live(poolRef.get())) {
        if (!s.spawner || !s.spawner->Recycle(name, poolRef.get())) UObjectHelper::Destroy(t->gameObject());
    } else {
        UObjectHelper::Destroy(t->gameObject());
    }
}

// Ends an effect at whatever stage it has reached and reports it once through Stopped. Returns
// false for an id this controller does not know, which includes one already ended. The shared
// queues also hold other controllers' entries, so the owner is compared as well.
bool EffectController::Stop(int32_t effectId) {
    EffectControllerState& s = EffectShared();
    // Queued creation: the id is still loading, finished below.
    for (auto it = s.asyncSpawnCallbackList.begin(); it != s.asyncSpawnCallbackList.end(); ++it)
        if (it->eid == effectId && it->owner.lock().get() == this) {
            s.asyncSpawnCallbackList.erase(it);
            break;
        }
    // Waiting for placement.
    for (auto it = requestList.begin(); it != requestList.end(); ++it) {
        if ((*it)->id != effectId) continue;
        Request r = *it;
        requestList.erase(it);
        RemovePendingVariable(effectId);
        // Forgotten before Release, so the Recycled handler finds no owner and does not call Stop
        // again.
        if (r->poolObjectRef) s.Forget(r->poolObjectRef.get());
        Release(r->name, r->transform.get(), r->poolObject, r->poolObjectRef);
        return Stopped(effectId, r->transform.get());
    }
    // Spawn queued in the pool: no instance will be made.
    if (auto it = s.asyncSpawnHandles.find(effectId);
        it != s.asyncSpawnHandles.end() && it->second.owner.lock().get() == this) {
        if (s.spawner) s.spawner->RemoveSpawnAsync(it->second.handle);
        s.asyncSpawnHandles.erase(it);
        RemovePendingVariable(effectId);
        return Stopped(effectId, nullptr);
    }
    // Loading.
    if (auto it = std::find(loadingList.begin(), loadingList.end(), effectId); it != loadingList.end()) {
        loadingList.erase(it);
        RemovePendingVariable(effectId);
        return Stopped(effectId, nullptr);
    }
    // Placed.
    auto it = effectMap.find(effectId);
    if (it == effectMap.end()) return false;
    // Taken out of the map before Release. The Recycled handler calls Stop for the same id, and
    // that inner call must find nothing, or the effect would be reported twice.
    auto nh = effectMap.extract(it);
    EffectInfo& e = nh.mapped();
    Transform* t = e.transform.get();
    Release(e.name, t, e.poolObject, e.poolObjectRef);
    // The spare entry drops its references but keeps its name buffer for the next effect.
    e.transform = nullptr;
    e.poolObject = nullptr;
    e.poolObjectRef = {};
    spareEffects.push_back(std::move(nh));
    return Stopped(effectId, t);
}

// Ends placed effects; those loading or waiting are not touched. The ids are copied first, because
// Stop removes entries from the map being walked.
void EffectController::StopAll() {
    invalidIdList.clear();
    for (const auto& [id, e] : effectMap) invalidIdList.push_back(id);
    for (int32_t id : invalidIdList) Stop(id);
    invalidIdList.clear();
}

void EffectController::OnShutdown() {
    EffectControllerState& s = EffectShared();
    StopAll();
    // Every other state ends too, or a late load or spawn would hold a copy for ever.
    std::vector<int32_t> ids;
    for (auto& c : s.asyncSpawnCallbackList)
        if (c.owner.lock().get() == this) ids.push_back(c.eid);
    for (auto& [id, p] : s.asyncSpawnHandles)
        if (p.owner.lock().get() == this) ids.push_back(id);
    for (int32_t id : loadingList) ids.push_back(id);
    for (auto& r : requestList) ids.push_back(r->id);
    for (int32_t id : ids) Stop(id);
    // From here on, a copy that still arrives is sent back to the pool and a finished load is
    // dropped.
    shutDown = true;
    if (GameObject* node = gameObject.get(); Live(node)) {
        Transform* ground = GetGroundParent();
        // The entry goes along with the node, so the shared map does not keep growing as objects
        // come and go.
        s.groundParentDict.erase(node->GetInstanceID());
        if (ground) UObjectHelper::Destroy(ground->gameObject());
    }
}

}  // namespace vantor::avatar
