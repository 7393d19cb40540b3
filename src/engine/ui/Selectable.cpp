/*
 * Keeps flags for pointer and selection and shows the state they add up to as a colour tint, a
 * sprite swap or an animator trigger. The event handlers change a flag and call
 * EvaluateAndTransition, which picks one state and hands it to DoStateTransition. A tint that is
 * not instant is only started there; Update carries it on in unscaled time. Button adds the click,
 * which pointer and submit events both reach through Press.
 */
#include "engine/ui/Selectable.h"

#include "engine/animation/Animator.h"
#include "engine/runtime/Time.h"
#include "engine/ui/CanvasRenderer.h"
#include "engine/ui/EventSystem.h"

namespace vantor::engine {

void Selectable::Awake() {
    // A graphic that was assigned beforehand is kept.
    if (!targetGraphic) targetGraphic = Ref<Graphic>(gameObject()->GetComponent<Graphic>());
}

void Selectable::OnEnable() {
    // OnDisable cleared the flag, and the object may have been or become the current selection
    // meanwhile, so the event system is asked again.
    if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() == gameObject())
        hasSelection_ = true;
    pointerDown_ = false;
    DoStateTransition(currentSelectionState(), true);
}

void Selectable::OnDisable() {
    pointerInside_ = pointerDown_ = hasSelection_ = false;
    fadeLeft_ = 0;
    // Called directly because EvaluateAndTransition does nothing on a component that is not active
    // and enabled.
    DoStateTransition(SelectionState::Normal, true);
}

void Selectable::set_interactable(bool on) {
    if (interactable_ == on) return;
    interactable_ = on;
    if (!on && hasSelection_) {
        // The selection is cleared only when it is still this object, so that another object's
        // selection is left alone.
        if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() == gameObject())
            es->SetSelectedGameObject(nullptr);
    }
    if (isActiveAndEnabled()) EvaluateAndTransition();
}

