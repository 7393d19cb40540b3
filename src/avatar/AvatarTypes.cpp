/*
 * Collects the avatar layer's classes into one registration and binds them together. The
 * registration object is local, so everything it has to do is finished when the function returns.
 */
#include "avatar/AvatarTypes.h"

#include "avatar/effect/EffectComponent.h"
#include "avatar/effect/EffectController.h"
#include "avatar/atoms/AutoTrackAnimator.h"
#include "avatar/pendant/BodyPoint.h"
#include "avatar/pendant/PendantComponent.h"
#include "avatar/scene/CameraClips.h"
#include "avatar/scene/SceneEffectInfo.h"
#include "avatar/scene/StoryCameraController.h"
#include "avatar/animation/SimpleAnimation.h"
#include "avatar/animation/AttachPointsBehaviour.h"
#include "avatar/animation/SimpleObject.h"
#include "avatar/skin/SkinComponent.h"
#include "avatar/skin/SkinController.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::avatar {

void RegisterAvatarTypes() {
    engine::TypeRegistration r;
    r.AddAll<SkinController, SkinComponent, SimpleAnimation>();
    r.AddAll<BodyPoint, PendantStatus, MountPointTransform, PendantComponent>();
    r.AddAll<SceneEffectInfo, StoryCameraController, CameraClipWatch>();
    r.AddAll<EffectBehaviour, EffectComponent>();
    r.AddAll<AutoTrackAnimator>();
    r.AddAll<SimpleObject, PooledSimpleObjects, AttachPointsBehaviour>();
    // Runs once, after the last `AddAll`; a new class has to be added above this line to be bound
    // with the others.
    r.Bind();
}

}  // namespace vantor::avatar
