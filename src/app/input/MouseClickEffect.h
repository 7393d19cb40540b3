#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Ref.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "framework/tools/IPlayable.h"

namespace vantor::app {

// Plays a small effect where the player touches: on the UI layer for a touch that starts over the
// UI, in the world where a touch hits the ground. Both effect paths are unset by default, and the
// effects then stay inert. Main thread only.
class MouseClickEffect {
public:
    using PlayableCallback = std::function<void(CoreFoundation::IPlayable*, engine::Transform*)>;

    // The runtime's effect, made on first use.
    static MouseClickEffect& Instance();

    std::string senceEffectPath;
    std::string uiEffectPath;

    void Init();
    void LoadEffect(const std::string& path, PlayableCallback callback);
    void PlayUIEffect(engine::Vector2 screenPosition);
    void PlaySenceEffect(engine::Vector3 worldPosition);
    static void PlayEffect(CoreFoundation::IPlayable* effect, engine::GameObject* node);

    CoreFoundation::IPlayable* uiEffect() const { return uiEffectOwner_ ? uiEffect_ : nullptr; }
    CoreFoundation::IPlayable* senceEffect() const { return senceEffectOwner_ ? senceEffect_ : nullptr; }
    engine::Transform* ui() const { return ui_.get(); }
    engine::Transform* sence() const { return sence_.get(); }

private:
    // The playables are components of the instances: valid while their instance lives.
    CoreFoundation::IPlayable* uiEffect_ = nullptr;
    CoreFoundation::IPlayable* senceEffect_ = nullptr;
    engine::Ref<engine::Component> uiEffectOwner_, senceEffectOwner_;
    engine::Ref<engine::Transform> ui_;
    engine::Ref<engine::Transform> sence_;
};

}  // namespace vantor::app
