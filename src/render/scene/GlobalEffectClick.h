#pragma once
#include "engine/core/Ref.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/render/ParticleSystem.h"
#include "engine/runtime/Routine.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace vantor::render {

// The "UIRoot" rectangle's values, taken when the UI root initialises; 0 until the UI sets them.
struct UIRootUtils {
    engine::Vector3 scale;  // (|size x|, |size y|, local scale z)
    float offsetX = 0, offsetY = 0;  // the rectangle's lower-left offset
    // "UIHeadPanels" (shown head panels and pop texts) and "UIHeadPanelsPool" (parked, inactive).
    engine::Ref<engine::GameObject> uiPopPanels, uiPopPanelsPool;
    engine::Ref<engine::RectTransform> uiPopPanelsTransform, uiPopPanelsPoolTransform;

    static UIRootUtils& Current();  // the runtime's
};

// Plays one click effect instance under the UI node at every new screen touch.
class GlobalEffectClick : public engine::Behaviour {
    VANTOR_OBJECT(GlobalEffectClick, engine::Behaviour)
public:
    float preClickTime = 0;  // authored, not read
    engine::Ref<engine::GameObject> objEffect;

    // Waits `delay` seconds of game time, then destroys the effect (nothing starts it).
    static engine::Routine DestroyEffect(engine::GameObject* oldEffect, float delay);

    engine::GameObject* effectInstance() const { return instance_.get(); }
    engine::ParticleSystem* particleSystem() const { return particles_.get(); }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void OnTouchDown(int id, engine::Vector2 canvasPos);

    engine::Ref<engine::GameObject> instance_;
    engine::Ref<engine::ParticleSystem> particles_;
    bool listening_ = false;
};

}  // namespace vantor::render
