#pragma once
#include <memory>

#include "director/DirectorAction.h"
#include "director/DirectorClip.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Transform.h"
#include "variables/NEnum.h"
#include "variables/NObject.h"
#include "variables/NVector3.h"
#include "variables/UObjectAgent.h"

namespace vantor::director {

// Items that move, turn, scale or re-parent the actor group's target (`Target()`); without one
// every hook does nothing. A clip's progress is curve(selfTime / duration), 0 for a clip of no
// length; the curve is not clamped. Additive modes add per second of the player's delta.
namespace motion {
std::shared_ptr<engine::AnimationCurve> DefaultCurve();
}

class MoveClip : public DirectorClip {
    VANTOR_OBJECT(MoveClip, DirectorClip)
public:
    bool additiveMode = false;
    std::shared_ptr<CoreFoundation::NEnum> space = std::make_shared<CoreFoundation::NEnum>(
        engine::Variant(engine::VariantTraits<engine::Space>::To(engine::Space::Self)));
    std::shared_ptr<engine::AnimationCurve> curve = motion::DefaultCurve();
    std::shared_ptr<CoreFoundation::NVector3> point = std::make_shared<CoreFoundation::NVector3>();
    engine::Vector3 pointCache;

    void OnCaching() override;
    void OnStay(float selfTime) override;
    void OnRestoring() override;
};

class MoveToTarget : public DirectorClip {
    VANTOR_OBJECT(MoveToTarget, DirectorClip)
public:
    std::shared_ptr<engine::AnimationCurve> curve = motion::DefaultCurve();
    std::shared_ptr<CoreFoundation::UObjectAgent> toTarget = std::make_shared<CoreFoundation::UObjectAgent>();
    engine::Vector3 pointCache;

    void OnCaching() override;
    void OnStay(float selfTime) override;
    void OnRestoring() override;
    void OnRefresh() override;
};

class RotateClip : public DirectorClip {
    VANTOR_OBJECT(RotateClip, DirectorClip)
public:
    bool additiveMode = false;
    std::shared_ptr<CoreFoundation::NEnum> space = std::make_shared<CoreFoundation::NEnum>(
        engine::Variant(engine::VariantTraits<engine::Space>::To(engine::Space::Self)));
    std::shared_ptr<engine::AnimationCurve> curve = motion::DefaultCurve();
    std::shared_ptr<CoreFoundation::NVector3> angle = std::make_shared<CoreFoundation::NVector3>();
    engine::Quaternion rotationCache = engine::Quaternion::identity();

    void OnCaching() override;
    void OnStay(float selfTime) override;
    void OnRestoring() override;
};

class RotateToTarget : public DirectorClip {
    VANTOR_OBJECT(RotateToTarget, DirectorClip)
public:
    std::shared_ptr<engine::AnimationCurve> curve = motion::DefaultCurve();
    std::shared_ptr<CoreFoundation::UObjectAgent> toTarget = std::make_shared<CoreFoundation::UObjectAgent>();
    engine::Quaternion rotationCache = engine::Quaternion::identity();

    void OnCaching() override;
    void OnStay(float selfTime) override;
    void OnRestoring() override;
    void OnRefresh() override;
};

// Local scale only.
class ScaleClip : public DirectorClip {
    VANTOR_OBJECT(ScaleClip, DirectorClip)
public:
    bool additiveMode = false;
    std::shared_ptr<engine::AnimationCurve> curve = motion::DefaultCurve();
    std::shared_ptr<CoreFoundation::NVector3> scale =
        std::make_shared<CoreFoundation::NVector3>(engine::Vector3::one());
    engine::Vector3 scaleCache = engine::Vector3::one();

    void OnCaching() override;
    void OnStay(float selfTime) override;
    void OnRestoring() override;
};

// Turns the target to face a world point when triggered.
class LookAtPoint : public DirectorAction {
    VANTOR_OBJECT(LookAtPoint, DirectorAction)
public:
    std::shared_ptr<CoreFoundation::NVector3> point = std::make_shared<CoreFoundation::NVector3>();
    engine::Quaternion rotationCache = engine::Quaternion::identity();

    void OnCaching() override;
    void OnRestoring() override;
};

class LookAtTarget : public DirectorAction {
    VANTOR_OBJECT(LookAtTarget, DirectorAction)
public:
    std::shared_ptr<CoreFoundation::UObjectAgent> toTarget = std::make_shared<CoreFoundation::UObjectAgent>();
    engine::Quaternion rotationCache = engine::Quaternion::identity();

    void OnCaching() override;
    void OnRestoring() override;
    void OnRefresh() override;
};

// Copies position, rotation, scale and parent onto the target on every stay, from values or from
// other objects' transforms. A source object that has no transform is skipped (logged once per
// item), as is a parent that would make a loop.
class SyncTransform : public DirectorClip {
    VANTOR_OBJECT(SyncTransform, DirectorClip)
public:
    using Space = engine::Space;
    using NObjectPtr = std::shared_ptr<CoreFoundation::NObject>;
    using NVector3Ptr = std::shared_ptr<CoreFoundation::NVector3>;

    bool syncPosition = false;
    Space positionSpace = Space::World;
    NVector3Ptr positionValue = std::make_shared<CoreFoundation::NVector3>();
    NObjectPtr positionTarget = std::make_shared<CoreFoundation::NObject>();
    bool syncRotation = false;
    Space rotationSpace = Space::World;
    NVector3Ptr rotationValue = std::make_shared<CoreFoundation::NVector3>();
    NObjectPtr rotationTarget = std::make_shared<CoreFoundation::NObject>();
    bool syncScale = false;
    Space scaleSpace = Space::World;
    NVector3Ptr scaleValue = std::make_shared<CoreFoundation::NVector3>(engine::Vector3::one());
    NObjectPtr scaleTarget = std::make_shared<CoreFoundation::NObject>();
    bool syncParent = false;
    NObjectPtr parentTarget = std::make_shared<CoreFoundation::NObject>();
    engine::Vector3 positionCache;
    engine::Quaternion rotationCache = engine::Quaternion::identity();
    engine::Vector3 scaleCache = engine::Vector3::one();
    engine::Ref<engine::Transform> parentCache;

    void OnCaching() override;
    void OnStay(float selfTime) override;
    void OnRestoring() override;

private:
    // The transform of the object `v` holds; null when it holds none. An object without a
    // transform is skipped: `skipped` is set and the item logs it once.
    engine::Transform* SourceOf(const NObjectPtr& v, bool& skipped);
    void SetParentKeepingPlacement(engine::Transform* node, engine::Transform* parent);
    void WarnOnce(const char* what);
    bool warned_ = false;
};

}  // namespace vantor::director
