/*
 * Hangs models and nodes on a world object's body points, with one record per pendant listed under
 * its point. A record made from a path passes through LoadPendant and OnLoaded before MountPendant
 * places it, while one made from a node goes to MountPendant directly. OnSkinTouched hangs the
 * listed records again on a changed model, and Update sets readiness once none is still waiting.
 * Taking off unlists records first, then gives a world object's node back to its former parent or
 * frees a pooled clone. Handlers run in the middle of this and may call back in, so walks that
 * reach them use copies.
 */
#include "avatar/pendant/PendantComponent.h"

#include <algorithm>
#include <utility>

#include "avatar/pendant/PendantController.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/core/Variant.h"
#include "engine/scene/Component.h"
#include "framework/helpers/UObjectHelper.h"
#include "framework/log/Log.h"
#include "variables/INamedDatabase.h"
#include "variables/NamedVariable.h"
#include "world/BaseObject.h"
#include "world/PooledAssets.h"

namespace vantor::avatar {

using CoreFoundation::Log;
using CoreFoundation::UObjectHelper;
using GameWorld::PooledAssets;

namespace {

struct PendantComponentState {
    PendantComponent::Callback mounted;
    PendantComponent::Callback dismounted;
};

engine::StateSlot<PendantComponentState> pendantComponentState;
PendantComponentState& Hooks() { return pendantComponentState.Get("PendantComponent"); }

// A script's tag: nil reads as empty (take off every pendant of the point).
std::string TagOf(const engine::Variant& v) {
    if (v.IsNil()) return {};
    // A number or a table is refused here instead of being turned into text, since it would then
    // match no pendant's tag.
    if (v.kind() != engine::VariantKind::String) throw ArgumentError("PendantComponent: a tag is a string");
    return v.AsString();
}

}  // namespace

VANTOR_STATE(kPendantComponentState, "PendantComponent", pendantComponentState);

// Starts at Default, which makes DoMount take the loading path. autoFree is true, so the clone
// goes back to the pool when it is taken off.
PendantData::PendantData(BodyPoint point, std::string path, std::string tag, engine::Vector3 offset, float scale)
    : status(PendantStatus::Default), autoFree(true), scale(scale), offset(offset), bodyPoint(point),
      path(std::move(path)), tag(std::move(tag)) {}

// Starts at Loaded because the node is already there. Scale and offset keep the defaults of the
// struct, so a node handed over is hung at local scale 1 whatever scale it had before.
PendantData::PendantData(BodyPoint point, engine::GameObject* node, std::string tag, bool autoFree)
    : status(PendantStatus::Loaded), autoFree(autoFree), bodyPoint(point), tag(std::move(tag)), pendantNode(node) {}

PendantComponent::PendantComponent(GameWorld::BaseObject* obj) : BaseComponent(obj) {
    type = GameWorld::ComponentType::PENDANT;
    DoInit();
}

PendantComponent::~PendantComponent() = default;

// Throws for a null object as well as for one that yields no controller, so construction fails
// early instead of leaving a component that can hang nothing.
void PendantComponent::DoInit() {
    pendantController = serviceObject ? serviceObject->AttchController<PendantController>() : nullptr;
    if (!pendantController) throw ArgumentError("PendantComponent: the object has no node");
}

engine::Transform* PendantComponent::GetMountPoint(BodyPoint point) {
    return pendantController ? pendantController->GetBodyPointTransform(point) : nullptr;
}

// Any int may be passed: the controller answers null for values outside 0 to 21, so the cast needs
// no check of its own.
engine::Transform* PendantComponent::GetBodyPointTransform(int point) { return GetMountPoint(BodyPoint(point)); }

// The result is never null. When the point has no node, position and scale stay as they were
// constructed, so a caller that must tell the cases apart asks GetMountPoint.
std::shared_ptr<MountPointTransform> PendantComponent::GetMountPointTransform(BodyPoint point) {
    auto r = std::make_shared<MountPointTransform>();
    if (engine::Transform* t = GetMountPoint(point)) {
        r->position = t->position();
        r->scale = t->lossyScale();
    }
    return r;
}

void PendantComponent::AddDefaultPendant(BodyPoint point, const std::string& path, const std::string& tag,
                                         engine::Vector3 offset, float scale) {
    // Defaults count only until the component is ready; after that the call changes nothing, not
    // even the pendants already on the point.
    if (isReady) return;
    ChangePendant(point, path, true, tag, offset, scale);
}

// With dismount set, the pendants of the same tag make way first, and an empty tag clears the
// whole point. Without it the new pendant hangs beside the old ones. An empty path leaves a record
// with no node, which counts as mounted.
void PendantComponent::ChangePendant(BodyPoint point, const std::string& path, bool dismount, const std::string& tag,
                                     engine::Vector3 offset, float scale) {
    if (dismount) Dismount(point, tag);
    DoMount(std::make_shared<PendantData>(point, path, tag, offset, scale));
}

void PendantComponent::ChangeObjectPendant(BodyPoint point, engine::GameObject* obj, const std::string& tag,
                                           bool dismount, bool autoFree) {
    if (dismount) Dismount(point, tag);
    // Checked after the dismount on purpose of order: a null obj with dismount set simply clears
    // the point.
    if (!obj) return;
    DoMount(std::make_shared<PendantData>(point, obj, tag, autoFree));
}

void PendantComponent::ChangeBaseObjectPendant(BodyPoint point, GameWorld::BaseObject* obj, const std::string& tag,
                                               bool dismount, bool autoFree) {
    // Runs before the new record exists. If the same node already hangs here, it returns to its
    // former parent first, and MountPendant then notes that parent again rather than a bone.
    if (dismount) Dismount(point, tag);
    engine::GameObject* node = obj ? obj->Graph() : nullptr;
    if (!node) return;
    // Another world object's node belongs to the object registry: it goes back to its parent
    // when taken off, never into the asset pool.
    auto data = std::make_shared<PendantData>(point, node, tag, autoFree);
    data->isBaseObjMount = true;
    DoMount(data);
}

void PendantComponent::DoMount(const Record& data) {
    // Listed before it is loaded or mounted, so a Mounted handler that takes this pendant off
    // already finds it.
    cachePendants[data->bodyPoint].push_back(data);
    if (data->status == PendantStatus::Default) LoadPendant(data);
    else MountPendant(data, data->status == PendantStatus::Loaded);
}

void PendantComponent::LoadPendant(const Record& data) {
    // Set before the load starts. If the callback ran at once, setting it afterwards would
    // overwrite the Mounted that OnLoaded leaves. It also keeps OnSkinTouched from starting a
    // second load while the first is under way.
    data->status = PendantStatus::Loaded;
    if (!data->PendantNode()) {
        if (data->path.empty()) {
            data->status = PendantStatus::Mounted;  // nothing to mount
            return;
        }
        // The callback keeps the record alive through its shared pointer but holds the component
        // only weakly, so a slow load does not prolong the component's life.
        engine::Ref<PendantComponent> self(this);
        PooledAssets::Load(data->path, true, [self, data](engine::GameObject* obj) {
            if (PendantComponent* c = self.get()) {
                c->OnLoaded(data, obj);
                return;
            }
            // The component went with its object: the clone still goes back to the pool.
            if (obj && data->status != PendantStatus::Dismounted) Log::Error("serviceObject is null " + data->path);
            if (obj) PooledAssets::Free(obj);
        });
        return;
    }
    if (serviceObject && serviceObject->CanMountPendant()) MountPendant(data, true);
}

void PendantComponent::OnLoaded(const Record& data, engine::GameObject* obj) {
    if (!obj) {
        data->status = PendantStatus::Mounted;  // given up: readiness is not held back
        return;
    }
    // The pendant was taken off while its model was loading. TakeOff found no node to free then,
    // so the clone is returned here.
    if (data->status == PendantStatus::Dismounted) {
        if (data->autoFree) PooledAssets::Free(obj);
        return;
    }
    if (!serviceObject) {
        // Shut down meanwhile: nobody will mount or free it, so it goes back to its pool.
        Log::Error("serviceObject is null " + data->path);
        PooledAssets::Free(obj);
        return;
    }
    data->SetPendantNode(obj);
    // If the object can't take pendants yet, the record stays Loaded with its node set. That holds
    // back Update until OnSkinTouched hangs it.
    if (serviceObject->CanMountPendant()) MountPendant(data, true);
}

// Places a node under its body point and reports it. Called for the first mounting and again by
// OnSkinTouched, so Mounted handlers run at each re-mount too. A record whose load is still
// running has no node and is left untouched.
void PendantComponent::MountPendant(const Record& data, bool needNormalize) {
    engine::GameObject* node = data->PendantNode();
    if (!node) return;
    // Set before the body point is looked up, so a point the model lacks does not hold back
    // readiness. The record stays listed, and OnSkinTouched tries the point again.
    data->status = PendantStatus::Mounted;
    engine::Transform* body = GetMountPoint(data->bodyPoint);
    if (!body) return;
    if (!node->activeSelf()) node->SetActive(true);
    if (!body->gameObject()->activeSelf()) body->gameObject()->SetActive(true);
    engine::Transform* t = node->transform();
    if (data->isBaseObjMount) {
        const int32_t id = node->GetInstanceID();
        auto known = std::find_if(baseObjectPendantList.begin(), baseObjectPendantList.end(),
                                  [id](const BaseObjectPendantData& b) { return b.instanceId == id; });
        // Only the first mounting sees the node's own parent; a re-mount starts from a bone.
        if (known == baseObjectPendantList.end()) {
            BaseObjectPendantData b;
            b.Point = data->bodyPoint;
            b.instanceId = id;
            // Read before the scale is overwritten below. A node at local scale 2 hangs at the
            // record's scale of 1, and GiveBack later sets it to (2, 2, 2); x stands for all three
            // axes.
            b.scale = t->localScale().x;
            b.SetOldParent(t->parent());
            baseObjectPendantList.push_back(b);
        }
    }
    t->SetParent(body, false);
    if (needNormalize) UObjectHelper::Normalize(t);
    // These three follow Normalize so that the record's own values are the ones that last. With
    // scale 2 the node gets (2, 2, 2). They are applied on a re-mount as well, which undoes
    // changes made to the node's local placement meanwhile.
    t->set_localPosition(data->offset);
    t->set_localScale(engine::Vector3(data->scale, data->scale, data->scale));
    t->set_localRotation(engine::Quaternion::identity());
    Raise(Hooks().mounted, data->bodyPoint, t);
    // The handler may have shut the component down or destroyed the node, so both are looked at
    // again before the node's components are touched.
    if (!serviceObject || !data->PendantNode()) return;
    nameList.clear();
    std::vector<engine::Component*> comps;
    node->GetComponentsInChildren(engine::Component::StaticType(), false, comps);
    for (engine::Component* c : comps)
        if (CoreFoundation::INamedDatabase* db = CoreFoundation::AsNamedDatabase(c)) nameList.push_back(db);
    // Gives each variable named "owner" in the pendant the transform of the object that carries
    // it; databases without one are skipped.
    for (CoreFoundation::INamedDatabase* db : nameList)
        if (auto v = db->GetVariable(std::string("owner"))) v->SetValue(engine::Variant(serviceObject->GetTransform()));
    // Emptied at once, because these are plain pointers to components that may be destroyed later.
    nameList.clear();
}

void PendantComponent::Raise(const Callback& cb, BodyPoint point, engine::Transform* t) {
    if (!cb) return;
    Callback f = cb;  // the handler may assign another
    // A std::exception from a handler is logged and goes no further, so the remaining records of a
    // take-off or a re-mount are still dealt with.
    try {
        f(serviceObject, point, t);
    } catch (const std::exception& e) {
        Log::Error(std::string("PendantComponent: ") + e.what());
    }
}

void PendantComponent::Dismount(BodyPoint bodyPoint, const std::string& tag) { TakeOff(bodyPoint, tag, nullptr); }

void PendantComponent::Dismount(BodyPoint bodyPoint, const std::string& tag, engine::GameObject* go) {
    // TakeOff reads a null node as no filter, so passing it on would take off every pendant that
    // matches the tag.
    if (!go) return;
    TakeOff(bodyPoint, tag, go);
}

// Both filters must match. With tags "a" and "b" on one point, tag "a" removes the first only, and
// an empty tag removes both.
void PendantComponent::TakeOff(BodyPoint bodyPoint, const std::string& tag, engine::GameObject* only) {
    auto it = cachePendants.find(bodyPoint);
    if (it == cachePendants.end()) return;
    // Out of the list first: a Dismounted handler may mount or take off again.
    std::vector<Record> gone;
    std::erase_if(it->second, [&](const Record& r) {
        if (!tag.empty() && r->tag != tag) return false;
        if (only && r->PendantNode() != only) return false;
        gone.push_back(r);
        return true;
    });
    for (const Record& r : gone) {
        // A record still loading has no node, so no handler runs for it. Its Dismounted status is
        // what tells OnLoaded to free the clone.
        if (engine::GameObject* node = r->PendantNode()) OnDismounted(r, node->transform());
        r->status = PendantStatus::Dismounted;
    }
}

void PendantComponent::OnDismounted(const Record& data, engine::Transform* transform) {
    if (!transform) {
        if (serviceObject) serviceObject->LogError("Transform is not enable, {0}", {data->tag});
        return;
    }
    // A node given back is finished here: no Dismounted handler runs for it. If no former parent
    // was noted, the handler does run, but the node still stays out of the pool.
    if (data->isBaseObjMount && GiveBack(transform)) return;
    Raise(Hooks().dismounted, data->bodyPoint, transform);
    if (data->autoFree && !data->isBaseObjMount) PooledAssets::Free(transform->gameObject());
}

bool PendantComponent::GiveBack(engine::Transform* transform) {
    const int32_t id = transform->gameObject()->GetInstanceID();
    auto it = std::find_if(baseObjectPendantList.begin(), baseObjectPendantList.end(),
                           [id](const BaseObjectPendantData& b) { return b.instanceId == id; });
    if (it == baseObjectPendantList.end()) return false;
    // The parent is set keeping the node's place in the world; the local scale comes after, since
    // the change of parent may alter it.
    transform->SetParent(it->OldParent(), true);
    transform->set_localScale(engine::Vector3(it->scale, it->scale, it->scale));
    baseObjectPendantList.erase(it);
    return true;
}

void PendantComponent::DismountAll() {
    std::map<BodyPoint, std::vector<Record>> all;
    // The whole map is swapped out, so a pendant that a handler mounts during the loop lands in
    // the fresh map and stays mounted.
    all.swap(cachePendants);
    for (auto& [point, list] : all)
        for (const Record& r : list) {
            if (engine::GameObject* node = r->PendantNode()) OnDismounted(r, node->transform());
            r->status = PendantStatus::Dismounted;
        }
}

void PendantComponent::OnSkinTouched() {
    // Copied because MountPendant runs handlers that may add or remove records. The shared
    // pointers keep those removed alive until their turn.
    std::vector<Record> all;
    for (auto& [point, list] : cachePendants) all.insert(all.end(), list.begin(), list.end());
    for (const Record& r : all) {
        if (r->status == PendantStatus::Dismounted) continue;  // taken off by a handler meanwhile
        if (r->status <= PendantStatus::Default) LoadPendant(r);
        else MountPendant(r, r->status == PendantStatus::Loaded);
    }
}

// Readiness is reached once and not taken back here. With no pendants recorded, it comes as soon
// as the object can take them.
void PendantComponent::Update() {
    if (isReady || !serviceObject || !serviceObject->CanMountPendant()) return;
    for (const auto& [point, list] : cachePendants)
        for (const Record& r : list)
            if (r->status != PendantStatus::Mounted) return;
    isReady = true;
}

void PendantComponent::ShutDown() {
    // Must come first: handlers are passed serviceObject, and GiveBack needs the noted parents,
    // both of which are dropped below.
    DismountAll();
    if (pendantController) pendantController->Shutdown();
    baseObjectPendantList.clear();
    serviceObject = nullptr;
}

// Forgets the former parents only; the records and their nodes stay as they are.
void PendantComponent::Reset() { baseObjectPendantList.clear(); }

const PendantComponent::Callback& PendantComponent::Mounted() { return Hooks().mounted; }
void PendantComponent::SetMounted(Callback cb) { Hooks().mounted = std::move(cb); }
const PendantComponent::Callback& PendantComponent::Dismounted() { return Hooks().dismounted; }
void PendantComponent::SetDismounted(Callback cb) { Hooks().dismounted = std::move(cb); }

// ---- script surface ----

VANTOR_DEFINE_SYSTEM_TYPE(MountPointTransform, "avatar::MountPointTransform", void)
void MountPointTransform::Bind(engine::ClassBuilder<MountPointTransform>& b) {
    b.Field("position", &MountPointTransform::position, engine::PropNone)
        .Field("scale", &MountPointTransform::scale, engine::PropNone);
}

VANTOR_DEFINE_TYPE(PendantComponent, "avatar::PendantComponent")
void PendantComponent::Bind(engine::ClassBuilder<PendantComponent>& b) {
    using C = PendantComponent;
    // Tags arrive as Variant so that scripts may pass nil, which TagOf turns into the empty tag.
    // Dismount with a nil tag therefore clears the point, while the form with a node does nothing
    // when that node is null.
    b.StaticMethod("New", [](GameWorld::BaseObject* obj) { return BaseComponent::Create<PendantComponent>(obj); })
        .Method("GetMountPoint", &C::GetMountPoint)
        .Method("GetMountPointTransform", &C::GetMountPointTransform)
        .Method("AddDefaultPendant",
                [](C& c, BodyPoint p, const std::string& path, const engine::Variant& tag, engine::Vector3 offset,
                   float scale) { c.AddDefaultPendant(p, path, TagOf(tag), offset, scale); })
        .Method("ChangePendant", [](C& c, BodyPoint p, const std::string& path, bool dismount,
                                    const engine::Variant& tag, engine::Vector3 offset,
                                    float scale) { c.ChangePendant(p, path, dismount, TagOf(tag), offset, scale); })
        .Method("ChangeObjectPendant",
                [](C& c, BodyPoint p, engine::GameObject* obj, const engine::Variant& tag, bool dismount,
                   bool autoFree) { c.ChangeObjectPendant(p, obj, TagOf(tag), dismount, autoFree); })
        .Method("ChangeBaseObjectPendant",
                [](C& c, BodyPoint p, GameWorld::BaseObject* obj, const engine::Variant& tag, bool dismount,
                   bool autoFree) { c.ChangeBaseObjectPendant(p, obj, TagOf(tag), dismount, autoFree); })
        .Method("Dismount", [](C& c, BodyPoint p, const engine::Variant& tag) { c.Dismount(p, TagOf(tag)); })
        .Method("Dismount", [](C& c, BodyPoint p, const engine::Variant& tag,
                               engine::GameObject* go) { c.Dismount(p, TagOf(tag), go); })
        .Method("DismountAll", &C::DismountAll)
        .Method("OnSkinTouched", &C::OnSkinTouched)
        .StaticProperty<Callback>("Mounted", &C::Mounted, &C::SetMounted)
        .StaticProperty<Callback>("Dismounted", &C::Dismounted, &C::SetDismounted);
}

}  // namespace vantor::avatar
