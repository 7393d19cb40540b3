/*
 * Passes frame, detach and stop requests on to the effect controller, after checking the objects
 * that come with them.
 */
#include "services/EffectServices.h"

#include "avatar/effect/EffectController.h"
#include "engine/scene/GameObject.h"
#include "framework/helpers/UObjectHelper.h"

namespace vantor::services {

void EffectsFrameService::AfterControllers() { avatar::EffectController::UpdateStatic(); }

void EffectDetachService::DetachBindNode(const engine::Variant& customData) {
    if (customData.kind() != engine::VariantKind::Object) return;
    auto* info = customData.AsObjectOf<avatar::EffectBehaviour>();
    if (!info) return;
    // The shared pointer keeps the controller alive until the detach returns.
    if (std::shared_ptr<avatar::EffectController> c = info->Controller()) c->DetachBindNode(info);
}

void PendantEffectStop::StopLostEffect(engine::Transform* effect) {
    if (!effect || !engine::ObjectRef(effect)) return;
    // Stopping is tried first: a node that a controller has stopped must not be destroyed here as
    // well.
    if (avatar::EffectController::StopInstance(effect)) return;
    CoreFoundation::UObjectHelper::Destroy(effect->gameObject());
}

}  // namespace vantor::services
