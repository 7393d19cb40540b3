/*
 * Turns effect requests for one world object into calls on its EffectController and moves follow
 * effects along with the object. A follow request leaves a record in followEffectList; the
 * controller's Played callback fills in the effect's transform, and its Stoped callback removes
 * the record. Update compares the object's position sequence number with the last one handled and
 * runs FollowStep when they differ. Variable calls and stops are passed on by effect id.
 */
#include "avatar/effect/EffectComponent.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "avatar/effect/EffectController.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Quaternion.h"
#include "engine/runtime/Time.h"
#include "framework/values/Delegate.h"
#include "variables/NamedVariable.h"
#include "world/BaseObject.h"
#include "world/GameObjectBase.h"

namespace vantor::avatar {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

namespace {

struct EffectComponentState {
    EffectComponent::PickYFunc pickY;
};

engine::StateSlot<EffectComponentState> effectComponentState;
EffectComponentState& EffectHooks() { return effectComponentState.Get("EffectComponent"); }

// Both height sources sit behind this call, so FollowStep need not know whether a hook is set.
float EffectPickY(float x, float y, float z) {
    const EffectComponent::PickYFunc& f = EffectHooks().pickY;
    return f ? f(x, y, z) : GameWorld::GameObjectBase::PickY(x, y, z);
}

bool IsZero(Vector3 v) { return v.x == 0 && v.y == 0 && v.z == 0; }
Quaternion EulerOrIdentity(Vector3 e) { return IsZero(e) ? Quaternion::identity() : Quaternion::Euler(e); }
Quaternion FacingOrIdentity(Vector3 f) { return IsZero(f) ? Quaternion::identity() : Quaternion::LookRotation(f); }

// Both points are flattened to height 0, so the effect turns about the vertical axis only. Looking
// at (4, 0, 3) from (1, 5, 3) gives the forward vector (3, 0, 0). An effect standing right on the
// point has no direction and keeps its facing.
void Face(Transform* t, Vector3 dirToPos, Vector3 at) {
    Vector3 f = dirToPos - Vector3(at.x, 0, at.z);
    if (!IsZero(f)) t->set_forward(f);
}

}  // namespace

VANTOR_STATE(kEffectComponentState, "EffectComponent", effectComponentState);

EffectComponent::EffectComponent(GameWorld::BaseObject* obj) : BaseComponent(obj) {
    type = GameWorld::ComponentType::EFFECT;
    effectController = serviceObject ? serviceObject->AttchController<EffectController>() : nullptr;
    if (!effectController) throw ArgumentError("EffectComponent: the object has no node");
    DoInit();
}

// The controller is held by shared pointer and may outlive the component, so its callbacks are
// emptied here.
EffectComponent::~EffectComponent() {
    if (effectController) {
        effectController->Played.Clear();
        effectController->Stoped.Clear();
        effectController->RemoveFollowEffect = nullptr;
    }
}

void EffectComponent::DoInit() {
    // The callbacks hold a reference that turns null with the component instead of a plain this,
    // so a late call does nothing.
    engine::Ref<EffectComponent> self(this);
    effectController->Played += CoreFoundation::Delegate<void(int32_t, Transform*)>([self](int32_t id, Transform* t) {
        if (EffectComponent* c = self.get()) c->OnEffectPlayed(id, t);
    });
    effectController->Stoped += CoreFoundation::Delegate<void(int32_t, Transform*)>([self](int32_t id, Transform* t) {
        if (EffectComponent* c = self.get()) c->OnEffectStopped(id, t);
    });
    effectController->RemoveFollowEffect = [self](int32_t id) {
        if (EffectComponent* c = self.get()) c->RemoveFollowEffect(id);
    };
    isReady = true;
}

void EffectComponent::SetPickY(PickYFunc f) { EffectHooks().pickY = std::move(f); }

Vector3 EffectComponent::LogicalPosition() const { return serviceObject ? serviceObject->DataPosition() : Vector3(); }

int32_t EffectComponent::MountEffect(const std::string& name, BodyPoint point, Vector3 offset, Vector3 direction,
                                     Vector3 scale, float tscale, uint32_t playMask) {
    return effectController->Mount(name, point, offset, EulerOrIdentity(direction), scale, tscale, playMask);
}

// The meaning of direction depends on the point: with a body point it holds Euler angles, without
// one it is a vector to face along. So (0, 90, 0) is a quarter turn about the vertical in the
// first case and straight up in the second.
int32_t EffectComponent::PlaceEffect(const std::string& name, BodyPoint point, Vector3 offset, Vector3 direction,
                                     Vector3 scale, float tscale, bool rel, uint32_t playMask) {
    if (point != BodyPoint::None)
        return effectController->Place(name, point, offset, EulerOrIdentity(direction), scale, tscale, playMask);
    // Without a body point the controller expects a world position. The offset runs along the
    // world axes from the logical position, or through the node's own transform when rel is set
    // and the node exists.
    Vector3 position = LogicalPosition() + offset;
    if (rel)
        if (Transform* node = serviceObject ? serviceObject->GetTransform() : nullptr)
            position = node->TransformPoint(offset);
    return effectController->Place(name, point, position, FacingOrIdentity(direction), scale, tscale, playMask);
}

int32_t EffectComponent::PlaceEffectOnNode(const std::string& name, Transform* nodeTransform, Vector3 offset,
                                           Vector3 direction, Vector3 scale, float tscale, uint32_t playMask) {
    return effectController->Place(name, nodeTransform, offset, EulerOrIdentity(direction), scale, tscale, playMask);
}

int32_t EffectComponent::PlaceFollowEffect(const std::string& name, BodyPoint point, Vector3 offset, Vector3 direction,
                                           Vector3 scale, float tscale, float followInterval, bool ground, bool rel,
                                           uint32_t playMask) {
    Vector3 position = offset, follow = offset;
    Quaternion rotation = EulerOrIdentity(direction);
    if (point == BodyPoint::None) {
        rotation = FacingOrIdentity(direction);
        Transform* node = serviceObject ? serviceObject->GetTransform() : nullptr;
        if (rel && node) {
            position = node->TransformPoint(offset);
            // The offset is fixed in world axes at this moment, so later turns of the object do
            // not swing the effect around. For a node at (10, 0, 5) with scale 1 and turned by 180
            // degrees, offset (0, 0, 1) gives position (10, 0, 4) and follow offset (0, 0, -1).
            follow = position - node->position();
        } else {
            position = LogicalPosition() + offset;
        }
    }
    int32_t id = effectController->Place(name, point, position, rotation, scale, tscale, playMask);
    FollowEffectInfo info;
    info.effectId = id;
    info.offset = follow;
    info.bindPos = point;
    info.ground = ground;
    info.followInterval = followInterval;
    // The record has no transform yet; FollowStep passes over it until OnEffectPlayed supplies
    // one.
    followEffectList.push_back(info);
    return id;
}

// Runs for plain effects too, which have no record and are left where the controller put them. A
// follow effect is set onto the logical position plus its offset, and its interval starts from
// now.
void EffectComponent::OnEffectPlayed(int32_t id, Transform* effect) {
    auto it = std::find_if(followEffectList.begin(), followEffectList.end(),
                           [&](const FollowEffectInfo& f) { return f.effectId == id; });
    if (it == followEffectList.end() || !effect) return;
    it->effectTransform = effect;
    Vector3 p = LogicalPosition();
    // For these body points the height at which the effect was placed is carried into the offset.
    // With a logical height of 10, an effect at 11.8 and offset.y 0, offset.y becomes 1.8 and
    // later steps keep that height. The sideways place of the body point is not kept.
    if (it->bindPos != BodyPoint::None && it->bindPos != BodyPoint::Ground && it->bindPos != BodyPoint::Origin)
        it->offset.y += effect->position().y - p.y;
    Vector3 at = p + it->offset;
    effect->set_position(at);
    if (it->updateDirection) Face(effect, it->dirToPos, at);
    it->posChangeSeqNo = processedSequenceNo;
    it->nextFollowTime = engine::Time::time() + it->followInterval;
}

void EffectComponent::SetFollowEffectLookAt(int32_t id, Vector3 dirToPos) {
    auto it = std::find_if(followEffectList.begin(), followEffectList.end(),
                           [&](const FollowEffectInfo& f) { return f.effectId == id; });
    if (it == followEffectList.end()) {
        if (serviceObject) serviceObject->LogWarning("SetFollowEffectLookAt({0}) not exist.", {std::to_string(id)});
        return;
    }
    // Face relies on the height being 0 here. The point is stored even before the effect is
    // placed, and OnEffectPlayed then applies it.
    it->dirToPos = Vector3(dirToPos.x, 0, dirToPos.z);
    it->updateDirection = true;
    if (Transform* t = it->effectTransform.get()) Face(t, it->dirToPos, LogicalPosition() + it->offset);
}

void EffectComponent::OnEffectStopped(int32_t id, Transform* effect) {
    // The controller releases the copy before reporting the stop, so it may already be gone. One
    // that still exists is moved out of the way.
    if (effect && engine::ObjectRef(effect)) effect->set_position(GameWorld::BaseObject::notUsedPos());
    RemoveFollowEffect(id);
}

void EffectComponent::RemoveFollowEffect(int32_t id) {
    auto it = std::find_if(followEffectList.begin(), followEffectList.end(),
                           [&](const FollowEffectInfo& f) { return f.effectId == id; });
    if (it != followEffectList.end()) followEffectList.erase(it);
}

void EffectComponent::Update() {
    if (!serviceObject) return;
    int32_t s = serviceObject->DataPosChangeSequenceNo;
    if (s == processedSequenceNo) return;
    if (followEffectList.empty()) processedSequenceNo = s;
    else FollowStep(s);
}

// Moves follow effects to the position numbered s. An effect still waiting for its interval keeps
// processedSequenceNo back, so the next Update comes here again; effects already moved for s are
// recognised by posChangeSeqNo and skipped.
void EffectComponent::FollowStep(int32_t s) {
    Vector3 p = LogicalPosition();
    float now = engine::Time::time();
    bool allDone = true;
    float h = -10000;
    for (FollowEffectInfo& f : followEffectList) {
        Transform* t = f.effectTransform.get();
        if (!t || f.posChangeSeqNo == s) continue;
        if (f.followInterval > 0) {
            // An effect more than one interval late skips to the next slot after now. With
            // interval 0.5, nextFollowTime 1.0 and now 2.2 it becomes 2.5 and the effect waits; at
            // now 1.2 it would move at once and be due again at 1.5.
            if (f.nextFollowTime + f.followInterval < now)
                f.nextFollowTime += f.followInterval * (std::floor((now - f.nextFollowTime) / f.followInterval) + 1);
            if (f.nextFollowTime > now) {
                allDone = false;
                continue;
            }
            f.nextFollowTime += f.followInterval;
        }
        f.posChangeSeqNo = s;
        Vector3 target = p + f.offset;
        if (f.ground) {
            // The height is looked up at the object's own position for the first ground effect and
            // shared by the rest of the pass. Values below -1000 count as not looked up yet.
            if (h < -1000) h = EffectPickY(p.x, p.y, p.z);
            target = Vector3(p.x, h, p.z) + f.offset;
        }
        // Differences under about 0.03 units are ignored, and the facing then stays as well.
        if ((t->position() - target).sqrMagnitude() >= 0.001f) {
            t->set_position(target);
            if (f.updateDirection) Face(t, f.dirToPos, target);
        }
    }
    if (allDone) processedSequenceNo = s;
}

bool EffectComponent::StopEffect(int32_t effectId) { return effectController->Stop(effectId); }

void EffectComponent::StopAllEffect() {
    // Emptied first, so the stop callbacks that follow find no records to remove.
    followEffectList.clear();
    effectController->StopAll();
}

Transform* EffectComponent::Get(int32_t effectId) { return effectController->Get(effectId); }

bool EffectComponent::SetVariable(int32_t effectId, const std::string& name, const engine::Variant& value) {
    return effectController->SetVariable(effectId, name, value);
}

// Reads without conversion: an unknown effect or name, or a variable of another type, gives 0. The
// other typed getters answer 0, an empty string or null in the same way.
float EffectComponent::GetVariableFlt(int32_t effectId, const std::string& name) {
    auto v = effectController->GetVariable(effectId, name);
    return v && v->Type() == CoreFoundation::NamedVariableType::Float ? float(v->GetValue().AsNumber()) : 0.0f;
}

int32_t EffectComponent::GetVariableInt(int32_t effectId, const std::string& name) {
    auto v = effectController->GetVariable(effectId, name);
    return v && v->Type() == CoreFoundation::NamedVariableType::Int ? int32_t(v->GetValue().AsInt()) : 0;
}

std::string EffectComponent::GetVariableString(int32_t effectId, const std::string& name) {
    auto v = effectController->GetVariable(effectId, name);
    return v && v->Type() == CoreFoundation::NamedVariableType::String ? v->GetValue().AsString() : std::string();
}

engine::Object* EffectComponent::GetVariableObject(int32_t effectId, const std::string& name) {
    auto v = effectController->GetVariable(effectId, name);
    return v && v->Type() == CoreFoundation::NamedVariableType::Object ? v->GetValue().AsObject() : nullptr;
}

void EffectComponent::ShutDown() {
    StopAllEffect();
    if (effectController) effectController->Shutdown();
    // With no object left, Update returns at once and LogicalPosition gives a default vector.
    serviceObject = nullptr;
}

// The controller and the object stay attached, so effects can be played again afterwards.
void EffectComponent::Reset() { StopAllEffect(); }

// ---- script surface ----

VANTOR_DEFINE_TYPE(EffectComponent, "avatar::EffectComponent")
void EffectComponent::Bind(engine::ClassBuilder<EffectComponent>& b) {
    using C = EffectComponent;
    // Scripts call these methods by the quoted names, so a renamed string breaks its callers.
    b.StaticMethod("New", [](GameWorld::BaseObject* obj) { return BaseComponent::Create<EffectComponent>(obj); })
        .Method("MountEffect", &C::MountEffect)
        .Method("PlaceEffect", &C::PlaceEffect)
        .Method("PlaceEffectOnNode", &C::PlaceEffectOnNode)
        .Method("PlaceFollowEffect", &C::PlaceFollowEffect)
        .Method("SetFollowEffectLookAt", &C::SetFollowEffectLookAt)
        .Method("StopEffect", &C::StopEffect)
        .Method("StopAllEffect", &C::StopAllEffect)
        .Method("Get", &C::Get)
        .Method("SetVariable", &C::SetVariable)
        .Method("GetVariableFlt", &C::GetVariableFlt)
        .Method("GetVariableInt", &C::GetVariableInt)
        .Method("GetVariableString", &C::GetVariableString)
        .Method("GetVariableObject", &C::GetVariableObject);
}

}  // namespace vantor::avatar
