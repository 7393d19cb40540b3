/*
 * Simulates chains of bones as point particles that trail behind their transforms, and keeps them
 * outside or inside spheres and capsules. SetupParticles fills parts_ with parents before
 * children, an order the later passes lean on. In a frame ResetStep first restores the initial
 * local pose ahead of animation, and SimulationStep then moves the particles and writes them back
 * to the transforms. Particle positions carry over between frames, so enabling, leaving zero
 * weight and coming back into range read them anew from the transforms, which avoids a jump.
 */
#include "render/bones/DynamicBone.h"

#include <algorithm>
#include <cmath>

#include "assets/CameraManager.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Mathf.h"
#include "engine/math/Matrix4x4.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Time.h"
#include "engine/scene/FramePoints.h"
#include "render/RenderServices.h"
#include "engine/scene/GameObject.h"

namespace vantor::render {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

// ---- DynamicBoneCollider ----

void DynamicBoneCollider::Collide(Vector3& particlePosition, float particleRadius) const {
    const Transform* t = transform();
    // Only the x scale counts for the radius, so a collider is meant to be scaled evenly.
    const float r = colliderRadius * std::fabs(t->lossyScale().x);
    // Half the distance between the two cap centres, in local units: height 2 and radius 0.5 give
    // 0.5, so the caps sit 0.5 either side of the center. At zero or below the shape is a plain
    // sphere.
    const float h = height * 0.5f - colliderRadius;
    const bool outside = bound == Bound::Outside;
    if (h <= 0) {
        const Vector3 c = t->TransformPoint(center);
        if (outside) OutsideSphere(particlePosition, particleRadius, c, r);
        else InsideSphere(particlePosition, particleRadius, c, r);
        return;
    }
    Vector3 c0 = center, c1 = center;
    switch (direction) {
        case Direction::X: c0.x -= h, c1.x += h; break;
        case Direction::Y: c0.y -= h, c1.y += h; break;
        case Direction::Z: c0.z -= h, c1.z += h; break;
    }
    c0 = t->TransformPoint(c0);
    c1 = t->TransformPoint(c1);
    if (outside) OutsideCapsule(particlePosition, particleRadius, c0, c1, r);
    else InsideCapsule(particlePosition, particleRadius, c0, c1, r);
}

namespace {
// Sphere tests shared by the spheres and the capsule ends; `d` is p - c.
void PushOut(Vector3& p, Vector3 c, Vector3 d, float R) {
    const float len2 = d.sqrMagnitude();
    // A particle exactly at the centre has no direction to be pushed in and stays put. Otherwise
    // it lands on the surface: with R 2 and a distance of 1, d is doubled.
    if (len2 > 0 && len2 < R * R) p = c + d * (R / std::sqrt(len2));
}
void PullIn(Vector3& p, Vector3 c, Vector3 d, float R) {
    const float len2 = d.sqrMagnitude();
    // No zero test is needed, since a length above R cannot be zero.
    if (len2 > R * R) p = c + d * (R / std::sqrt(len2));
}
}  // namespace

void DynamicBoneCollider::OutsideSphere(Vector3& p, float pr, Vector3 c, float r) { PushOut(p, c, p - c, r + pr); }

void DynamicBoneCollider::InsideSphere(Vector3& p, float pr, Vector3 c, float r) { PullIn(p, c, p - c, r + pr); }

void DynamicBoneCollider::OutsideCapsule(Vector3& p, float pr, Vector3 c0, Vector3 c1, float r) {
    const float R = r + pr;
    const Vector3 a = c1 - c0;
    Vector3 d = p - c0;
    // Comparing the dot product with the squared axis length places the particle along the axis
    // without a square root. For an axis of length 2, al is 4; a particle level with the middle
    // has t 2, a fraction of 0.5. Beyond either end the cap's sphere test is used.
    const float t = Vector3::Dot(d, a);
    const float al = a.sqrMagnitude();
    if (t <= 0) {
        PushOut(p, c0, d, R);
    } else if (t >= al) {
        PushOut(p, c1, p - c1, R);
    } else if (al > 0) {
        // Removes the part along the axis, leaving the perpendicular offset from the axis to the
        // particle.
        d -= a * (t / al);
        const float len2 = d.sqrMagnitude();
        if (len2 > 0 && len2 < R * R) {
            const float len = std::sqrt(len2);
            // With R 2 and len 0.5 the factor is 3, so the offset grows from 0.5 to 2.
            p += d * ((R - len) / len);
        }
    }
}

void DynamicBoneCollider::InsideCapsule(Vector3& p, float pr, Vector3 c0, Vector3 c1, float r) {
    const float R = r + pr;
    const Vector3 a = c1 - c0;
    Vector3 d = p - c0;
    const float t = Vector3::Dot(d, a);
    const float al = a.sqrMagnitude();
    if (t <= 0) {
        PullIn(p, c0, d, R);
    } else if (t >= al) {
        PullIn(p, c1, p - c1, R);
    } else if (al > 0) {
        d -= a * (t / al);
        const float len2 = d.sqrMagnitude();
        if (len2 > R * R) {
            const float len = std::sqrt(len2);
            // The factor is negative here: R 1 and len 2 give -0.5, which brings the particle back
            // to distance 1.
            p += d * ((R - len) / len);
        }
    }
}

VANTOR_DEFINE_TYPE(DynamicBoneCollider, "DynamicBoneCollider")
void DynamicBoneCollider::Bind(engine::ClassBuilder<DynamicBoneCollider>& b) {
    b.Field("center", &DynamicBoneCollider::center)
        .Field("colliderRadius", &DynamicBoneCollider::colliderRadius)
        .Field("height", &DynamicBoneCollider::height)
        .Field("direction", &DynamicBoneCollider::direction)
        .Field("bound", &DynamicBoneCollider::bound);
}

// ---- DynamicBone ----

void DynamicBone::OnEnable() {
    ResetPartsPosition();
    // A zero token means not subscribed, so enabling twice does not register the step twice.
    if (frameToken_ == 0) frameToken_ = engine::FramePoints::BeforeAnimation().Add([this] { ResetStep(); });
}

void DynamicBone::OnDisable() {
    // Puts the bones back in their initial pose, so they are not left bent as the last step had
    // them.
    InitTransforms();
    engine::FramePoints::BeforeAnimation().Remove(frameToken_);
    frameToken_ = 0;
}

// Only the change to or from zero needs work. Going to zero restores the bones, because later
// steps do nothing; leaving zero reads the particles anew, because they went stale meanwhile.
// weight_ is assigned last, as the tests need the old value.
void DynamicBone::SetWeight(float w) {
    if (w == weight_) return;
    if (w == 0) InitTransforms();
    else if (weight_ == 0) ResetPartsPosition();
    weight_ = w;
}

// Used while walking down the tree, so excluding a bone leaves out everything below it too.
bool DynamicBone::Excluded(const Transform* t) const {
    return std::any_of(exclusions.begin(), exclusions.end(), [&](const auto& e) { return e.get() == t; });
}

void DynamicBone::SetupParticles() {
    parts_.clear();
    Transform* r = root.get();
    if (!r) return;
    Transform* self = transform();
    // Gravity as seen from the root's pose at setup; UpdateParts1 compares it with the current
    // pose.
    localGravity_ = r->InverseTransformDirection(gravity);
    objectScale_ = std::fabs(self->lossyScale().x);
    objectPrevPosition_ = self->position();
    objectMove_ = Vector3();
    boneTotalLength_ = 0;
    // The whole tree must be gathered before the loop below, which divides by the longest
    // root-to-tip length. In a chain with links of length 1 and 1, the particles get fractions 0,
    // 0.5 and 1.
    AppendParticles(r, -1, 0);

    auto scaled = [&](float v, const std::shared_ptr<engine::AnimationCurve>& curve, float a) {
        // A missing or empty curve leaves the base value. Damping 0.2 with a curve value of 0.5
        // gives 0.1.
        return curve && curve->length() > 0 ? v * curve->Evaluate(a) : v;
    };
    for (BonePart& p : parts_) {
        float d = damping, e = elasticity, s = stiffness, in = inert, rad = radius;
        if (boneTotalLength_ > 0) {
            const float a = p.boneLength / boneTotalLength_;
            d = scaled(d, dampingDistrib, a);
            e = scaled(e, elasticityDistrib, a);
            s = scaled(s, stiffnessDistrib, a);
            in = scaled(in, inertDistrib, a);
            rad = scaled(rad, radiusDistrib, a);
        }
        // Clamped after scaling, because a curve can take a value out of range; the solver relies
        // on factors between 0 and 1.
        p.damping = engine::Mathf::Clamp01(d);
        p.elasticity = engine::Mathf::Clamp01(e);
        p.stiffness = engine::Mathf::Clamp01(s);
        p.inert = engine::Mathf::Clamp01(in);
        p.radius = std::max(rad, 0.0f);
    }
}

// Walks depth first. A null b stands for an extra particle past a tip bone, which has no transform
// and is placed by endOffset in its parent's space.
void DynamicBone::AppendParticles(Transform* b, int parentIndex, float boneLength) {
    BonePart p;
    p.transform = engine::Ref<Transform>(b);
    p.parentIndex = parentIndex;
    if (b) {
        p.position = p.prevPosition = b->position();
        p.initLocalPosition = b->localPosition();
        p.initLocalRotation = b->localRotation();
    } else {
        Transform* pb = parts_[size_t(parentIndex)].transform.get();
        if (endLength > 0) {
            // Mirrors the grandparent through the parent to continue the last bone in a straight
            // line. With the grandparent at 1 and the parent at 3 the mirrored point is 5;
            // endLength 0.5 then puts the tip at 4.
            if (Transform* ppb = pb->parent())
                p.endOffset = pb->InverseTransformPoint(pb->position() * 2 - ppb->position()) * endLength;
            else p.endOffset = Vector3(endLength, 0, 0);
        } else {
            // The component's endOffset is turned by this object's rotation, not the bone's, and
            // then converted to the bone's space.
            p.endOffset = pb->InverseTransformPoint(transform()->TransformDirection(endOffset) + pb->position());
        }
        p.position = p.prevPosition = pb->TransformPoint(p.endOffset);
    }
    if (parentIndex >= 0) {
        boneLength += Vector3::Distance(parts_[size_t(parentIndex)].transform->position(), p.position);
        p.boneLength = boneLength;
        // Keeps the longest branch, not the sum of all branches.
        boneTotalLength_ = std::max(boneTotalLength_, boneLength);
    }
    // Children are given an index rather than a reference, since the recursion can reallocate
    // parts_.
    const int index = int(parts_.size());
    parts_.push_back(p);
    if (!b) return;
    for (Transform* child : b->children())
        if (!Excluded(child)) AppendParticles(child, index, boneLength);
    const bool hasEndOffset = endOffset.x != 0 || endOffset.y != 0 || endOffset.z != 0;
    // childCount includes excluded children, so a bone whose children are all excluded gets no end
    // particle.
    if (b->childCount() == 0 && (endLength > 0 || hasEndOffset)) AppendParticles(nullptr, index, boneLength);
}

void DynamicBone::InitTransforms() {
    for (const BonePart& p : parts_)
        if (Transform* t = p.transform.get()) t->SetLocalPositionAndRotation(p.initLocalPosition, p.initLocalRotation);
}

// Setting both positions alike clears the velocity, which is their difference. The object's
// previous position is refreshed too, so the distance travelled meanwhile does not count as one
// sudden move.
void DynamicBone::ResetPartsPosition() {
    for (BonePart& p : parts_) {
        if (Transform* t = p.transform.get()) {
            p.position = p.prevPosition = t->position();
        } else if (p.parentIndex >= 0) {
            if (Transform* t0 = parts_[size_t(p.parentIndex)].transform.get())
                p.position = p.prevPosition = t0->TransformPoint(p.endOffset);
        }
    }
    objectPrevPosition_ = transform()->position();
}

// Restoring the pose before animation keeps last frame's simulated rotations from piling up on
// bones that no animation writes. The bone quality service must be installed, as it is used
// without a null test.
void DynamicBone::ResetStep() {
    if (!RenderServices::Current().boneQuality->BoneActive(*this)) return;
    if (weight_ > 0 && !Culled()) InitTransforms();
}

void DynamicBone::SimulationStep() {
    if (!RenderServices::Current().boneQuality->BoneActive(*this)) return;
    // The distance comes first so that a change of range takes effect in this same frame.
    if (distantDisable) CheckDistance();
    if (weight_ > 0 && !Culled()) UpdateDynamicBones(engine::Time::deltaTime());
}

void DynamicBone::CheckDistance() {
    Transform* ref = nullptr;
    if (referenceTarget) {
        // Scene files name nodes, so an agent holding a node stands for its transform.
        ref = referenceTarget->To<Transform>();
        if (!ref)
            if (auto* g = referenceTarget->To<engine::GameObject>()) ref = g->transform();
    }
    if (!ref)
        if (engine::Camera* cam = assets::CameraManager::MainCamera()) ref = cam->transform();
    // With neither a target nor a main camera, the last state is kept.
    if (!ref) return;
    const bool culled =
        (ref->position() - transform()->position()).sqrMagnitude() > distanceToObject * distanceToObject;
    if (culled == distantDisabled_) return;
    // Coming back into range, the particles still hold the positions from where the object was
    // culled. An object exactly at the limit counts as in range.
    if (!culled) ResetPartsPosition();
    distantDisabled_ = culled;
}

void DynamicBone::UpdateDynamicBones(float t) {
    if (!root) return;
    Transform* self = transform();
    objectScale_ = std::fabs(self->lossyScale().x);
    const Vector3 at = self->position();
    // The movement since the previous call, whether or not a full step follows; a skipped step
    // uses it as well.
    objectMove_ = at - objectPrevPosition_;
    objectPrevPosition_ = at;
    if (updateRate > 0) {
        // At an updateRate of 50 a step is 0.02 s. Two frames of 0.015 s make the first skip and
        // the second step, leaving 0.01 s in time_. A rate of zero or less steps on every call.
        const float step = 1.0f / updateRate;
        time_ += t;
        if (time_ < step) {
            SkipUpdateParts();
            ApplyParticlesToTransforms();
            return;
        }
        // One full step at most, however long the frame was.
        time_ = std::fmod(time_, step);
    }
    UpdateParts1();
    UpdateParts2();
    objectMove_ = Vector3();
    ApplyParticlesToTransforms();
}

// Measured from the current transforms rather than stored, so animated offsets and scale changes
// are followed.
float DynamicBone::RestLength(const BonePart& p, const BonePart& p0) const {
    const Transform* t0 = p0.transform.get();
    if (const Transform* t = p.transform.get()) return Vector3::Distance(t0->position(), t->position());
    return t0->TransformVector(p.endOffset).magnitude();
}

Vector3 DynamicBone::RestPoint(const BonePart& p, const BonePart& p0) const {
    // Takes the parent bone's rotation and scale but replaces the translation column with the
    // parent's simulated position, so the rest point follows the particle, not the transform.
    engine::Matrix4x4 m = p0.transform->localToWorldMatrix();
    m(0, 3) = p0.position.x;
    m(1, 3) = p0.position.y;
    m(2, 3) = p0.position.z;
    const Transform* t = p.transform.get();
    return m.MultiplyPoint3x4(t ? t->localPosition() : p.endOffset);
}

void DynamicBone::KeepShape(BonePart& p, Vector3 rest, float restLength, float s) {
    const Vector3 d = rest - p.position;
    const float len = d.magnitude();
    // The allowed distance from the rest point: stiffness 1 allows none, 0.5 one rest length, 0
    // two. With restLength 1 and s 0.75 the limit is 0.5, so a particle 2 away moves 1.5. Because
    // s is at most 1 the limit is not negative, and the division below cannot be by zero.
    const float maxLen = restLength * (1 - s) * 2;
    if (len > maxLen) p.position += d * ((len - maxLen) / len);
}

void DynamicBone::UpdateParts1() {
    const Vector3 g = gravity;
    const Vector3 n = g.normalized();
    const Vector3 r = root->TransformDirection(localGravity_);
    // Takes away the gravity the setup pose already holds. If the root has not turned since setup
    // the gravity term is zero; tipped by 90 degrees or more, it acts in full. The result is an
    // offset per step, not scaled by time.
    const Vector3 f = (g - n * std::max(Vector3::Dot(r, n), 0.0f) + m_Force) * objectScale_;
    for (BonePart& p : parts_) {
        if (p.parentIndex < 0) {
            p.prevPosition = p.position;
            if (Transform* t = p.transform.get()) p.position = t->position();
            continue;
        }
        // Velocity is not stored but is the difference of the two positions.
        const Vector3 v = p.position - p.prevPosition;
        const Vector3 m = objectMove_ * p.inert;
        // Shifting both positions by m carries the particle along without adding speed. With inert
        // 0.25, an object move of 4 carries it 1, and the rest shows as lag.
        p.prevPosition = p.position + m;
        p.position += v * (1 - p.damping) + f + m;
    }
}

void DynamicBone::UpdateParts2() {
    const float w = engine::Mathf::Clamp01(weight_);
    // Particle 0 is the root, already pinned in UpdateParts1. Going up by index means each parent
    // is settled before its children use it.
    for (size_t i = 1; i < parts_.size(); ++i) {
        BonePart& p = parts_[i];
        if (p.parentIndex < 0) continue;
        const BonePart& p0 = parts_[size_t(p.parentIndex)];
        const Transform* t0 = p0.transform.get();
        if (!t0) continue;  // its bone was destroyed
        const float restLength = RestLength(p, p0);
        // Stiffness is blended towards 1 as the weight falls: stiffness 0.2 at weight 0.5 gives
        // 0.6, so a low weight holds the bone close to its rest shape.
        const float s = engine::Mathf::LerpUnclamped(1, p.stiffness, w);
        if (s > 0 || p.elasticity > 0) {
            const Vector3 rest = RestPoint(p, p0);
            p.position += (rest - p.position) * p.elasticity;
            if (s > 0) KeepShape(p, rest, restLength, s);
        }
        const float pr = p.radius * objectScale_;
        for (const auto& c : colliders)
            if (c && c->enabled()) c->Collide(p.position, pr);
        if (freezeAxis != FreezeAxis::None) {
            Vector3 axis = freezeAxis == FreezeAxis::X   ? t0->right()
                           : freezeAxis == FreezeAxis::Y ? t0->up()
                                                         : t0->forward();
            axis.Normalize();
            // Removes the offset along the parent's chosen axis, keeping the particle in the plane
            // through its parent.
            p.position -= axis * Vector3::Dot(p.position - p0.position, axis);
        }
        // Done last, so collisions and the freeze cannot leave the bone stretched. With rest
        // length 1 and a distance of 2, the particle moves halfway to its parent.
        const Vector3 dd = p0.position - p.position;
        const float len = dd.magnitude();
        if (len > 0) p.position += dd * ((len - restLength) / len);
    }
}

// Runs on frames too short for a full step. The particles move with the whole object, ignoring
// inert, and keep shape and length, but gravity, elasticity and collisions wait for the next step.
void DynamicBone::SkipUpdateParts() {
    const float w = engine::Mathf::Clamp01(weight_);
    for (BonePart& p : parts_) {
        if (p.parentIndex < 0) {
            p.prevPosition = p.position;
            if (Transform* t = p.transform.get()) p.position = t->position();
            continue;
        }
        p.prevPosition += objectMove_;
        p.position += objectMove_;
        const BonePart& p0 = parts_[size_t(p.parentIndex)];
        if (!p0.transform) continue;
        const float restLength = RestLength(p, p0);
        const float s = engine::Mathf::LerpUnclamped(1, p.stiffness, w);
        if (s > 0) KeepShape(p, RestPoint(p, p0), restLength, s);
        const Vector3 dd = p0.position - p.position;
        const float len = dd.magnitude();
        if (len > 0) p.position += dd * ((len - restLength) / len);
    }
}

void DynamicBone::ApplyParticlesToTransforms() {
    Vector3 axes[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
    bool mirrored[3] = {false, false, false};
    // Collects the axes with a negative local scale, first from this object, then from its parent
    // for axes not already found.
    auto mirror = [&](const Transform* t, bool onlyNew) {
        const Vector3 s = t->localScale();
        const float scale[3] = {s.x, s.y, s.z};
        const Vector3 own[3] = {t->right(), t->up(), t->forward()};
        for (int a = 0; a < 3; ++a)
            if (scale[a] < 0 && !(onlyNew && mirrored[a])) {
                axes[a] = own[a];
                mirrored[a] = true;
            }
    };
    const Transform* self = transform();
    mirror(self, false);
    if (const Transform* parent = self->parent()) mirror(parent, true);

    // Parents come first, because turning a bone moves everything below it; each child's world
    // position is then set over that.
    for (size_t i = 1; i < parts_.size(); ++i) {
        const BonePart& p = parts_[i];
        if (p.parentIndex < 0) continue;
        const BonePart& p0 = parts_[size_t(p.parentIndex)];
        Transform* t0 = p0.transform.get();
        if (!t0) continue;
        Transform* t = p.transform.get();
        // Bones with several children keep their orientation; only the children move.
        if (t0->childCount() <= 1) {
            // The child's rest direction has to be read before set_position below overwrites its
            // local position.
            const Vector3 v = t0->TransformDirection(t ? t->localPosition() : p.endOffset);
            Vector3 w = p.position - p0.position;
            for (int a = 0; a < 3; ++a)
                if (mirrored[a]) w -= axes[a] * (2 * Vector3::Dot(w, axes[a]));
            // A child sitting on its bone (zero rest or simulated direction) turns by the identity.
            t0->set_rotation(Quaternion::FromToRotation(v, w) * t0->rotation());
        }
        // End particles have no transform; they only turn their parent.
        if (t) t->set_position(p.position);
    }
}

VANTOR_DEFINE_TYPE(DynamicBone, "DynamicBone")
void DynamicBone::Bind(engine::ClassBuilder<DynamicBone>& b) {
    // The "weight" field writes weight_ directly, while the "Weight" property goes through
    // SetWeight and so also restores or rereads the pose.
    b.Field("root", &DynamicBone::root)
        .Field("updateRate", &DynamicBone::updateRate)
        .Field("damping", &DynamicBone::damping)
        .Field("dampingDistrib", &DynamicBone::dampingDistrib)
        .Field("elasticity", &DynamicBone::elasticity)
        .Field("elasticityDistrib", &DynamicBone::elasticityDistrib)
        .Field("stiffness", &DynamicBone::stiffness)
        .Field("stiffnessDistrib", &DynamicBone::stiffnessDistrib)
        .Field("inert", &DynamicBone::inert)
        .Field("inertDistrib", &DynamicBone::inertDistrib)
        .Field("radius", &DynamicBone::radius)
        .Field("radiusDistrib", &DynamicBone::radiusDistrib)
        .Field("endLength", &DynamicBone::endLength)
        .Field("endOffset", &DynamicBone::endOffset)
        .Field("gravity", &DynamicBone::gravity)
        .Field("m_Force", &DynamicBone::m_Force)
        .Field("colliders", &DynamicBone::colliders)
        .Field("exclusions", &DynamicBone::exclusions)
        .Field("freezeAxis", &DynamicBone::freezeAxis)
        .Field("distantDisable", &DynamicBone::distantDisable)
        .Field("referenceTarget", &DynamicBone::referenceTarget)
        .Field("distanceToObject", &DynamicBone::distanceToObject)
        .Field("weight", &DynamicBone::weight_)
        .Property(
            "DistanceToObject", [](DynamicBone& c) { return c.DistanceToObject(); },
            [](DynamicBone& c, float d) { c.SetDistanceToObject(d); })
        .Property(
            "DistantDisable", [](DynamicBone& c) { return c.DistantDisable(); },
            [](DynamicBone& c, bool on) { c.SetDistantDisable(on); })
        .Property(
            "Weight", [](DynamicBone& c) { return c.Weight(); }, [](DynamicBone& c, float w) { c.SetWeight(w); });
}

}  // namespace vantor::render
