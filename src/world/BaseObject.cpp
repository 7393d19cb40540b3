/*
 * Runs a world object from its creation to its release: its scene node, its component slots, its
 * position and facing, and its script callbacks. Objects made by New sit in a shared map that owns
 * them, while AddObjectToNode gives them a node and AttachComponent fills their slots. Update then
 * drives the components until all of them report ready, fires the ready callbacks once, and from
 * then on just updates them; LateUpdate applies following. Position and facing exist twice, on the
 * node and as data, so an object without a node, or one that is incubating, still has a position.
 * Destroy shuts the components down and leaves the freeing to the node's behaviour when there is
 * one.
 */
#include "world/BaseObject.h"

#include <cmath>
#include <fmt/args.h>
#include <fmt/format.h>

#include "engine/core/RuntimeState.h"
#include "app/host/Lua.h"
#include "assets/AssetBatcher.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/Collider.h"
#include "engine/script/LuaException.h"
#include "framework/helpers/UObjectHelper.h"
#include "world/BaseObjectBehaviour.h"

namespace vantor::GameWorld {

using CoreFoundation::UObjectHelper;
using engine::Quaternion;
using engine::Vector3;

namespace {

struct BaseObjectState {
    // Keyed by the object's own address, so Destroy and FreeDestroyed need one lookup. An object
    // that isn't in the map belongs to someone else.
    std::unordered_map<BaseObject*, std::unique_ptr<BaseObject>> live;
    engine::Ref<engine::Transform> sceneParent;
    assets::AssetBatcher batcher;

