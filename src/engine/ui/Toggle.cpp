/*
 * Implements toggles and the groups that keep them exclusive. A click, a submit or a property
 * write ends in Set, which flips the state, lets the group turn its other members off, updates the
 * graphic and raises the event. Toggles join a group's list when enabled and leave it when
 * disabled, so inactive ones take no part in the exclusion. Callbacks can run in the middle of
 * these steps, hence the weak handles and copied lists.
 */
#include "engine/ui/Toggle.h"

#include <algorithm>

#include "engine/ui/CanvasRenderer.h"

namespace vantor::engine {

// An inactive toggle only stores the handle here; OnEnable does the registering later. Joining
// while on turns the other members off, so the newcomer wins.
void Toggle::set_group(ToggleGroup* g) {
    if (ToggleGroup* old = group_.get()) old->UnregisterToggle(this);
    group_ = Ref<ToggleGroup>(g);
    if (g && IsActive()) {
        g->RegisterToggle(this);
        if (isOn_) g->NotifyToggleOn(this);
    }
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    if (ToggleGroup* g = group_.get()) {
        g->RegisterToggle(this);
        if (isOn_) g->NotifyToggleOn(this);
    }
    PlayEffect();
}

// group_ is kept, so the next OnEnable joins the same group again, at the end of its list.
void Toggle::OnDisable() {
    if (ToggleGroup* g = group_.get()) g->UnregisterToggle(this);
    Selectable::OnDisable();
}

void Toggle::Set(bool on, bool sendCallback) {
    // Also ends the recursion: members turned off through NotifyToggleOn come back here with false
    // and notify nobody.
    if (isOn_ == on) return;
    isOn_ = on;
    // Callbacks of the toggles being turned off run before this one's and may destroy it; the
    // handle tells whether the members below may still be touched.
    Ref<Toggle> self(this);
    if (on && group_ && IsActive()) group_->NotifyToggleOn(this, sendCallback);
    if (!self) return;
    PlayEffect();
    if (sendCallback) onValueChanged.Invoke(isOn_);
}

void Toggle::PlayEffect() {
    Graphic* g = graphic.get();
    if (!g) return;
    Color c = g->canvasRenderer()->GetColor();
    c.a = isOn_ ? 1.0f : 0.0f;
    g->canvasRenderer()->SetColor(c);
}

void Toggle::InternalToggle() {
    if (!IsActive() || !IsInteractable()) return;
    // Binds only clicks and submits: set_isOn(false) from code still turns the toggle off.
    if (isOn_ && group_ && !group_->allowSwitchOff) return;
    set_isOn(!isOn_);
}

void Toggle::OnPointerClick(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    InternalToggle();
}

void Toggle::OnSubmit(BaseEventData&) { InternalToggle(); }

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool sendCallback) {
    // A callback may change the list: walk a copy of the handles.
    std::vector<Ref<Toggle>> list = m_Toggles;
    // With A and C on and B off, notifying for C sends A through Set(false), B returns early as
    // unchanged, and C is skipped. A handle can go empty during the walk, so each is tested.
    for (const Ref<Toggle>& t : list)
        if (t && t.get() != toggle) t->Set(false, sendCallback);
}

void ToggleGroup::RegisterToggle(Toggle* toggle) {
    if (!toggle) return;
    if (std::find(m_Toggles.begin(), m_Toggles.end(), Ref<Toggle>(toggle)) == m_Toggles.end())
        m_Toggles.emplace_back(toggle);
}

void ToggleGroup::UnregisterToggle(Toggle* toggle) {
    // Sweeps out handles of destroyed toggles too.
    std::erase_if(m_Toggles, [&](const Ref<Toggle>& t) { return !t || t.get() == toggle; });
}

bool ToggleGroup::AnyTogglesOn() const {
    for (const Ref<Toggle>& t : m_Toggles)
        if (t && t->isOn()) return true;
    return false;
}

// Active here means switched on, in the order of joining. The pointers are raw and hold only while
// the toggles live.
std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (const Ref<Toggle>& t : m_Toggles)
        if (t && t->isOn()) out.push_back(t.get());
    return out;
}

Toggle* ToggleGroup::GetFirstActiveToggle() const {
    for (const Ref<Toggle>& t : m_Toggles)
        if (t && t->isOn()) return t.get();
    return nullptr;
}

// Ignores allowSwitchOff, so the group may be left with none on until EnsureValidState is called.
void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    std::vector<Ref<Toggle>> list = m_Toggles;
    for (const Ref<Toggle>& t : list)
        if (t) t->Set(false, sendCallback);
}

void ToggleGroup::EnsureValidState() {
    if (allowSwitchOff || AnyTogglesOn() || m_Toggles.empty()) return;
    if (m_Toggles.front()) m_Toggles.front()->set_isOn(true);
}

VANTOR_DEFINE_TYPE(Toggle, "Toggle")
void Toggle::Bind(ClassBuilder<Toggle>& b) {
    b.Field("toggleTransition", &Toggle::toggleTransition)
        .Field("graphic", &Toggle::graphic)
        .Property("isOn", &Toggle::isOn, &Toggle::set_isOn, PropSerialized)
        .Property("group", &Toggle::group, &Toggle::set_group, PropSerialized)
        .Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify)
        .Event(
            "onValueChanged", [](Toggle& t, const CallablePtr& f) { t.onValueChanged.AddScript(f); },
            [](Toggle& t, const CallablePtr& f) { t.onValueChanged.RemoveScript(f); })
        .Method("OnPointerClick",
                [](Toggle& t, std::shared_ptr<PointerEventData> e) {
                    // A script may pass no event; the call is then ignored.
                    if (e) t.OnPointerClick(*e);
                })
        .Method("OnSubmit", [](Toggle& t, std::shared_ptr<BaseEventData> e) {
            if (e) t.OnSubmit(*e);
        });
}

VANTOR_DEFINE_TYPE(ToggleGroup, "ToggleGroup")
void ToggleGroup::Bind(ClassBuilder<ToggleGroup>& b) {
    b.Field("allowSwitchOff", &ToggleGroup::allowSwitchOff)
        .Method("NotifyToggleOn", [](ToggleGroup& g, Toggle* t) { g.NotifyToggleOn(t); })
        .Method("RegisterToggle", &ToggleGroup::RegisterToggle)
        .Method("UnregisterToggle", &ToggleGroup::UnregisterToggle)
        .Method("AnyTogglesOn", &ToggleGroup::AnyTogglesOn)
        .Method("ActiveToggles", &ToggleGroup::ActiveToggles)
        .Method("GetFirstActiveToggle", &ToggleGroup::GetFirstActiveToggle)
        .Method("SetAllTogglesOff", [](ToggleGroup& g) { g.SetAllTogglesOff(); })
        .Method("EnsureValidState", &ToggleGroup::EnsureValidState);
}

}  // namespace vantor::engine
