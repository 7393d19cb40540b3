#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Transform.h"
#include "variables/UObjectAgent.h"

namespace vantor::render {

// A sphere or capsule that keeps bone-chain particles out of it (or inside it).
class DynamicBoneCollider : public engine::Behaviour {
    VANTOR_OBJECT(DynamicBoneCollider, engine::Behaviour)
public:
    enum class Direction : int32_t { X = 0, Y = 1, Z = 2 };
    enum class Bound : int32_t { Outside = 0, Inside = 1 };

    engine::Vector3 center;  // local
    float colliderRadius = 0.5f;
    float height = 0;  // a capsule when more than twice the radius
    Direction direction = Direction::X;
    Bound bound = Bound::Outside;

    // Moves the particle out of (or into) the collider, radii summed.
    void Collide(engine::Vector3& particlePosition, float particleRadius) const;

    static void OutsideSphere(engine::Vector3& p, float pr, engine::Vector3 c, float r);
    static void InsideSphere(engine::Vector3& p, float pr, engine::Vector3 c, float r);
    static void OutsideCapsule(engine::Vector3& p, float pr, engine::Vector3 c0, engine::Vector3 c1, float r);
    static void InsideCapsule(engine::Vector3& p, float pr, engine::Vector3 c0, engine::Vector3 c1, float r);
};

// Makes the bones below `root` swing after the animation: each bone is a Verlet particle pulled
// back toward its animated pose, held at its bone length, pushed out of colliders, and written
// back as bone rotations. The reset step runs at the frame point before animation, the
// simulation in LateUpdate.
class DynamicBone : public engine::Behaviour {
    VANTOR_OBJECT(DynamicBone, engine::Behaviour)
public:
    enum class FreezeAxis : int32_t { None = 0, X = 1, Y = 2, Z = 3 };

    struct BonePart {
        engine::Ref<engine::Transform> transform;  // none for an end particle
        int parentIndex = -1;
        float damping = 0, elasticity = 0, stiffness = 0, inert = 0, radius = 0;
        float boneLength = 0;  // from the root along the chain
        engine::Vector3 position, prevPosition;  // world
        engine::Vector3 endOffset;  // end particle: in the parent bone's frame
        engine::Vector3 initLocalPosition;
        engine::Quaternion initLocalRotation{0, 0, 0, 1};
    };

    engine::Ref<engine::Transform> root;
    float updateRate = 60;
    float damping = 0.1f;
    std::shared_ptr<engine::AnimationCurve> dampingDistrib;  // each curve: none, no scaling
    float elasticity = 0.1f;
    std::shared_ptr<engine::AnimationCurve> elasticityDistrib;
    float stiffness = 0.1f;
    std::shared_ptr<engine::AnimationCurve> stiffnessDistrib;
    float inert = 0;
    std::shared_ptr<engine::AnimationCurve> inertDistrib;
    float radius = 0;
    std::shared_ptr<engine::AnimationCurve> radiusDistrib;
    float endLength = 0;
    engine::Vector3 endOffset;
    engine::Vector3 gravity;
    engine::Vector3 m_Force;
    std::vector<engine::Ref<DynamicBoneCollider>> colliders;
    std::vector<engine::Ref<engine::Transform>> exclusions;
    FreezeAxis freezeAxis = FreezeAxis::None;
    bool distantDisable = false;
    std::shared_ptr<CoreFoundation::UObjectAgent> referenceTarget = std::make_shared<CoreFoundation::UObjectAgent>();
    float distanceToObject = 20;

    float DistanceToObject() const { return distanceToObject; }
    void SetDistanceToObject(float d) { distanceToObject = d; }
    bool DistantDisable() const { return distantDisable; }
    void SetDistantDisable(bool on) { distantDisable = on; }
    float Weight() const { return weight_; }
    // 0 puts the rest pose back at once; leaving 0 first moves the particles onto the bones.
    void SetWeight(float w);

    void SetupParticles();
    void InitTransforms();
    void ResetPartsPosition();
    void UpdateDynamicBones(float t);
    void CheckDistance();
    // The two frame steps, as the frame calls them.
    void ResetStep();
    void SimulationStep();

    const std::vector<BonePart>& parts() const { return parts_; }
    bool distantDisabled() const { return distantDisabled_; }
    float time() const { return time_; }
    float boneTotalLength() const { return boneTotalLength_; }

protected:
    void Start() override { SetupParticles(); }
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override { SimulationStep(); }

private:
    bool Culled() const { return distantDisable && distantDisabled_; }
    bool Excluded(const engine::Transform* t) const;
    void AppendParticles(engine::Transform* b, int parentIndex, float boneLength);
    void UpdateParts1();
    void UpdateParts2();
    void SkipUpdateParts();
    void ApplyParticlesToTransforms();
    float RestLength(const BonePart& p, const BonePart& p0) const;
    engine::Vector3 RestPoint(const BonePart& p, const BonePart& p0) const;
    static void KeepShape(BonePart& p, engine::Vector3 rest, float restLength, float s);

    engine::Vector3 localGravity_;
    engine::Vector3 objectMove_;
    engine::Vector3 objectPrevPosition_;
    float boneTotalLength_ = 0;
    float objectScale_ = 1;
    float time_ = 0;
    float weight_ = 1;
    bool distantDisabled_ = false;
    std::vector<BonePart> parts_;
    int frameToken_ = 0;
};

}  // namespace vantor::render

VANTOR_ENUM_TYPE(vantor::render::DynamicBone::FreezeAxis, "DynamicBone.FreezeAxis",
                 {{"None", vantor::render::DynamicBone::FreezeAxis::None},
                  {"X", vantor::render::DynamicBone::FreezeAxis::X},
                  {"Y", vantor::render::DynamicBone::FreezeAxis::Y},
                  {"Z", vantor::render::DynamicBone::FreezeAxis::Z}})
VANTOR_ENUM_TYPE(vantor::render::DynamicBoneCollider::Direction, "DynamicBoneCollider.Direction",
                 {{"X", vantor::render::DynamicBoneCollider::Direction::X},
                  {"Y", vantor::render::DynamicBoneCollider::Direction::Y},
                  {"Z", vantor::render::DynamicBoneCollider::Direction::Z}})
VANTOR_ENUM_TYPE(vantor::render::DynamicBoneCollider::Bound, "DynamicBoneCollider.Bound",
                 {{"Outside", vantor::render::DynamicBoneCollider::Bound::Outside},
                  {"Inside", vantor::render::DynamicBoneCollider::Bound::Inside}})
