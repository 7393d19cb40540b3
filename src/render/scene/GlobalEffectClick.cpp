/*
 * Shows a particle effect at the touched point of the screen. Start loads the prefab and
 * subscribes to touches; the first touch makes one copy under this node, and later touches move
 * that copy and play it again. UIRootUtils, held as runtime state, turns canvas coordinates into
 * local ones.
 */
#include "render/scene/GlobalEffectClick.h"

#include "app/input/InputHandler.h"
#include "engine/assets/Resources.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"

namespace vantor::render {

namespace {
using TouchHandler = app::InputHandler::TouchEvent::Handler;

engine::StateSlot<UIRootUtils> uiRootUtilsState;
}  // namespace

VANTOR_STATE(kUIRootUtilsState, "UIRootUtils", uiRootUtilsState);

UIRootUtils& UIRootUtils::Current() { return uiRootUtilsState.Get("UIRootUtils"); }

void GlobalEffectClick::Start() {
    // Replaces whatever the bound objEffect field held before.
    objEffect = engine::Resources::Load<engine::GameObject>("ClickEffect");
    app::InputHandler::ScreenTouchDown().Add(TouchHandler::Member(this, &GlobalEffectClick::OnTouchDown));
    listening_ = true;
}

void GlobalEffectClick::OnDestroy() {
    // The handler carries a raw pointer to this component, so it has to be removed before the
    // component goes; a component that never started has nothing to remove.
    if (listening_ && app::InputHandler::HasState())
        app::InputHandler::ScreenTouchDown().Remove(TouchHandler::Member(this, &GlobalEffectClick::OnTouchDown));
    listening_ = false;
}

void GlobalEffectClick::OnTouchDown(int, engine::Vector2 p) {
    if (!instance_) {
        if (!objEffect) return;
        engine::GameObject* copy = engine::Instantiate(objEffect.get(), transform());
        instance_ = copy;
        particles_ = static_cast<engine::ParticleSystem*>(
            copy->GetComponentInChildren(engine::ParticleSystem::StaticType(), true));
    }
    // The canvas point in the UI root's frame; the node has no rectangle of its own here, so its
    // local position stands for the anchored one. An unset canvas size places nothing.
    const float w = app::InputHandler::CanvasWidth(), h = app::InputHandler::CanvasHeight();
    // With a canvas 1920 wide, scale.x 1600 and offsetX -800, a touch at x 480 lands at 480 / 1920
    // * 1600 - 800 = -400.
    const UIRootUtils& ui = UIRootUtils::Current();
    if (w > 0 && h > 0)
        instance_->transform()->set_localPosition(
            engine::Vector3(p.x / w * ui.scale.x + ui.offsetX, p.y / h * ui.scale.y + ui.offsetY, 0));
    if (engine::ParticleSystem* ps = particles_.get()) {
        ps->gameObject()->SetActive(true);
        ps->Play();
    }
}

engine::Routine GlobalEffectClick::DestroyEffect(engine::GameObject* oldEffect, float delay) {
    // Holds a Ref across the wait instead of relying on the raw pointer after it.
    engine::Ref<engine::GameObject> keep(oldEffect);
    co_await engine::WaitForSeconds(delay);
    engine::Destroy(keep.get());
}

VANTOR_DEFINE_TYPE(GlobalEffectClick, "GlobalEffectClick")
void GlobalEffectClick::Bind(engine::ClassBuilder<GlobalEffectClick>& b) {
    b.Field("preClickTime", &GlobalEffectClick::preClickTime).Field("objEffect", &GlobalEffectClick::objEffect);
}

}  // namespace vantor::render
