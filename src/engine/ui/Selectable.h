#pragma once
#include <memory>
#include <string>

#include "engine/core/Ref.h"
#include "engine/math/Color.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/UIEvent.h"

namespace vantor::engine {

// The colours of a colour-tint transition, per selection state, and how long a fade takes
// (unscaled seconds).
struct ColorBlock {
    VANTOR_SYSTEM_TYPE(ColorBlock)
public:
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.9607843f, 0.9607843f, 0.9607843f, 1};
    Color pressedColor{0.7843137f, 0.7843137f, 0.7843137f, 1};
    Color disabledColor{0.7843137f, 0.7843137f, 0.7843137f, 0.5019608f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f;
    static ColorBlock defaultColorBlock() { return {}; }
};

// The sprites of a sprite-swap transition (none: the image's own sprite).
struct SpriteState {
    VANTOR_SYSTEM_TYPE(SpriteState)
public:
    Ref<Sprite> highlightedSprite, pressedSprite, disabledSprite;
};

// The animator triggers of an animation transition.
struct AnimationTriggers {
    VANTOR_SYSTEM_TYPE(AnimationTriggers)
public:
    std::string normalTrigger = "Normal", highlightedTrigger = "Highlighted", pressedTrigger = "Pressed",
                disabledTrigger = "Disabled";
};

enum class SelectableTransition { None = 0, ColorTint = 1, SpriteSwap = 2, Animation = 3 };
// Selection states as numbers: normal 0, highlighted 1, pressed 2, disabled 3.
enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Disabled = 3 };

// A control the pointer can press and select. It shows its state through its target graphic: a
// colour tint faded over unscaled time, a sprite swap on an image, or an animator trigger.
class Selectable : public Behaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
    VANTOR_OBJECT(Selectable, Behaviour)
public:
    Selectable() = default;
    SelectableTransition transition = SelectableTransition::ColorTint;
    ColorBlock colors;
    SpriteState spriteState;
    AnimationTriggers animationTriggers;
    Ref<Graphic> targetGraphic;

    bool interactable() const { return interactable_; }
    void set_interactable(bool on);
    // Interactable, and no parent group forbids it.
    virtual bool IsInteractable() const { return interactable_; }
    bool IsActive() const { return isActiveAndEnabled(); }
    SelectionState currentSelectionState() const;
    Image* image() const { return dynamic_cast<Image*>(targetGraphic.get()); }

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnSelect(BaseEventData& e) override;
    void OnDeselect(BaseEventData& e) override;
    void Select();

    bool isPointerInside() const { return pointerInside_; }
    bool isPointerDown() const { return pointerDown_; }
    bool hasSelection() const { return hasSelection_; }
    // A tint fade under way (its target colour and the unscaled time left).
    bool fading() const { return fadeLeft_ > 0; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    // Shows a state on the target graphic; subclasses add their own reactions.
    virtual void DoStateTransition(SelectionState state, bool instant);
    void EvaluateAndTransition(bool instant = false);
    void StartColorTween(Color target, bool instant);

private:
    bool interactable_ = true;
    bool pointerInside_ = false, pointerDown_ = false, hasSelection_ = false;
    Color fadeFrom_, fadeTo_;
    float fadeLeft_ = 0, fadeTotal_ = 0;
};

// A selectable that raises onClick on a left click and on submit.
class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
    VANTOR_OBJECT(Button, Selectable)
public:
    Button() = default;
    UIEvent<> onClick;
    void OnPointerClick(PointerEventData& e) override;
    void OnSubmit(BaseEventData& e) override;

private:
    void Press();
};

}  // namespace vantor::engine

#include "engine/core/TypeRegistry.h"
VANTOR_ENUM_TYPE(vantor::engine::SelectableTransition, "Selectable.Transition",
                 {{"None", vantor::engine::SelectableTransition::None},
                  {"ColorTint", vantor::engine::SelectableTransition::ColorTint},
                  {"SpriteSwap", vantor::engine::SelectableTransition::SpriteSwap},
                  {"Animation", vantor::engine::SelectableTransition::Animation}})
VANTOR_ENUM_TYPE(vantor::engine::SelectionState, "Selectable.SelectionState",
                 {{"Normal", vantor::engine::SelectionState::Normal},
                  {"Highlighted", vantor::engine::SelectionState::Highlighted},
                  {"Pressed", vantor::engine::SelectionState::Pressed},
                  {"Disabled", vantor::engine::SelectionState::Disabled}})

namespace vantor::engine {
// The transition records travel by value: a copy in a plain-object box.
template <class T>
struct BoxedValueTraits {
    static constexpr VariantKind kind = VariantKind::System;
    static const TypeInfo* type() { return &T::StaticType(); }
    static Variant To(const T& v) { return Variant(SystemObject{std::make_shared<T>(v), type()}); }
    static T From(const Variant& v) {
        if (v.IsNil()) return {};
        const SystemObject& s = v.AsSystem();
        if (s.type != type() || !s.ptr) throw ArgumentError("expected " + type()->name);
        return *std::static_pointer_cast<T>(s.ptr);
    }
};
template <>
struct VariantTraits<ColorBlock> : BoxedValueTraits<ColorBlock> {};
template <>
struct VariantTraits<SpriteState> : BoxedValueTraits<SpriteState> {};
template <>
struct VariantTraits<AnimationTriggers> : BoxedValueTraits<AnimationTriggers> {};
}  // namespace vantor::engine