// The order of the checks is the priority. Pressed needs the pointer inside as well: dragging a
// held press off the control drops the pressed look, and coming back restores it.
SelectionState Selectable::currentSelectionState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (pointerDown_ && pointerInside_) return SelectionState::Pressed;
    if (hasSelection_ || pointerInside_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::EvaluateAndTransition(bool instant) {
    if (!isActiveAndEnabled()) return;
    DoStateTransition(currentSelectionState(), instant);
}

void Selectable::StartColorTween(Color target, bool instant) {
    Graphic* g = targetGraphic.get();
    if (!g) return;
    CanvasRenderer* r = g->canvasRenderer();
    // A duration of zero or less is applied at once, which also keeps Update from dividing by a
    // zero fadeTotal_. Clearing fadeLeft_ ends a running fade that would otherwise overwrite the
    // colour.
    if (instant || colors.fadeDuration <= 0) {
        fadeLeft_ = 0;
        r->SetColor(target);
        return;
    }
    // Starts from the colour shown right now, so a state change in the middle of a fade goes on
    // without a jump.
    fadeFrom_ = r->GetColor();
    fadeTo_ = target;
    fadeTotal_ = fadeLeft_ = colors.fadeDuration;
}

void Selectable::Update() {
    if (fadeLeft_ <= 0) return;
    Graphic* g = targetGraphic.get();
    // The graphic can go away during a fade; the rest of the fade is then dropped.
    if (!g) {
        fadeLeft_ = 0;
        return;
    }
    fadeLeft_ -= Time::unscaledDeltaTime();
    // Progress from 0 to 1: with 0.025 s left of 0.1 s, t is 0.75. Once time has run out t is
    // exactly 1, so the fade ends on the target colour however long the last frame was.
    float t = fadeLeft_ <= 0 ? 1 : 1 - fadeLeft_ / fadeTotal_;
    g->canvasRenderer()->SetColor(Color::Lerp(fadeFrom_, fadeTo_, t));
}

void Selectable::DoStateTransition(SelectionState state, bool instant) {
    if (!gameObject()->activeInHierarchy()) return;
    switch (transition) {
        case SelectableTransition::None: break;
        case SelectableTransition::ColorTint: {
            Color c = state == SelectionState::Highlighted ? colors.highlightedColor
                      : state == SelectionState::Pressed   ? colors.pressedColor
                      : state == SelectionState::Disabled  ? colors.disabledColor
                                                           : colors.normalColor;
            StartColorTween(c * colors.colorMultiplier, instant);
            break;
        }
        case SelectableTransition::SpriteSwap: {
            Image* img = image();
            if (!img) break;
            // The normal state has no entry in spriteState and passes null as the override.
            Sprite* s = state == SelectionState::Highlighted ? spriteState.highlightedSprite.get()
                        : state == SelectionState::Pressed   ? spriteState.pressedSprite.get()
                        : state == SelectionState::Disabled  ? spriteState.disabledSprite.get()
                                                             : nullptr;
            img->set_overrideSprite(s);
            break;
        }
        case SelectableTransition::Animation: {
            Animator* a = gameObject()->GetComponent<Animator>();
            if (!a || !a->isActiveAndEnabled()) break;
            const AnimationTriggers& t = animationTriggers;
            // All four are reset first, so a trigger still waiting from an earlier state cannot
            // fire after the new one.
            for (const std::string* n :
                 {&t.normalTrigger, &t.highlightedTrigger, &t.pressedTrigger, &t.disabledTrigger})
                a->ResetTrigger(*n);
            a->SetTrigger(state == SelectionState::Highlighted ? t.highlightedTrigger
                          : state == SelectionState::Pressed   ? t.pressedTrigger
                          : state == SelectionState::Disabled  ? t.disabledTrigger
                                                               : t.normalTrigger);
            break;
        }
    }
}

void Selectable::Select() {
    EventSystem* es = EventSystem::current();
    // Refused while the event system is in the middle of changing the selection, so that changes
    // do not nest.
    if (!es || es->alreadySelecting()) return;
    es->SetSelectedGameObject(gameObject());
}

void Selectable::OnPointerDown(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    // Pressing selects (a control that takes no selection keeps none).
    if (IsInteractable() && e.eventSystem) e.eventSystem->SetSelectedGameObject(gameObject(), &e);
    // Set even on a control that is not interactable; currentSelectionState checks that first and
    // still reports Disabled.
    pointerDown_ = true;
    EvaluateAndTransition();
}

void Selectable::OnPointerUp(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    // Cleared wherever the pointer is released, so a press that ended outside does not show again
    // when the pointer returns.
    pointerDown_ = false;
    EvaluateAndTransition();
}

void Selectable::OnPointerEnter(PointerEventData&) {
    pointerInside_ = true;
    EvaluateAndTransition();
}

void Selectable::OnPointerExit(PointerEventData&) {
    pointerInside_ = false;
    EvaluateAndTransition();
}

void Selectable::OnSelect(BaseEventData&) {
    hasSelection_ = true;
    EvaluateAndTransition();
}

void Selectable::OnDeselect(BaseEventData&) {
    hasSelection_ = false;
    EvaluateAndTransition();
}

void Button::Press() {
    // Checked here because click and submit events can still arrive at a button that is inactive
    // or not interactable.
    if (!IsActive() || !IsInteractable()) return;
    onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    Press();
}

void Button::OnSubmit(BaseEventData&) {
    Press();
    // A click listener may just have deactivated the button or made it non-interactable, so both
    // are checked again before the pressed look and the coroutine start.
    if (!IsActive() || !IsInteractable()) return;
    // A submit sets no pointer flags, so the pressed state is shown directly. The coroutine holds
    // it for the fade's duration and then returns to the state the flags give.
    DoStateTransition(SelectionState::Pressed, false);
    float wait = colors.fadeDuration;
    // The button and the wait are parameters, not captures: a coroutine copies its parameters into
    // its own frame, while captures would live in the temporary lambda, which is gone after this
    // statement.
    StartCoroutine([](Button* self, float wait) -> Routine {
        float elapsed = 0;
        while (elapsed < wait) {
            co_await NextFrame{};
            elapsed += Time::unscaledDeltaTime();
        }
        self->EvaluateAndTransition();
    }(this, wait));
}

VANTOR_DEFINE_SYSTEM_TYPE(ColorBlock, "ColorBlock", void)
void ColorBlock::Bind(ClassBuilder<ColorBlock>& b) {
    b.Field("normalColor", &ColorBlock::normalColor)
        .Field("highlightedColor", &ColorBlock::highlightedColor)
        .Field("pressedColor", &ColorBlock::pressedColor)
        .Field("disabledColor", &ColorBlock::disabledColor)
        .Field("colorMultiplier", &ColorBlock::colorMultiplier)
        .Field("fadeDuration", &ColorBlock::fadeDuration)
        .StaticProperty<ColorBlock>("defaultColorBlock", [] { return ColorBlock::defaultColorBlock(); });
}

VANTOR_DEFINE_SYSTEM_TYPE(SpriteState, "SpriteState", void)
void SpriteState::Bind(ClassBuilder<SpriteState>& b) {
    b.Field("highlightedSprite", &SpriteState::highlightedSprite)
        .Field("pressedSprite", &SpriteState::pressedSprite)
        .Field("disabledSprite", &SpriteState::disabledSprite);
}

VANTOR_DEFINE_SYSTEM_TYPE(AnimationTriggers, "AnimationTriggers", void)
void AnimationTriggers::Bind(ClassBuilder<AnimationTriggers>& b) {
    b.Field("normalTrigger", &AnimationTriggers::normalTrigger)
        .Field("highlightedTrigger", &AnimationTriggers::highlightedTrigger)
        .Field("pressedTrigger", &AnimationTriggers::pressedTrigger)
        .Field("disabledTrigger", &AnimationTriggers::disabledTrigger);
}

VANTOR_DEFINE_TYPE(Selectable, "Selectable")
void Selectable::Bind(ClassBuilder<Selectable>& b) {
    // Writing interactable goes through its setter and updates the look at once. The plain fields
    // have no such step, so a new colour or sprite shows with the next transition.
    b.Field("transition", &Selectable::transition)
        .Field("colors", &Selectable::colors)
        .Field("spriteState", &Selectable::spriteState)
        .Field("animationTriggers", &Selectable::animationTriggers)
        .Field("targetGraphic", &Selectable::targetGraphic)
        .Property("interactable", &Selectable::interactable, &Selectable::set_interactable, PropSerialized)
        .Property("currentSelectionState", &Selectable::currentSelectionState)
        .Method("IsInteractable", [](Selectable& s) { return s.IsInteractable(); })
        .Method("IsActive", &Selectable::IsActive)
        .Method("Select", &Selectable::Select)
        .Method("OnPointerDown",
                [](Selectable& s, std::shared_ptr<PointerEventData> e) {
                    // A null event from a script is ignored, as the handlers need a real object to
                    // refer to.
                    if (e) s.OnPointerDown(*e);
                })
        .Method("OnPointerUp",
                [](Selectable& s, std::shared_ptr<PointerEventData> e) {
                    if (e) s.OnPointerUp(*e);
                })
        .Method("OnPointerEnter",
                [](Selectable& s, std::shared_ptr<PointerEventData> e) {
                    if (e) s.OnPointerEnter(*e);
                })
        .Method("OnPointerExit", [](Selectable& s, std::shared_ptr<PointerEventData> e) {
            if (e) s.OnPointerExit(*e);
        });
}

VANTOR_DEFINE_TYPE(Button, "Button")
void Button::Bind(ClassBuilder<Button>& b) {
    // Scripts can add and remove click callbacks; firing the click from a script goes through the
    // two handlers below, which keep Press's checks.
    b.Event(
         "onClick", [](Button& x, const CallablePtr& f) { x.onClick.AddScript(f); },
         [](Button& x, const CallablePtr& f) { x.onClick.RemoveScript(f); })
        .Method("OnPointerClick",
                [](Button& x, std::shared_ptr<PointerEventData> e) {
                    if (e) x.OnPointerClick(*e);
                })
        .Method("OnSubmit", [](Button& x, std::shared_ptr<BaseEventData> e) {
            if (e) x.OnSubmit(*e);
        });
}

}  // namespace vantor::engine