    // Every world object goes while the scene, the loaders and Lua are there; the map is moved
    // out first, as a dying object may look itself up.
    void Clear() {
        auto all = std::move(live);
        // A moved-from map is valid but its content is unspecified; clearing it makes sure that
        // lookups made by dying objects find nothing.
        live.clear();
        all.clear();
        sceneParent = nullptr;
    }
};

engine::StateSlot<BaseObjectState> baseObjectState;

BaseObjectState& WorldObjectsS() { return baseObjectState.Get("BaseObject"); }

std::unordered_map<BaseObject*, std::unique_ptr<BaseObject>>& Live() { return WorldObjectsS().live; }
engine::Ref<engine::Transform>& SceneParent() { return WorldObjectsS().sceneParent; }

// Flattened to the ground plane; false when too short to give a facing.
bool Flatten(Vector3& v) {
    // Changes the caller's vector even when the answer is false. The limit is on the squared
    // length, so it stands for a length of 0.1: (0.05, 3, 0) flattens to 0.0025 and is refused.
    v.y = 0;
    return !(v == Vector3::zero()) && v.sqrMagnitude() >= 0.01f;
}
// Signed angle about the up axis between world forward and the node's forward; a node facing world
// forward gives 0.
float YawOf(const engine::Transform* t) {
    return Vector3::SignedAngle(Vector3::forward(), t->forward(), Vector3::up());
}
}  // namespace

VANTOR_STATE(kBaseObjectState, "BaseObject", baseObjectState);

// ---- components ----

BaseComponent::BaseComponent(BaseObject* owner) : serviceObject(owner) {}
BaseComponent::~BaseComponent() = default;
void BaseComponent::CheckOwner(BaseObject* owner) {
    // Create calls this before it builds the component, so a null owner fails before any
    // constructor runs.
    if (!owner) throw ArgumentError("a component needs the object it belongs to");
}
// Defined here because the header only forward-declares BaseObject. This hands over ownership and
// nothing more; a slot is filled by AttachComponent.
void BaseComponent::Adopt(BaseObject* owner, std::unique_ptr<BaseComponent> c) { owner->Adopt(std::move(c)); }

void BaseComponent::Bind(engine::ClassBuilder<BaseComponent>& b) {
    b.Method("ShutDown", &BaseComponent::ShutDown)
        .Method("Reset", &BaseComponent::Reset)
        .Method("Update", &BaseComponent::Update)
        .Method("SceneUpdate", &BaseComponent::SceneUpdate)
        .Method("PrepareReuse", &BaseComponent::PrepareReuse)
        .Method("OnReuse", &BaseComponent::OnReuse)
        .Property("ServiceObject", &BaseComponent::ServiceObject)
        .Property("IsReady", &BaseComponent::IsReady)
        .Property("ComType", &BaseComponent::ComType);
}
VANTOR_DEFINE_TYPE(BaseComponent, "GameWorld::BaseComponent")

// ---- life ----

BaseObject::BaseObject() = default;
BaseObject::~BaseObject() = default;

// The map owns the new object and the caller gets a borrowed pointer, valid until Destroy,
// FreeDestroyed or the clearing of the state erases the entry. The raw pointer is taken before the
// move because `o` is empty afterwards.
BaseObject* BaseObject::New() {
    auto o = std::make_unique<BaseObject>();
    BaseObject* p = o.get();
    Live().emplace(p, std::move(o));
    return p;
}

size_t BaseObject::LiveCount() { return Live().size(); }

assets::AssetBatcher& BaseObject::assetLoader() { return WorldObjectsS().batcher; }

engine::Transform* BaseObject::SceneParentNode() {
    auto& parent = SceneParent();
    // Made on first use, and again whenever the reference has become null, for instance after
    // Clear.
    if (!parent) {
        engine::Transform* t = UObjectHelper::MakeChild("Objects");
        UObjectHelper::Persist(t);
        parent = t;
    }
    return parent.get();
}

// ---- positions ----

Vector3 BaseObject::Position() const {
    // While incubating the node is parked at notUsedPos, so only the data position tells where the
    // object is.
    if (incubating || !transform) return DataPosition();
    Vector3 p = transform->position();
    // Callers see positions without the stand offset. With StandOffsetY 0.5, setting y = 2 puts
    // the node at 2.5 and this returns 2 again.
    p.y -= StandOffsetY;
    return p;
}

void BaseObject::SetPosition(Vector3 v) {
    // An incubating object keeps its node parked and records the data only; SetIncubate(false)
    // brings the node to the recorded place later.
    if (!incubating && transform) transform->set_position({v.x, v.y + StandOffsetY, v.z});
    SetDataPosition(v);
}

Vector3 BaseObject::DataPosition() const { return {dataPosition.x, dataPosition.y - StandOffsetY, dataPosition.z}; }

void BaseObject::SetDataPosition(Vector3 p) {
    // The chain root moves before its followers; chains have no cycles (SetPosSyncTo refuses them).
    if (BaseObject* root = posSyncTo.get()) root->SetDataPosition(p);
    // Counts calls, not real moves: writing the same position again also raises it.
    ++DataPosChangeSequenceNo;
    // Must be read before the write below. Both positions given to the callback are free of the
    // stand offset.
    Vector3 old = DataPosition();
    dataPosition = {p.x, p.y + StandOffsetY, p.z};
    if (PosChangeFunc) {
        // Calls a copy, since the callback may replace PosChangeFunc or destroy the object, which
        // would clear the function while it runs.
        auto f = PosChangeFunc;
        f(this, old, p);
    }
}

Vector3 BaseObject::Direction() const { return transform ? transform->forward() : Vector3::forward(); }

// Turns the node only and leaves dataDirection as it was. A direction that is nearly vertical or
// too short is ignored.
void BaseObject::SetDirection(Vector3 v) {
    if (!Flatten(v) || !transform) return;
    transform->set_rotation(Quaternion::LookRotation(v));
}

// Stores the facing as data without turning a node, and passes the flattened vector on to the sync
// root. SetAngle builds on this.
void BaseObject::SetDataDirection(Vector3 v) {
    if (!Flatten(v)) return;
    dataDirection = v;
    if (BaseObject* root = posSyncTo.get()) root->SetDataDirection(v);
}

float BaseObject::Angle() const { return transform ? YawOf(transform.get()) : 0.0f; }

void BaseObject::SetAngle(float degrees) {
    // Turns world forward by the angle about the up axis, so 0 means world forward. The sync root
    // receives the facing as data, but only this object's node is rotated below.
    SetDataDirection(Quaternion::AngleAxis(degrees, Vector3::up()) * Vector3::forward());
    if (transform && Flatten(dataDirection)) transform->set_rotation(Quaternion::LookRotation(dataDirection));
}

// Stores the end of the chain rather than `obj` itself: if B syncs to C, then A.SetPosSyncTo(B)
// links A to C. A null `obj` clears the link and returns true. A refused call leaves the old link
// in place.
bool BaseObject::SetPosSyncTo(BaseObject* obj) {
    BaseObject* root = obj;
    while (root && root->posSyncTo) {
        if (root == this) break;
        root = root->posSyncTo.get();
    }
    // True when `obj` is this object or its chain leads here. Accepting it would make
    // SetDataPosition and SetDataDirection recurse without end.
    if (root == this) {
        CoreFoundation::Log::Error("PosSyncTo: the sync chain of " + obj->ToString() + " reaches " + ToString() +
                                   " itself; refused");
        return false;
    }
    posSyncTo = root;
    return true;
}

void BaseObject::SetFollowObject(BaseObject* target) {
    // Setting the same target again keeps the offsets taken the first time.
    if (followObject.get() == target) return;
    if (target) {
        // The offsets are fixed at this moment and LateUpdate adds them to the target's values: at
        // x = 5 with the target at 3 the offset is 2, so a target at 10 puts this object at 12.
        // The offset stays in world axes and does not swing round when the target turns.
        followOffsetPosition = Position() - target->Position();
        followOffsetRotation = Angle() - target->Angle();
    }
    followObject = target;
    // An object follows either another object or a node; choosing one drops the other, because
    // both share the same two offsets.
    followTransform = nullptr;
}

void BaseObject::SetFollowTransform(engine::Transform* node) {
    if (followTransform.get() == node) return;
    if (node) {
        followOffsetPosition = Position() - node->position();
        followOffsetRotation = Angle() - YawOf(node);
    }
    followTransform = node;
    followObject = nullptr;
}

// ---- node and flags ----

int32_t BaseObject::InstanceID() const { return transform ? transform->gameObject()->GetInstanceID() : 0; }

engine::GameObject* BaseObject::Graph() const { return transform ? transform->gameObject() : nullptr; }

void BaseObject::SetIsBlongToLocalPlayer(bool v) {
    if (v == isBlongToLocalPlayer) return;
    isBlongToLocalPlayer = v;
    // Has no effect before the object is ready, which is why Update switches picking off again at
    // that moment.
    EnablePick(!v);
}

void BaseObject::SetActive(bool v) {
    // Remembered even without a node, so the flag can differ from what a node created later shows.
    isActive = v;
    if (transform) transform->gameObject()->SetActive(v);
}

int BaseObject::LayerMask() const { return transform ? transform->gameObject()->layer() : 0; }

void BaseObject::SetLayerMask(int layer) {
    if (transform) transform->gameObject()->set_layer(layer);
}

IAnimationBase* BaseObject::animation() {
    // Caches the cross-cast. An empty slot leaves the cache null, so the lookup is repeated on the
    // next call; AttachComponent drops the cache when the slot changes.
    if (!animationRef) animationRef = dynamic_cast<IAnimationBase*>(components[size_t(ComponentType::ANIMATION)]);
    return animationRef;
}

void BaseObject::EnablePick(bool isEnable) {
    if (!isObjectReady || !transform) return;
    if (auto* c = transform->gameObject()->GetComponent<engine::Collider>()) c->enabled = isEnable;
}

// ---- placing and slots ----

void BaseObject::Initialize(int64_t, int layer, const std::string& typeName, const std::string& objectName,
                            const LuaTablePtr& table, const engine::CallablePtr& func) {
    // The id passed as first argument is not used here.
    AddObjectToNode(typeName, objectName, layer, table, func);
}

void BaseObject::AddObjectToNode(const std::string& typeName, const std::string& objectName, int layer,
                                 const LuaTablePtr& table, const engine::CallablePtr& func) {
    engine::Transform* objects = SceneParentNode();
    engine::Transform* typeNode = nullptr;
    // Objects are grouped under one node per type name; the first object of a type creates it and
    // later ones find it by name.
    for (engine::Transform* c : objects->children())
        if (c->gameObject()->name() == typeName) {
            typeNode = c;
            break;
        }
    if (!typeNode) {
        typeNode = engine::GameObject::Create(typeName)->transform();
        UObjectHelper::AttachChild(objects, typeNode);
        UObjectHelper::Normalize(typeNode);
    }
    // A second call on the same object keeps its node and behaviour and only renames the node
    // before it is placed again.
    if (transform) {
        transform->gameObject()->set_name(objectName);
    } else {
        engine::GameObject* node = engine::GameObject::Create(objectName);
        node->transform()->set_position(notUsedPos());
        auto* b = node->AddComponent<BaseObjectBehaviour>();
        b->SetBaseObject(this);
        // Kept so that Destroy can tell the behaviour to free this object once the node is gone.
        behaviour = b;
        transform = node->transform();
    }
    // The type node is shared, so the latest call decides its layer.
    typeNode->gameObject()->set_layer(layer);
    UObjectHelper::AttachChild(typeNode, transform.get());
    UObjectHelper::Normalize(transform.get());
    engine::GameObject* go = transform->gameObject();
    // The node is left hidden whatever it was before; SetActive(true) has to show it.
    if (go->activeSelf()) go->SetActive(false);
    go->set_layer(layer);
    // Runs last, so the callback finds the node named, attached, layered and inactive.
    if (IsValidCallback(func)) ExecuteLuaCallBack(table, func);
}

void BaseObject::AttachComponent(BaseComponent* component) {
    if (!component) return;
    int slot = int(component->ComType());
    if (slot < 0 || slot >= componentsLength) {
        CoreFoundation::Log::Error("AttachComponent: a component of slot " + std::to_string(slot) + " has no slot");
        return;
    }
    // Counts filled slots, so replacing a component does not raise it. The replaced one is not
    // freed here.
    if (!components[size_t(slot)]) ++componentCount;
    components[size_t(slot)] = component;
    // The cached pointer would otherwise go on naming the replaced component.
    if (slot == int(ComponentType::ANIMATION)) animationRef = nullptr;
}

BaseComponent* BaseObject::GetComponent(ComponentType type) const {
    int slot = int(type);
    return slot >= 0 && slot < componentsLength ? components[size_t(slot)] : nullptr;
}

// Update waits for a valid function here before it declares the object ready, so without one the
// object stays unready even when all its components are done. Registering after that moment does
// not trigger a call.
void BaseObject::RegisterReadyCallBack(const LuaTablePtr& table, const engine::CallablePtr& func) {
    readyCBTable = table;
    readyCBFunction = func;
}

void BaseObject::BeginQueueLoad() { assetLoader().Begin(); }

// ---- per frame ----

void BaseObject::Update() {
    if (RemoveFlag) return;
    // The reference becomes null when the object dies, so it is tested after each call that may
    // run foreign code and before members are touched again.
    engine::Ref<BaseObject> self(this);  // a callback may destroy the object
    if (isObjectReady) {
        for (int i = 0; i < componentsLength && self; ++i)
            if (BaseComponent* c = components[size_t(i)]) c->Update();
        if (self && aoiAreaDirty) {
            // Cleared before the handler runs, so a change the handler itself marks is kept for
            // the next frame.
            aoiAreaDirty = false;
            if (AoiAreaHandler) AoiAreaHandler(this);
        }
        return;
    }
    // An object without components does not become ready.
    if (componentCount == 0) return;
    // Assume ready until a component says otherwise. The loop doesn't stop at the first unready
    // one, so the others keep loading in the same frame.
    tempReady = true;
    for (int i = 0; i < componentsLength; ++i) {
        BaseComponent* c = components[size_t(i)];
        if (!c) continue;
        c->Update();
        // Has to come before IsReady: the components belong to the object and are gone with it.
        if (!self) return;
        if (!c->IsReady()) tempReady = false;
    }
    if (!tempReady || !IsValidCallback(readyCBFunction)) return;
    // Set before the callbacks so that they see a ready object, and before EnablePick, which does
    // nothing until then.
    isObjectReady = true;
    if (isBlongToLocalPlayer) EnablePick(false);
    if (readyFunc) {
        // A copy again, because Destroy clears readyFunc and may be called from inside it.
        auto f = readyFunc;
        f(this);
        if (!self) return;
    }
    ExecuteLuaCallBack(readyCBTable, readyCBFunction);
}

void BaseObject::LateUpdate() {
    if (RemoveFlag || !isObjectReady) return;
    // A target that no longer exists reads as null, and the object then stays where it is.
    // SetPosition and SetAngle also write the data side, so a sync root moves along.
    if (BaseObject* target = followObject.get()) {
        SetPosition(followOffsetPosition + target->Position());
        SetAngle(followOffsetRotation + target->Angle());
    } else if (engine::Transform* node = followTransform.get()) {
        SetPosition(followOffsetPosition + node->position());
        SetAngle(followOffsetRotation + YawOf(node));
    }
}

void BaseObject::PrepareReuse() {
    for (BaseComponent* c : components)
        if (c) c->PrepareReuse();
}

// Returns the object to a neutral, hidden state for another use. The slots, the ready flag and the
// registered ready callback stay, so a ready object goes straight on with the ready branch of
// Update.
void BaseObject::Reset() {
    followTransform = nullptr;
    followObject = nullptr;
    posSyncTo = nullptr;
    readyFunc = nullptr;
    PosChangeFunc = nullptr;
    LimitedShowStatus = LimitUpdateSeqNo = DataPosChangeSequenceNo = 0;
    RemoveFlag = NeedHandleArea = IsObjectScriptReady = ShowDebugLog = incubating = false;
    // Picking was off for the local player's object and must come back before the object serves
    // someone else.
    if (isBlongToLocalPlayer) {
        isBlongToLocalPlayer = false;
        EnablePick(true);
    }
    // Moves the node directly, so the data position stays and no position callback fires.
    if (transform) transform->set_position(notUsedPos());
    for (BaseComponent* c : components)
        if (c) c->Reset();
    SetActive(false);
}

// Cuts links and callbacks first, so that nothing run during the component shutdown reaches them,
// and frees the object last.
void BaseObject::Destroy() {
    followObject = nullptr;
    readyFunc = nullptr;
    PosChangeFunc = nullptr;
    TypeNameInPool.clear();
    followTransform = nullptr;
    posSyncTo = nullptr;
    isObjectReady = isBlongToLocalPlayer = false;
    DataPosChangeSequenceNo = 0;
    for (auto& slot : components) {
        BaseComponent* c = slot;
        // Emptied before ShutDown, so code running there that asks for this slot gets null instead
        // of a component that is closing.
        slot = nullptr;
        if (c) c->ShutDown();
    }
    animationRef = nullptr;
    // Graph() reads `transform`, so the node has to be fetched before the next line clears it.
    engine::GameObject* node = Graph();
    transform = nullptr;
    auto it = Live().find(this);
    if (it == Live().end()) return;  // not made by New: its owner frees it
    if (node) {
        // The node goes at the end of the frame; its behaviour calls the script table's
        // "OnObjectDestroy" first, so the object is freed only after that.
        if (auto* b = behaviour.get()) b->freeWhenDestroyed = true;
        UObjectHelper::Destroy(node);
        // The behaviour will call for the release when the node dies. Without a node or a
        // behaviour nobody else would do it, so the object is freed at once below.
        if (behaviour) return;
    }
    Live().erase(it);  // frees this object: nothing may follow
}

// Uses `obj` only as a key and does not dereference it, so a pointer that has already left the map
// is simply ignored.
void BaseObject::FreeDestroyed(BaseObject* obj) {
    BaseObjectState* st = baseObjectState.TryGet();  // none: the world went before the scene
    if (!st) return;
    auto it = st->live.find(obj);
    if (it != st->live.end()) st->live.erase(it);
}

void BaseObject::SetIncubate(bool value) {
    // Set first, because SetPosition leaves the node alone while the flag is on and would not
    // bring it back below.
    incubating = value;
    if (value) {
        if (transform) transform->set_position(notUsedPos());
        // Writes the position it already has. The value stays the same, but the sequence number
        // rises, PosChangeFunc fires and the sync root is moved to this place.
        SetDataPosition(DataPosition());
    } else if (transform) {
        SetPosition(DataPosition());
    }
}

void BaseObject::OnSkinChanged() {
    // The cast gives null for an empty slot or a component without this interface, and the step is
    // then skipped.
    if (auto* p = dynamic_cast<IPendantComponent*>(components[size_t(ComponentType::PENDANT)])) p->OnSkinTouched();
    if (IAnimationBase* a = animation()) a->OnSkinChanged();
}

engine::Transform* BaseObject::GetMountPoint(int point) {
    // A pendant component answers alone, even with null. The search by name is only for objects
    // without one.
    if (auto* p = dynamic_cast<IPendantComponent*>(components[size_t(ComponentType::PENDANT)]))
        return p->GetBodyPointTransform(point);
    if (!transform) return nullptr;
    // The names are tried in the order given and the first node found wins.
    for (const std::string& name : WorldPeers::Current().avatar->MountPointNames(point))
        if (engine::Transform* t = UObjectHelper::FindInChildren(transform.get(), name)) return t;
    return nullptr;
}

// One decimal digit per slot, slot 0 being the lowest: 0 is empty, 1 attached, 2 ready. Slot 0
// ready, slot 1 empty and slot 2 still loading give 102.
int32_t BaseObject::GetComponentsStatuses() const {
    int32_t sum = 0, digit = 1;
    for (BaseComponent* c : components) {
        if (c) sum += digit * (c->IsReady() ? 2 : 1);
        digit *= 10;
    }
    return sum;
}

void BaseObject::LogAt(int level, const char* tag, const std::string& format,
                       const std::vector<std::string>& args) const {
    // The switch silences all three levels, errors included.
    if (!ShowDebugLog) return;
    // The prefix becomes part of the format string: guid 42, format "hp {}" and argument "7" log
    // "[Info]42,hp 7".
    std::string f = std::string(tag) + std::to_string(ObjectGuid) + "," + format;
    fmt::dynamic_format_arg_store<fmt::format_context> store;
    for (const std::string& a : args) store.push_back(a);
    std::string text;
    try {
        text = fmt::vformat(f, store);
    } catch (const fmt::format_error&) {
        // A format that doesn't fit its arguments, such as two placeholders for one value, is
        // logged unformatted instead of throwing at the caller.
        text = f;
    }
    using CoreFoundation::Log;
    if (level == Log::kInfo) Log::Info(text);
    else if (level == Log::kWarnning) Log::Warning(text);
    else Log::Error(text);
}
void BaseObject::Log(const std::string& format, const std::vector<std::string>& args) const {
    LogAt(CoreFoundation::Log::kInfo, "[Info]", format, args);
}
void BaseObject::LogWarning(const std::string& format, const std::vector<std::string>& args) const {
    LogAt(CoreFoundation::Log::kWarnning, "[Warning]", format, args);
}
void BaseObject::LogError(const std::string& format, const std::vector<std::string>& args) const {
    LogAt(CoreFoundation::Log::kError, "[Error]", format, args);
}

void BaseObject::CallLuaFuncNoRet(const std::string& name) {
    // Does nothing once Lua or the script table has gone, which can happen while the scene is
    // being torn down.
    if (!app::Lua::lua() || app::Lua::lua()->disposed() || !luaCallTable || !luaCallTable->IsAlive()) return;
    try {
        engine::LuaFunctionPtr f = luaCallTable->GetLuaFunction(name);
        if (!f) return;
        // The table is passed as the only argument, so the function receives it as self.
        // Exceptions end in the log below and do not reach the caller.
        app::Lua::CallNoRet(f, {engine::VariantTraits<LuaTablePtr>::To(luaCallTable)});
    } catch (const std::exception& e) {
        CoreFoundation::Log::Error(name + ": " + e.what());
    }
}

std::string BaseObject::ToString() const {
    engine::GameObject* go = Graph();
    // Without a node this gives " | 0".
    return (go ? go->name() : std::string()) + " | " + std::to_string(InstanceID());
}

void BaseObject::Bind(engine::ClassBuilder<BaseObject>& b) {
    using engine::PropNone;
    // Fields are bound directly, so writing one runs no setter. The PosSyncTo setter drops the
    // bool result, so a refused link shows only in the log. Each log function is bound twice
    // because a default argument is not part of a member function's type.
    b.Field("readyFunc", &BaseObject::readyFunc, PropNone)
        .Field("AoiAreaHandler", &BaseObject::AoiAreaHandler, PropNone)
        .Field("IsObjectScriptReady", &BaseObject::IsObjectScriptReady, PropNone)
        .Field("RemoveFlag", &BaseObject::RemoveFlag, PropNone)
        .Field("NeedHandleArea", &BaseObject::NeedHandleArea, PropNone)
        .Field("LimitedShowStatus", &BaseObject::LimitedShowStatus, PropNone)
        .Field("LimitUpdateSeqNo", &BaseObject::LimitUpdateSeqNo, PropNone)
        .Field("HasGameID", &BaseObject::HasGameID, PropNone)
        .Field("ShowDebugLog", &BaseObject::ShowDebugLog, PropNone)
        .Field("TypeNameInPool", &BaseObject::TypeNameInPool, PropNone)
        .Field("StandOffsetY", &BaseObject::StandOffsetY, PropNone)
        .Field("PosChangeFunc", &BaseObject::PosChangeFunc, PropNone)
        .Field("DataPosChangeSequenceNo", &BaseObject::DataPosChangeSequenceNo, PropNone)
        .Field("ObjectGuid", &BaseObject::ObjectGuid, PropNone)
        .Property("Position", &BaseObject::Position, &BaseObject::SetPosition)
        .Property("DataPosition", &BaseObject::DataPosition, &BaseObject::SetDataPosition)
        .Property("Direction", &BaseObject::Direction, &BaseObject::SetDirection)
        .Property("DataDirection", &BaseObject::DataDirection, &BaseObject::SetDataDirection)
        .Property("Angle", &BaseObject::Angle, &BaseObject::SetAngle)
        .Property("PosSyncTo", &BaseObject::PosSyncTo, [](BaseObject& o, BaseObject* t) { o.SetPosSyncTo(t); })
        .Property("FollowObject", &BaseObject::FollowObject, &BaseObject::SetFollowObject)
        .Property("FollowTransform", &BaseObject::FollowTransform, &BaseObject::SetFollowTransform)
        .Property("InstanceID", &BaseObject::InstanceID)
        .Property("IsObjectReady", &BaseObject::IsObjectReady)
        .Property("IsBlongToLocalPlayer", &BaseObject::IsBlongToLocalPlayer, &BaseObject::SetIsBlongToLocalPlayer)
        .Property("Active", &BaseObject::Active, &BaseObject::SetActive)
        .Property("Graph", &BaseObject::Graph)
        .Property("Transform", &BaseObject::GetTransform)
        .Property("RenderInstancing", &BaseObject::RenderInstancing, &BaseObject::SetRenderInstancing)
        .Property("CanMountPendant", &BaseObject::CanMountPendant, &BaseObject::SetCanMountPendant)
        .Property("LayerMask", &BaseObject::LayerMask, &BaseObject::SetLayerMask)
        .Method("Initialize", &BaseObject::Initialize)
        .Method("AddObjectToNode", &BaseObject::AddObjectToNode)
        .Method("AttachComponent", &BaseObject::AttachComponent)
        .Method("GetComponent", &BaseObject::GetComponent)
        .Method("RegisterReadyCallBack", &BaseObject::RegisterReadyCallBack)
        .Method("BeginQueueLoad", &BaseObject::BeginQueueLoad)
        .Method("Update", &BaseObject::Update)
        .Method("LateUpdate", &BaseObject::LateUpdate)
        .Method("PrepareReuse", &BaseObject::PrepareReuse)
        .Method("Reset", &BaseObject::Reset)
        .Method("Destroy", &BaseObject::Destroy)
        .Method("EnablePick", &BaseObject::EnablePick)
        .Method("SetIncubate", &BaseObject::SetIncubate)
        .Method("GetIncubate", &BaseObject::GetIncubate)
        .Method("OnSkinChanged", &BaseObject::OnSkinChanged)
        .Method("GetMountPoint", &BaseObject::GetMountPoint)
        .Method("GetComponentsStatuses", &BaseObject::GetComponentsStatuses)
        .Method("Debug_IsValid", &BaseObject::Debug_IsValid)
        .Method("Log", [](BaseObject& o, const std::string& f) { o.Log(f); })
        .Method("Log", [](BaseObject& o, const std::string& f, const std::vector<std::string>& a) { o.Log(f, a); })
        .Method("LogWarning", [](BaseObject& o, const std::string& f) { o.LogWarning(f); })
        .Method("LogWarning",
                [](BaseObject& o, const std::string& f, const std::vector<std::string>& a) { o.LogWarning(f, a); })
        .Method("LogError", [](BaseObject& o, const std::string& f) { o.LogError(f); })
        .Method("LogError",
                [](BaseObject& o, const std::string& f, const std::vector<std::string>& a) { o.LogError(f, a); })
        .Method("SetLuaCallTable", &BaseObject::SetLuaCallTable)
        .Method("OnObjectStart", &BaseObject::OnObjectStart)
        .Method("OnObjectEnable", &BaseObject::OnObjectEnable)
        .Method("OnObjectDisable", &BaseObject::OnObjectDisable)
        .Method("OnObjectDestroy", &BaseObject::OnObjectDestroy)
        .Method("ToString", &BaseObject::ToString);
}
VANTOR_DEFINE_TYPE(BaseObject, "GameWorld::BaseObject")

}  // namespace vantor::GameWorld
