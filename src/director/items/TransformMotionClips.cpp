/*
 * Registers and implements the items that animate, aim or copy onto the target's transform.
 * OnCaching records the starting pose, OnStay computes a new pose from it and the curve's
 * progress, and OnRestoring writes the recorded pose back. Outside additive mode the curve-driven
 * clips work from the cached start and not from the current pose, so repeated stays do not pile up
 * and jumping to a time gives a result that does not depend on earlier frames. The two look-at
 * actions have no stay and turn the target inside OnCaching, while SyncTransform uses no curve and
 * writes its sources afresh each time. The caches are therefore valid only after OnCaching has run
 * with a target.
 */
#include "director/items/TransformMotionClips.h"

#include "director/ItemHelpers.h"
#include "director/DirectorAttributes.h"
#include "director/DirectorPlayer.h"
#include "director/DirectorTrack.h"
#include "framework/helpers/UObjectHelper.h"
#include "framework/log/Log.h"

namespace vantor::director {

using engine::Quaternion;
using engine::Space;
using engine::Transform;
using engine::Vector3;

namespace motion {
// Each call builds a new curve, so editing one clip's curve does not alter another's. It runs from
// (0, 0) to (1, 1), which makes progress equal to normalised time.
std::shared_ptr<engine::AnimationCurve> DefaultCurve() {
    return std::make_shared<engine::AnimationCurve>(engine::AnimationCurve::Linear(0, 0, 1, 1));
}
}  // namespace motion

namespace {

// The shared route to AddMenu for all items here, offering them with the actor track type.
template <class C>
void ActorMenu(engine::ClassBuilder<C>& b, const char* path) {
    AddMenu(b, path, {&DirectorActorTrack::StaticType()});
}

// A linked space variable is read anew at every use; anything but an enumeration or a number
// counts as the default, local.
Space SpaceOf(const std::shared_ptr<CoreFoundation::NEnum>& v) {
    // A null variable means local space, the same as the default the clips construct.
    if (!v) return Space::Self;
    const engine::Variant x = v->Value();
    // Only 0 selects world space; any other value, such as 1 or 7, is taken as local.
    if (x.kind() == engine::VariantKind::Enum) return x.AsEnum().value == 0 ? Space::World : Space::Self;
    if (x.IsNumeric()) return x.AsNumber() == 0 ? Space::World : Space::Self;
    return Space::Self;
}

// These four helpers keep reads and writes in the same space. A value read with one space and
// written with the other would shift the target whenever its parent is not at identity.
Vector3 PositionIn(const Transform* t, Space s) { return s == Space::Self ? t->localPosition() : t->position(); }
void SetPositionIn(Transform* t, Space s, Vector3 p) {
    if (s == Space::Self) t->set_localPosition(p);
    else t->set_position(p);
}
Quaternion RotationIn(const Transform* t, Space s) { return s == Space::Self ? t->localRotation() : t->rotation(); }
void SetRotationIn(Transform* t, Space s, Quaternion q) {
    if (s == Space::Self) t->set_localRotation(q);
    else t->set_rotation(q);
}

// The curve's value at the clip's normalised time; false when the clip has no curve.
bool Progress(const DirectorClip& c, const std::shared_ptr<engine::AnimationCurve>& curve, float selfTime, float& a) {
    // Leaves `a` untouched on failure, so callers have to test the result before using it.
    if (!curve) return false;
    // At selfTime 0.5 in a clip of duration 2 the curve is evaluated at 0.25. The test on duration
    // avoids dividing by zero.
    a = curve->Evaluate(c.duration > 0 ? selfTime / c.duration : 0.0f);
    return true;
}

// With no player the delta is 0, so additive clips add nothing and the target stays put.
float FrameDelta(const DirectorObject& o) { return o.Player() ? o.Player()->GetDeltaTime() : 0.0f; }

// The fallback stands in for a null variable only. Scale callers pass one, because the default
// zero would collapse the target.
Vector3 Read(const std::shared_ptr<CoreFoundation::NVector3>& v, Vector3 fallback = Vector3::zero()) {
    return v ? v->Value() : fallback;
}

Transform* AgentTransform(const std::shared_ptr<CoreFoundation::UObjectAgent>& agent) {
    return agent ? agent->To<Transform>() : nullptr;
}

// The look rotation from `self` towards `dest`, when they stand apart.
bool LookTowards(const Transform* self, Vector3 dest, Quaternion& out) {
    const Vector3 d = dest - self->position();
    // A zero direction defines no rotation, so `out` is left alone and the caller keeps the
    // present one.
    if (d == Vector3::zero()) return false;
    out = Quaternion::LookRotation(d);
    return true;
}

}  // namespace

VANTOR_DEFINE_TYPE(MoveClip, "MoveClip")
void MoveClip::Bind(engine::ClassBuilder<MoveClip>& b) {
    ActorMenu(b, "Transform/Move Clip");
    b.Field("additiveMode", &MoveClip::additiveMode)
        .Field("space", &MoveClip::space)
        .Field("curve", &MoveClip::curve)
        .Field("point", &MoveClip::point)
        .Field("pointCache", &MoveClip::pointCache);
}

VANTOR_DEFINE_TYPE(MoveToTarget, "MoveToTarget")
void MoveToTarget::Bind(engine::ClassBuilder<MoveToTarget>& b) {
    ActorMenu(b, "Transform/Move To Target");
    b.Field("curve", &MoveToTarget::curve)
        .Field("toTarget", &MoveToTarget::toTarget)
        .Field("pointCache", &MoveToTarget::pointCache);
}

VANTOR_DEFINE_TYPE(RotateClip, "RotateClip")
void RotateClip::Bind(engine::ClassBuilder<RotateClip>& b) {
    ActorMenu(b, "Transform/Rotate Clip");
    b.Field("additiveMode", &RotateClip::additiveMode)
        .Field("space", &RotateClip::space)
        .Field("curve", &RotateClip::curve)
        .Field("angle", &RotateClip::angle)
        .Field("rotationCache", &RotateClip::rotationCache);
}

VANTOR_DEFINE_TYPE(RotateToTarget, "RotateToTarget")
void RotateToTarget::Bind(engine::ClassBuilder<RotateToTarget>& b) {
    ActorMenu(b, "Transform/Rotate To Target");
    b.Field("curve", &RotateToTarget::curve)
        .Field("toTarget", &RotateToTarget::toTarget)
        .Field("rotationCache", &RotateToTarget::rotationCache);
}

VANTOR_DEFINE_TYPE(ScaleClip, "ScaleClip")
void ScaleClip::Bind(engine::ClassBuilder<ScaleClip>& b) {
    ActorMenu(b, "Transform/Scale Clip");
    b.Field("additiveMode", &ScaleClip::additiveMode)
        .Field("curve", &ScaleClip::curve)
        .Field("scale", &ScaleClip::scale)
        .Field("scaleCache", &ScaleClip::scaleCache);
}

VANTOR_DEFINE_TYPE(LookAtPoint, "LookAtPoint")
void LookAtPoint::Bind(engine::ClassBuilder<LookAtPoint>& b) {
    ActorMenu(b, "Transform/Look At Point");
    b.Field("point", &LookAtPoint::point).Field("rotationCache", &LookAtPoint::rotationCache);
}

VANTOR_DEFINE_TYPE(LookAtTarget, "LookAtTarget")
void LookAtTarget::Bind(engine::ClassBuilder<LookAtTarget>& b) {
    ActorMenu(b, "Transform/Look At Target");
    b.Field("toTarget", &LookAtTarget::toTarget).Field("rotationCache", &LookAtTarget::rotationCache);
}

VANTOR_DEFINE_TYPE(SyncTransform, "SyncTransform")
void SyncTransform::Bind(engine::ClassBuilder<SyncTransform>& b) {
    using S = SyncTransform;
    ActorMenu(b, "Transform/Sync Transform");
    b.Field("syncPosition", &S::syncPosition)
        .Field("positionSpace", &S::positionSpace)
        .Field("positionValue", &S::positionValue)
        .Field("positionTarget", &S::positionTarget)
        .Field("syncRotation", &S::syncRotation)
        .Field("rotationSpace", &S::rotationSpace)
        .Field("rotationValue", &S::rotationValue)
        .Field("rotationTarget", &S::rotationTarget)
        .Field("syncScale", &S::syncScale)
        .Field("scaleSpace", &S::scaleSpace)
        .Field("scaleValue", &S::scaleValue)
        .Field("scaleTarget", &S::scaleTarget)
        .Field("syncParent", &S::syncParent)
        .Field("parentTarget", &S::parentTarget)
        .Field("positionCache", &S::positionCache)
        .Field("rotationCache", &S::rotationCache)
        .Field("scaleCache", &S::scaleCache)
        .Field("parentCache", &S::parentCache, engine::PropNonSerialized);
}

// ---- MoveClip ----

void MoveClip::OnCaching() {
    // The cache holds bare coordinates in the space read here, so they mean the same thing later
    // only while `space` keeps that value.
    if (Transform* t = Target()) pointCache = PositionIn(t, SpaceOf(space));
}

void MoveClip::OnStay(float selfTime) {
    Transform* t = Target();
    float a = 0;
    if (!t || !Progress(*this, curve, selfTime, a)) return;
    const Space s = SpaceOf(space);
    const Vector3 p = Read(point);
    // Here `point` is a velocity scaled by the curve. With point (2, 0, 0), a = 0.5 and a delta of
    // 0.02 the frame adds (0.02, 0, 0). The sum builds on the current position, so the distance
    // covered depends on the stays that actually ran.
    if (additiveMode) SetPositionIn(t, s, PositionIn(t, s) + p * (a * FrameDelta(*this)));
    else SetPositionIn(t, s, pointCache + (p - pointCache) * a);
}

void MoveClip::OnRestoring() {
    if (Transform* t = Target()) SetPositionIn(t, SpaceOf(space), pointCache);
}

// ---- MoveToTarget ----

void MoveToTarget::OnCaching() {
    // World position, since the destination is read in world space too; this clip has no space
    // setting.
    if (Transform* t = Target()) pointCache = t->position();
}

void MoveToTarget::OnStay(float selfTime) {
    Transform* t = Target();
    Transform* dest = AgentTransform(toTarget);
    float a = 0;
    if (!t || !dest || !Progress(*this, curve, selfTime, a)) return;
    // The destination is looked up on every stay while the start stays fixed, so a moving object
    // is followed and is met exactly when the curve gives 1.
    t->set_position(pointCache + (dest->position() - pointCache) * a);
}

void MoveToTarget::OnRestoring() {
    if (Transform* t = Target()) t->set_position(pointCache);
}

void MoveToTarget::OnRefresh() {
    if (toTarget) toTarget->Refresh();
    DirectorClip::OnRefresh();
}

// ---- RotateClip ----

void RotateClip::OnCaching() {
    // Like the position cache of MoveClip, this rotation belongs to the space chosen at entry.
    if (Transform* t = Target()) rotationCache = RotationIn(t, SpaceOf(space));
}

void RotateClip::OnStay(float selfTime) {
    Transform* t = Target();
    float a = 0;
    if (!t || !Progress(*this, curve, selfTime, a)) return;
    const Space s = SpaceOf(space);
    const Vector3 e = Read(angle);
    // The step is multiplied on the right, so it turns about the target's own current axes. An
    // angle of (0, 90, 0) with a = 1 and a delta of 0.1 adds 9 degrees about y.
    if (additiveMode) SetRotationIn(t, s, RotationIn(t, s) * Quaternion::Euler(e * (a * FrameDelta(*this))));
    else SetRotationIn(t, s, rotationCache * Quaternion::Euler(e * a));
}

void RotateClip::OnRestoring() {
    if (Transform* t = Target()) SetRotationIn(t, SpaceOf(space), rotationCache);
}

// ---- RotateToTarget ----

void RotateToTarget::OnCaching() {
    if (Transform* t = Target()) rotationCache = t->rotation();
}

void RotateToTarget::OnStay(float selfTime) {
    Transform* t = Target();
    Transform* dest = AgentTransform(toTarget);
    float a = 0;
    Quaternion look;
    if (!t || !dest || !Progress(*this, curve, selfTime, a)) return;
    // When both stand at the same place there is no direction to face, so this stay leaves the
    // rotation as it is.
    if (dest->position() == t->position() || !LookTowards(t, dest->position(), look)) return;
    // Blends from the rotation at entry, not the current one, which would make progress compound
    // from frame to frame. The look rotation is computed anew, so movement of either object is
    // taken into account.
    t->set_rotation(Quaternion::Lerp(rotationCache, look, a));
}

void RotateToTarget::OnRestoring() {
    if (Transform* t = Target()) t->set_rotation(rotationCache);
}

void RotateToTarget::OnRefresh() {
    if (toTarget) toTarget->Refresh();
    DirectorClip::OnRefresh();
}

// ---- ScaleClip ----

void ScaleClip::OnCaching() {
    if (Transform* t = Target()) scaleCache = t->localScale();
}

void ScaleClip::OnStay(float selfTime) {
    Transform* t = Target();
    float a = 0;
    if (!t || !Progress(*this, curve, selfTime, a)) return;
    // A null scale variable gives one, a neutral size for the direct mode.
    const Vector3 s = Read(scale, Vector3::one());
    // Adds to each axis instead of multiplying: a scale of (1, 1, 1) with a = 1 and a delta of 0.1
    // grows the target by 0.1 per axis.
    if (additiveMode) t->set_localScale(t->localScale() + s * (a * FrameDelta(*this)));
    else t->set_localScale(scaleCache + (s - scaleCache) * a);
}

void ScaleClip::OnRestoring() {
    if (Transform* t = Target()) t->set_localScale(scaleCache);
}

// ---- LookAtPoint, LookAtTarget ----

void LookAtPoint::OnCaching() {
    Transform* t = Target();
    if (!t) return;
    // Saved before the turn below and even when no turn follows, so that OnRestoring always has
    // this trigger's rotation.
    rotationCache = t->rotation();
    Quaternion look;
    // A null `point` reads as zero, which turns the target towards the world origin.
    if (LookTowards(t, Read(point), look)) t->set_rotation(look);
}

void LookAtPoint::OnRestoring() {
    if (Transform* t = Target()) t->set_rotation(rotationCache);
}

// Caches even when the agent finds nothing, so that a reverse gives back the same rotation.
void LookAtTarget::OnCaching() {
    Transform* t = Target();
    if (!t) return;
    rotationCache = t->rotation();
    Transform* dest = AgentTransform(toTarget);
    Quaternion look;
    if (dest && dest->position() != t->position() && LookTowards(t, dest->position(), look)) t->set_rotation(look);
}

void LookAtTarget::OnRestoring() {
    if (Transform* t = Target()) t->set_rotation(rotationCache);
}

void LookAtTarget::OnRefresh() {
    if (toTarget) toTarget->Refresh();
    DirectorAction::OnRefresh();
}

// ---- SyncTransform ----

void SyncTransform::WarnOnce(const char* what) {
    // One flag serves all messages and is not reset here, so after the first warning the item
    // stays silent about other causes too. This keeps OnStay from logging on every frame.
    if (warned_) return;
    warned_ = true;
    CoreFoundation::Log::Warning(std::string("SyncTransform '") + (go ? go->name() : std::string()) + "': " + what +
                                 "; that part is skipped");
}

Transform* SyncTransform::SourceOf(const NObjectPtr& v, bool& skipped) {
    // Reset on each call, so the flag describes only the latest lookup and can be shared by
    // several of them.
    skipped = false;
    engine::Object* o = v ? v->Value().get() : nullptr;
    // An empty variable returns null with `skipped` false, an object without a transform returns
    // null with it true. Callers that treat null as a real value need the flag to tell them apart.
    if (!o) return nullptr;
    Transform* t = CoreFoundation::UObjectHelper::GetTransform(o);
    if (!t) {
        skipped = true;
        WarnOnce("a source object has no transform");
    }
    return t;
}

void SyncTransform::SetParentKeepingPlacement(Transform* node, Transform* parent) {
    // Avoids a needless re-parenting on each stay once the parent is already right.
    if (node->parent() == parent) return;
    // Refused before SetParent is called, since the hierarchy would otherwise contain a loop.
    if (parent && parent->IsChildOf(node)) {
        WarnOnce("the parent would be the node itself or one of its children");
        return;
    }
    try {
        // The true argument keeps the world placement, so changing parents does not make the node
        // jump.
        node->SetParent(parent, true);
    } catch (const InvalidOperationError& e) {  // a node being destroyed
        // Caught here so that a failed re-parenting costs only that part and the caller's hook can
        // finish.
        WarnOnce(e.what());
    }
}

void SyncTransform::OnCaching() {
    Transform* t = Target();
    if (!t) return;
    // All four parts are saved whatever the sync flags say, because OnRestoring writes all four
    // back without looking at the flags.
    positionCache = t->localPosition();
    rotationCache = t->localRotation();
    scaleCache = t->localScale();
    parentCache = t->parent();
}

void SyncTransform::OnStay(float) {
    Transform* t = Target();
    if (!t) return;
    bool skipped = false;
    if (syncPosition) {
        const bool local = positionSpace == Space::Self;
        // The plain value goes in first and a source, if there is one, replaces it. With a value
        // of (1, 0, 0) and a source at (4, 0, 0) the target ends at x = 4; if the source is empty
        // or skipped it stays at x = 1.
        SetPositionIn(t, positionSpace, Read(positionValue));
        if (Transform* src = SourceOf(positionTarget, skipped))
            SetPositionIn(t, positionSpace, local ? src->localPosition() : src->position());
    }
    if (syncRotation) {
        SetRotationIn(t, rotationSpace, Quaternion::Euler(Read(rotationValue)));
        // Same order as for position: the Euler value stands unless a source transform is found,
        // whose rotation is read in the space it is written in.
        if (Transform* src = SourceOf(rotationTarget, skipped))
            SetRotationIn(t, rotationSpace, RotationIn(src, rotationSpace));
    }
    if (syncScale) {
        const Vector3 v = Read(scaleValue, Vector3::one());
        if (scaleSpace == Space::Self) {
            // Local scale is copied number for number, without regard to the parents' scales.
            t->set_localScale(v);
            if (Transform* src = SourceOf(scaleTarget, skipped)) t->set_localScale(src->localScale());
        } else {
            t->set_localScale(t->worldToLocalMatrix().MultiplyPoint3x4(v));
            if (Transform* src = SourceOf(scaleTarget, skipped)) {
                const Vector3 lossy = src->lossyScale();
                Transform* p = t->parent();
                t->set_localScale(p ? p->worldToLocalMatrix().MultiplyPoint3x4(lossy) : lossy);
            }
        }
    }
    // Done last, so that the move to the new parent preserves the world placement the steps above
    // have just written.
    if (syncParent) {
        Transform* parent = SourceOf(parentTarget, skipped);
        // Without the test on `skipped`, a source lacking a transform would look like an empty
        // variable and detach the target to the root.
        if (!skipped) SetParentKeepingPlacement(t, parent);  // an empty variable: to the root
    }
}

void SyncTransform::OnRestoring() {
    Transform* t = Target();
    if (!t) return;
    t->set_localPosition(positionCache);
    t->set_localRotation(rotationCache);
    t->set_localScale(scaleCache);
    SetParentKeepingPlacement(t, parentCache.get());
}

}  // namespace vantor::director
