#pragma once
#include "avatar/pendant/PendantController.h"
#include "director/DirectorServices.h"
#include "framework/application/AppServices.h"

namespace vantor::services {

// The effect controller's answers to the layers below it, installed by GameServices.

// The registry's after-pass: the shared effect pool's per-frame step.
class EffectsFrameService final : public CoreFoundation::IEffectsFrameService {
public:
    void AfterControllers() override;
};

// The timeline's detach item: the player's custom data is the effect's behaviour record.
class EffectDetachService final : public director::IDetachService {
public:
    void DetachBindNode(const engine::Variant& customData) override;
};

// An effect whose body point the new model lacks is stopped, so a pooled copy goes back to its
// pool; a node no controller plays is destroyed as a lost pendant.
class PendantEffectStop final : public avatar::IPendantEffectStop {
public:
    void StopLostEffect(engine::Transform* effect) override;
};

}  // namespace vantor::services
