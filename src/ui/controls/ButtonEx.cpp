/*
 * Implements pressable controls: a selectable with a timed long press, a button that passes its
 * press animation, sound and label colour to plug-in components, and an event relay that keeps its
 * own press timer. A pointer press on the button goes through the selectable first, which arms the
 * click and stamps the time, and then to the plug-ins. The per-frame update compares that stamp
 * with the threshold, and entering the long press disarms the click. The plug-in classes are
 * process-wide and are read when a button wakes, so they have to be set earlier. The closing
 * section binds the classes for scripts and content.
 */
#include "ui/controls/ButtonEx.h"

#include <cmath>
#include <numbers>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/EventSystem.h"

namespace vantor::ui {

using engine::Ease;
using engine::PointerEventData;
using engine::Time;

namespace {

// Shared by all buttons and read in UIButtonEx::Awake. Changing an entry later leaves the buttons
// already awake with the plug-ins they have.
struct ButtonPluginState {
    const engine::TypeInfo* anim = nullptr;
    const engine::TypeInfo* audio = nullptr;
    const engine::TypeInfo* text = nullptr;
};

engine::StateSlot<ButtonPluginState> buttonPluginState;
ButtonPluginState& PluginS() { return buttonPluginState.Get("ButtonPlugins"); }

// Null passes through and so switches that kind off. Any other type must derive from the base,
// because AddPlugin and Awake downcast the new component with static_cast and do not check it
// again.
const engine::TypeInfo* CheckPlugin(const engine::TypeInfo* type, const engine::TypeInfo& base, const char* what) {
    if (type && !type->IsSubclassOf(base))
        throw ArgumentError(std::string("UIButtonEx.") + what + ": '" + type->name + "' is not a " + base.name);
    return type;
}

}  // namespace

VANTOR_STATE(kButtonPluginState, "ButtonPlugins", buttonPluginState);

// ---- press curves ----

PressCurve PressCurve::Of(int type) {
    // The list view's order of Penner's curves, 3 to 32.
    static constexpr Ease kEased[] = {
        Ease::InQuad,  Ease::OutQuad,  Ease::InOutQuad,  Ease::InCubic,   Ease::OutCubic,   Ease::InOutCubic,
        Ease::InQuart, Ease::OutQuart, Ease::InOutQuart, Ease::InQuint,   Ease::OutQuint,   Ease::InOutQuint,
        Ease::InSine,  Ease::OutSine,  Ease::InOutSine,  Ease::InExpo,    Ease::OutExpo,    Ease::InOutExpo,
        Ease::InCirc,  Ease::OutCirc,  Ease::InOutCirc,  Ease::InBounce,  Ease::OutBounce,  Ease::InOutBounce,
        Ease::InBack,  Ease::OutBack,  Ease::InOutBack,  Ease::InElastic, Ease::OutElastic, Ease::InOutElastic};
    // Type 1 and numbers outside 0 to 32 match no branch and keep the linear default. For example,
    // 29 reads kEased[26], InOutBack, and 32 reads kEased[29], the last entry.
    PressCurve c;
    if (type == 0) c.immediate = true;
    else if (type == 2) c.spring = true;
    else if (type >= 3 && type < 3 + int(std::size(kEased))) c.ease = kEased[type - 3];
    return c;
}

// A sine that speeds up with t swings around the straight line t, fades with (1 - t)^2.2, and the
// sum is scaled by a factor falling from 2.2 to 1. The result may pass 1 on the way: at t = 0.5 it
// is about (0.157 + 0.5) * 1.6 = 1.05. Callers that want the overshoot must not clamp it.
float PressCurve::Spring(float t) {
    // Above 1 the power would have a negative base with a fractional exponent, which gives NaN.
    t = std::clamp(t, 0.0f, 1.0f);
    float v = (std::sin(t * std::numbers::pi_v<float> * (0.2f + 2.5f * t * t * t)) * std::pow(1 - t, 2.2f) + t) *
              (1 + 1.2f * (1 - t));
    return t >= 1 ? 1 : v;
}

// ---- SelectableEx ----

void SelectableEx::OnPointerDown(PointerEventData& e) {
    // The test holds only for an active control that is not interactable; an inactive one passes
    // it and goes on to the toolkit's handler.
    if (IsNotInteractabled()) return;
    Selectable::OnPointerDown(e);
    // Each accepted press arms the click again, undoing what an earlier long press did. The time
    // is stamped only when longPress is already on, so switching it on during a press does not
    // start timing that press.
    executeClickEvent = true;
    if (longPress) lastDownTime = Time::realtimeSinceStartup();
}

// Ends the long press but leaves executeClickEvent as it is, so a click delivered after this
// release is still refused by OnPointerClick.
void SelectableEx::OnPointerUp(PointerEventData& e) {
    if (IsNotInteractabled()) return;
    Selectable::OnPointerUp(e);
    if (longPress) ExitLongPress();
}

void SelectableEx::OnPointerEnter(PointerEventData& e) {
    if (IsNotInteractabled()) return;
    Selectable::OnPointerEnter(e);
}

void SelectableEx::OnPointerExit(PointerEventData& e) {
    if (IsNotInteractabled()) return;
    Selectable::OnPointerExit(e);
    // Runs the transition for the current state again, without the instant flag, which also passes
    // that state to DoStateChanged.
    if (isActiveAndEnabled()) DoStateTransition(currentSelectionState(), false);
    // Leaving drops the selection; a press being timed goes on.
    if (e.eventSystem && e.eventSystem->currentSelectedGameObject() == gameObject())
        e.eventSystem->SetSelectedGameObject(nullptr, &e);
}

void SelectableEx::OnPointerClick(PointerEventData& e) {
    // This is where the armed flag takes effect. Calling DoPointerClick directly, as scripts can,
    // or submitting the button goes round it.
    if (e.button != engine::PointerButton::Left || IsNotInteractabled() || !executeClickEvent) return;
    DoPointerClick();
}

void SelectableEx::Update() {
    Selectable::Update();
    // The isLongPressed test makes this fire once per press. With a threshold of 1, a press
    // stamped at 12.0 enters the long press in the first update at or after 13.0.
    if (longPress && lastDownTime != 0 && !isLongPressed &&
        Time::realtimeSinceStartup() - lastDownTime >= beginLongPressTime)
        EnterLongPress();
}

// Both flags are set before the callback, so a handler already sees the long press as running and
// the click as disarmed.
void SelectableEx::EnterLongPress() {
    isLongPressed = true;
    executeClickEvent = false;  // the click that ends this press does not fire
    DoEnterLongPress();
}

// The exit callback runs only if the long press was reached, and while isLongPressed is still
// true. Clearing the stamp matters for short presses too: otherwise Update would enter the long
// press after the release.
void SelectableEx::ExitLongPress() {
    if (isLongPressed) DoExitLongPress();
    isLongPressed = false;
    lastDownTime = 0;
}

// The toolkit's own transition is applied first; the subclass then receives the state as a plain
// number.
void SelectableEx::DoStateTransition(engine::SelectionState state, bool instant) {
    Selectable::DoStateTransition(state, instant);
    DoStateChanged(int(state));
}

// ---- plug-ins ----

void UIButtonPluginBase::Init(UIButtonEx* btn) { ownerButton = engine::Ref<UIButtonEx>(btn); }

// ---- UIButtonEx ----

void UIButtonEx::SetAnimPluginType(const engine::TypeInfo* type) {
    PluginS().anim = CheckPlugin(type, UIButtonAnimPluginBase::StaticType(), "SetAnimPluginType");
}
void UIButtonEx::SetAudioPluginType(const engine::TypeInfo* type) {
    PluginS().audio = CheckPlugin(type, UIButtonAudioPluginBase::StaticType(), "SetAudioPluginType");
}
void UIButtonEx::SetTextPluginType(const engine::TypeInfo* type) {
    PluginS().text = CheckPlugin(type, UIButtonTextPluginBase::StaticType(), "SetTextPluginType");
}
const engine::TypeInfo* UIButtonEx::AnimPluginType() { return PluginS().anim; }
const engine::TypeInfo* UIButtonEx::AudioPluginType() { return PluginS().audio; }
const engine::TypeInfo* UIButtonEx::TextPluginType() { return PluginS().text; }

// A plug-in is created only if its switch is on and its class is set at this moment. Turning a
// switch on later creates nothing, which is why the handlers test both the switch and the
// reference.
void UIButtonEx::Awake() {
    SelectableEx::Awake();
    const ButtonPluginState& s = PluginS();
    if (textControl && s.text) textPlugin = engine::Ref(static_cast<UIButtonTextPluginBase*>(AddPlugin(s.text)));
    if (clickAnim && s.anim) animPlugin = engine::Ref(static_cast<UIButtonAnimPluginBase*>(AddPlugin(s.anim)));
    if (playAudio && s.audio) audioPlugin = engine::Ref(static_cast<UIButtonAudioPluginBase*>(AddPlugin(s.audio)));
}

// Adds the component to the target graphic's node, not to the button's own. Without a graphic it
// returns null, and the callers' references stay empty.
UIButtonPluginBase* UIButtonEx::AddPlugin(const engine::TypeInfo* type) {
    engine::Graphic* g = targetGraphic.get();
    if (!g) {
        // Once per button: it works on without plug-ins.
        if (!reportedNoGraphic_)
            engine::Console::Error("UIButtonEx '" + gameObject()->name() + "': no target graphic for its plug-ins");
        reportedNoGraphic_ = true;
        return nullptr;
    }
    auto* p = static_cast<UIButtonPluginBase*>(g->gameObject()->AddComponent(*type));
    // Marks the component as made at run time, so that it is not stored with the node it was added
    // to.
    p->set_dontSave(true);
    // The owner is set only after AddComponent returns, so a plug-in cannot rely on ownerButton in
    // code that runs while it is being added.
    p->Init(this);
    return p;
}

void UIButtonEx::OnPointerDown(PointerEventData& e) {
    // Repeated here because the same test in the base handler returns only from that handler;
    // without it a disabled button would still animate and sound.
    if (IsNotInteractabled()) return;
    SelectableEx::OnPointerDown(e);
    if (clickAnim && animPlugin) animPlugin->OnPointerDown(downEndValue, downDuration, downTweenType);
    if (playAudio && audioPlugin) audioPlugin->OnPointerDown(audioClip.get());
}

void UIButtonEx::OnPointerUp(PointerEventData& e) {
    if (IsNotInteractabled()) return;
    SelectableEx::OnPointerUp(e);
    if (clickAnim && animPlugin) animPlugin->OnPointerUp(upEndValue, upDuration, upTweenType);
    if (playAudio && audioPlugin) audioPlugin->OnPointerUp(audioClip.get());
}

void UIButtonEx::DoPointerClick() {
    // A click handler may destroy this button. The reference is tested before any member is read
    // again, and the click sound is skipped if the button is gone.
    engine::Ref<UIButtonEx> self(this);
    onClick.Invoke();
    if (self && playAudio && audioPlugin) audioPlugin->DoPointerClick(audioClip.get());
}

void UIButtonEx::DoStateChanged(int state) {
    // The plug-in may still be missing: the base Awake runs before it is created, and creation can
    // fail.
    if (textControl && textPlugin) textPlugin->OnStateChanged(state, text.get(), textColorBlock);
}

// Submitting has no pointer release to end the pressed look, so the state is shown for one fade
// time and then worked out again.
void UIButtonEx::OnSubmit(engine::BaseEventData&) {
    if (!IsActive() || !IsInteractable()) return;
    engine::Ref<UIButtonEx> self(this);
    onClick.Invoke();
    // The handler may have destroyed or deactivated the button, and then neither the transition
    // nor the coroutine may start.
    if (!self || !IsActive()) return;
    DoStateTransition(engine::SelectionState::Pressed, false);
    float wait = colors.fadeDuration;
    // Button and wait are parameters, not captures: a coroutine copies its parameters into its
    // frame, whereas captures live in the lambda object, which is gone after this statement. With
    // a wait of 0.1 and frames of 0.04 the loop ends after three frames (0.12); a wait of zero
    // skips it.
    StartCoroutine([](UIButtonEx* b, float wait) -> engine::Routine {
        float elapsed = 0;
        while (elapsed < wait) {
            co_await engine::NextFrame{};
            elapsed += Time::unscaledDeltaTime();
        }
        b->EvaluateAndTransition();
    }(this, wait));
}

// Common gate for the data-set reads; the argument is the calling method's name for the message. A
// missing data set throws, whereas a missing key gives the caller's fallback.
const variables::UFullDataSet& UIButtonEx::Set(const char* what) const {
    if (!dataSet)
        throw InvalidOperationError(std::string("UIButtonEx.") + what + ": '" + gameObject()->name() +
                                    "' has no data set");
    return *dataSet;
}

engine::Object* UIButtonEx::GetObject(const std::string& key) const {
    auto r = Set("GetObject").GetObject(key);
    return r.Result() ? r.Value() : nullptr;
}

engine::Variant UIButtonEx::GetObjects(const std::string& key) const {
    auto r = Set("GetObjects").GetObjects<engine::Object>(key);
    if (!r.Result()) return engine::Variant();
    return engine::VariantTraits<std::vector<engine::Object*>>::To(r.Value());
}

engine::Color UIButtonEx::GetColor(const std::string& key) const {
    auto r = Set("GetColor").GetColor(key);
    return r.Result() ? r.Value() : engine::Color(1, 1, 1, 1);
}

engine::Variant UIButtonEx::GetColors(const std::string& key) const {
    auto r = Set("GetColors").GetColors(key);
    // The colours come back through a pointer, so a successful result can still hold null; both
    // cases become nil.
    if (!r.Result() || !r.Value()) return engine::Variant();
    return engine::VariantTraits<std::vector<engine::Color>>::To(*r.Value());
}

// ---- ButtonExtraCom ----

void ButtonExtraCom::Start() { holdButton = engine::Ref(gameObject()->GetComponent<engine::Button>()); }

// The long-press mark is cleared only here, at the next press, so OnPointerClick can still see it
// after the release.
void ButtonExtraCom::OnPointerDown(PointerEventData&) {
    isDown = true;
    isLongPressDone = false;
    lastIsDownTime = Time::unscaledTime();
    onDown.Invoke();
}

void ButtonExtraCom::Update() {
    // The press stops being timed at the threshold even with longPressEnable off; then no mark is
    // set and the click still fires. With 0.7, a press at 5.0 reaches this point in the first
    // update at or after 5.7.
    if (!isDown || Time::unscaledTime() - lastIsDownTime < longPressTime) return;
    isDown = false;
    if (longPressEnable) {
        isLongPressDone = true;
        onLongPress.Invoke();
    }
}

// Raises onUp whether or not a press is still being timed, so it also follows a long press or an
// exit.
void ButtonExtraCom::OnPointerUp(PointerEventData&) {
    isDown = false;
    onUp.Invoke();
}

void ButtonExtraCom::OnPointerExit(PointerEventData&) {
    isDown = false;
    onExit.Invoke();
}

void ButtonExtraCom::OnPointerClick(PointerEventData&) {
    isDown = false;
    if (!isLongPressDone) onClick.Invoke();
}

// Runs on gaining as well as losing focus, and on resuming as well as pausing. The isDown test
// keeps a second such callback from raising onUp again for the same press.
void ButtonExtraCom::EndPress() {
    if (!isDown) return;
    isDown = false;
    onUp.Invoke();
}

// ---- script names ----

namespace {
// Lets scripts call a pointer handler with a shared event; a null event is ignored. The call goes
// through a member pointer and so still reaches a subclass's override.
template <class T, class Fn>
void PointerMethod(engine::ClassBuilder<T>& b, const char* name, Fn fn) {
    b.Method(name, [fn](T& x, std::shared_ptr<PointerEventData> e) {
        if (e) (x.*fn)(*e);
    });
}
// Exposes an event member as an add and remove pair. The member pointer is captured by value, so
// one helper serves every event of a class.
template <class T>
void EventMember(engine::ClassBuilder<T>& b, const char* name, engine::UIEvent<> T::*ev) {
    b.Event(
        name, [ev](T& x, const engine::CallablePtr& f) { (x.*ev).AddScript(f); },
        [ev](T& x, const engine::CallablePtr& f) { (x.*ev).RemoveScript(f); });
}
}  // namespace

VANTOR_DEFINE_TYPE(SelectableEx, "SelectableEx")
void SelectableEx::Bind(engine::ClassBuilder<SelectableEx>& b) {
    using S = SelectableEx;
    // The same member is bound under two names: the lower-case one is serialized and hidden from
    // scripts, the capitalised one is the reverse. UIButtonEx follows the same pattern for its
    // switches.
    constexpr uint32_t kContent = engine::PropSerialized | engine::PropScriptHidden;
    b.Abstract()
        .Field("longPress", &S::longPress, kContent)
        .Field("beginLongPressTime", &S::beginLongPressTime, kContent)
        .Field("LongPress", &S::longPress, engine::PropNone)
        .Field("BeginLongPressTime", &S::beginLongPressTime, engine::PropNone)
        .Property("IsNotInteractabled", [](const S& s) { return s.IsNotInteractabled(); })
        .Method("ExitLongPress", [](S& s) { s.ExitLongPress(); });
    PointerMethod(b, "OnPointerDown", &S::OnPointerDown);
    PointerMethod(b, "OnPointerUp", &S::OnPointerUp);
    PointerMethod(b, "OnPointerEnter", &S::OnPointerEnter);
    PointerMethod(b, "OnPointerExit", &S::OnPointerExit);
    PointerMethod(b, "OnPointerClick", &S::OnPointerClick);
}

VANTOR_DEFINE_TYPE(UIButtonPluginBase, "UIButtonPluginBase")
void UIButtonPluginBase::Bind(engine::ClassBuilder<UIButtonPluginBase>& b) {
    b.Property("ownerButton", [](const UIButtonPluginBase& p) { return p.ownerButton.get(); });
}
VANTOR_DEFINE_TYPE(UIButtonAnimPluginBase, "UIButtonAnimPluginBase")
void UIButtonAnimPluginBase::Bind(engine::ClassBuilder<UIButtonAnimPluginBase>& b) { b.Abstract(); }
VANTOR_DEFINE_TYPE(UIButtonAudioPluginBase, "UIButtonAudioPluginBase")
void UIButtonAudioPluginBase::Bind(engine::ClassBuilder<UIButtonAudioPluginBase>& b) { b.Abstract(); }
VANTOR_DEFINE_TYPE(UIButtonTextPluginBase, "UIButtonTextPluginBase")
void UIButtonTextPluginBase::Bind(engine::ClassBuilder<UIButtonTextPluginBase>& b) { b.Abstract(); }

VANTOR_DEFINE_TYPE(UIButtonEx, "UIButtonEx")
void UIButtonEx::Bind(engine::ClassBuilder<UIButtonEx>& b) {
    using B = UIButtonEx;
    EventMember(b, "OnClick", &B::onClick);
    EventMember(b, "OnEnterLongPress", &B::onEnterLongPress);
    EventMember(b, "OnExitLongPress", &B::onExitLongPress);
    constexpr uint32_t kContent = engine::PropSerialized | engine::PropScriptHidden;
    b.Field("ClickAnim", &B::clickAnim, engine::PropNone)
        .Field("PlayAudio", &B::playAudio, engine::PropNone)
        .Field("TextControl", &B::textControl, engine::PropNone)
        .Property("GetText", [](const B& x) { return x.text.get(); })
        // Content fields (the designer's settings on templates); not for scripts.
        .Field("clickAnim", &B::clickAnim, kContent)
        .Field("downEndValue", &B::downEndValue, kContent)
        .Field("downDuration", &B::downDuration, kContent)
        .Field("downTweenType", &B::downTweenType, kContent)
        .Field("upEndValue", &B::upEndValue, kContent)
        .Field("upDuration", &B::upDuration, kContent)
        .Field("upTweenType", &B::upTweenType, kContent)
        .Field("textControl", &B::textControl, kContent)
        .Field("text", &B::text, kContent)
        .Field("textColorBlock", &B::textColorBlock, kContent)
        .Field("playAudio", &B::playAudio, kContent)
        .Field("audioClip", &B::audioClip, kContent)
        .Field("dataSet", &B::dataSet, kContent)
        .Method("GetObject", &B::GetObject)
        .Method("GetObjects", &B::GetObjects)
        .Method("GetColor", &B::GetColor)
        .Method("GetColors", &B::GetColors)
        .Method("DoPointerClick", [](B& x) { x.DoPointerClick(); })
        .Method("DoEnterLongPress", [](B& x) { x.DoEnterLongPress(); })
        .Method("DoExitLongPress", [](B& x) { x.DoExitLongPress(); })
        .Method("DoStateChanged", [](B& x, int s) { x.DoStateChanged(s); })
        .Method("OnSubmit", [](B& x, std::shared_ptr<engine::BaseEventData> e) {
            if (e) x.OnSubmit(*e);
        });
    PointerMethod(b, "OnPointerDown", &B::OnPointerDown);
    PointerMethod(b, "OnPointerUp", &B::OnPointerUp);
}

VANTOR_DEFINE_TYPE(ButtonExtraCom, "ButtonExtraCom")
void ButtonExtraCom::Bind(engine::ClassBuilder<ButtonExtraCom>& b) {
    using X = ButtonExtraCom;
    // These event names start in lower case, unlike those of UIButtonEx, and scripts have to use
    // them exactly so.
    EventMember(b, "onClick", &X::onClick);
    EventMember(b, "onLongPress", &X::onLongPress);
    EventMember(b, "onDown", &X::onDown);
    EventMember(b, "onUp", &X::onUp);
    EventMember(b, "onExit", &X::onExit);
    EventMember(b, "onEnter", &X::onEnter);
    b.Field("longPressEnable", &X::longPressEnable)
        .Field("longPressTime", &X::longPressTime)
        .Method("SetLongPressEnable", &X::SetLongPressEnable);
    PointerMethod(b, "OnPointerDown", &X::OnPointerDown);
    PointerMethod(b, "OnPointerUp", &X::OnPointerUp);
    PointerMethod(b, "OnPointerEnter", &X::OnPointerEnter);
    PointerMethod(b, "OnPointerExit", &X::OnPointerExit);
    PointerMethod(b, "OnPointerClick", &X::OnPointerClick);
}

}  // namespace vantor::ui
