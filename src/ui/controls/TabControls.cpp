/*
 * Clicks on a tab pass two vetoes before the toggle may flip: the toggle's own script check, then
 * the check of the manager that adopted it. A flip raises onValueChanged, which the manager turns
 * into a single tab-changed callback and ToggleObjects turns into node visibility. Both listeners
 * are kept by token so they can be removed on destruction. Callbacks can destroy the objects
 * involved, so handles are tested again after they run.
 */
#include "ui/controls/TabControls.h"

#include "engine/runtime/Routine.h"

namespace vantor::ui {

using engine::Ref;
using engine::Toggle;

void ToggleEx::OnPointerClick(engine::PointerEventData& e) {
    // Either check may run a callback that destroys this toggle, so the handle is tested before a
    // member is touched again.
    Ref<ToggleEx> self(this);
    if (OnPreCheck && !OnPreCheck(this)) return;
    if (!self) return;
    if (TabManager* m = managerCheck_.get(); m && !m->PreCheck(this)) return;
    if (!self) return;
    Toggle::OnPointerClick(e);
}

void TabManager::Awake() {
    allowSwitchOff = false;
    if (!root) root = Ref<engine::Transform>(transform());
    // The refresh comes first because the default tab is found by name in the group's list.
    RefreshTabItems(true);
    if (defaultSelect) SetSelectTab(defaultSelect.get(), true);
}

void TabManager::OnDestroy() {
    for (Hooked& h : hooked_)
        if (h.toggle) h.toggle->onValueChanged.RemoveListener(h.token);
    hooked_.clear();
}

void TabManager::RefreshTabItems(bool resetOn) {
    m_Toggles.clear();
    engine::Transform* r = root.get();
    if (!r) return;
    // A callback below may change the children: walk handles taken first.
    std::vector<Ref<engine::Transform>> children(r->children().begin(), r->children().end());
    for (const Ref<engine::Transform>& c : children) {
        if (!c) continue;
        Toggle* t = c->gameObject()->GetComponent<Toggle>();
        if (!t) continue;
        Ref<Toggle> keep(t);
        t->set_group(this);
        if (!keep) continue;
        // Dropping the earlier listener keeps one handler per toggle across repeated refreshes,
        // and keeps the switch-off below from reaching ValueChanged.
        auto it = std::find_if(hooked_.begin(), hooked_.end(), [&](const Hooked& h) { return h.toggle == keep; });
        if (it != hooked_.end()) {
            t->onValueChanged.RemoveListener(it->token);
            hooked_.erase(it);
        }
        if (resetOn) t->set_isOn(false);
        if (!keep) continue;
        Ref<TabManager> self(this);
        int token = t->onValueChanged.AddListener([self](bool on) {
            if (self) self->ValueChanged(on);
        });
        hooked_.push_back({keep, token});
        if (auto* ex = dynamic_cast<ToggleEx*>(t)) ex->managerCheck_ = self;
    }
    // Entries whose toggle has been destroyed go last, after the live ones were hooked again.
    std::erase_if(hooked_, [](const Hooked& h) { return !h.toggle; });
}

void TabManager::ValueChanged(bool on) {
    // Moving from one tab to another changes two toggles; ignoring the one going off leaves one
    // report per move.
    if (!on) return;
    Toggle* first = GetFirstActiveToggle();
    if (first && OnTabSelectChanged) OnTabSelectChanged(first, first->gameObject()->name());
}

bool TabManager::PreCheck(ToggleEx* t) {
    if (!OnPreCheckTabItem) return true;
    return OnPreCheckTabItem(t, t->gameObject()->name());
}

void TabManager::SetSelectTabByName(const std::string& key, bool delay) {
    if (delay && gameObject()->activeInHierarchy()) {
        // The lambda captures nothing: its arguments are copied into the coroutine frame, whereas
        // captures would die with the temporary lambda before the next frame.
        StartCoroutine([](TabManager* self, std::string key) -> engine::Routine {
            co_await engine::NextFrame{};
            self->SetSelectTabByName(key, false);
        }(this, key));
        return;
    }
    // Switching a toggle on runs listeners that may alter the group's list, so a copy is walked.
    // An unknown name selects nothing.
    std::vector<Ref<Toggle>> list = m_Toggles;
    for (const Ref<Toggle>& t : list)
        if (t && t->gameObject()->name() == key) {
            t->set_isOn(true);
            return;
        }
}

// The toggle is reduced to its name, so tab names need to be unique: the first match in the list
// is switched on.
void TabManager::SetSelectTab(Toggle* toggle, bool delay) {
    if (!toggle) return;
    SetSelectTabByName(toggle->gameObject()->name(), delay);
}

void ToggleObjects::Awake() {
    if (!toggle) toggle = Ref<Toggle>(gameObject()->GetComponent<Toggle>());
    Toggle* t = toggle.get();
    if (!t) return;
    // The public field can be reassigned later, so the toggle actually listened to is remembered
    // for removal.
    hooked_ = toggle;
    Ref<ToggleObjects> self(this);
    token_ = t->onValueChanged.AddListener([self](bool on) {
        if (self) self->Apply(on);
    });
    // The listener hears only later changes, so the starting state is applied by hand.
    Apply(t->isOn());
}

void ToggleObjects::OnDestroy() {
    if (hooked_) hooked_->onValueChanged.RemoveListener(token_);
    hooked_ = Ref<Toggle>();
}

// The second list is applied last, so a node in both ends up inactive when the toggle is on.
void ToggleObjects::Apply(bool on) {
    for (const auto& go : actives)
        if (go) go->SetActive(on);
    for (const auto& go : deactives)
        if (go) go->SetActive(!on);
}

VANTOR_DEFINE_TYPE(ToggleEx, "ToggleEx")
void ToggleEx::Bind(engine::ClassBuilder<ToggleEx>& b) {
    b.Field("OnPreCheck", &ToggleEx::OnPreCheck, engine::PropNone)
        .Method("OnPointerClick", [](ToggleEx& t, std::shared_ptr<engine::PointerEventData> e) {
            if (e) t.OnPointerClick(*e);
        });
}

VANTOR_DEFINE_TYPE(TabManager, "TabManager")
void TabManager::Bind(engine::ClassBuilder<TabManager>& b) {
    b.Field("OnTabSelectChanged", &TabManager::OnTabSelectChanged, engine::PropNone)
        .Field("OnPreCheckTabItem", &TabManager::OnPreCheckTabItem, engine::PropNone)
        .Field("root", &TabManager::root)
        .Field("defaultSelect", &TabManager::defaultSelect)
        .Property("toggles",
                  [](TabManager& m) {
                      std::vector<Toggle*> out;
                      for (const auto& t : m.toggles()) out.push_back(t.get());
                      return out;
                  })
        .Method("RefreshTabItems", &TabManager::RefreshTabItems)
        .Method("SetSelectTab", &TabManager::SetSelectTab)
        .Method("SetSelectTabByName", &TabManager::SetSelectTabByName);
}

VANTOR_DEFINE_TYPE(ToggleObjects, "ToggleObjects")
void ToggleObjects::Bind(engine::ClassBuilder<ToggleObjects>& b) {
    b.Field("toggle", &ToggleObjects::toggle)
        .Field("actives", &ToggleObjects::actives)
        .Field("deactives", &ToggleObjects::deactives);
}

}  // namespace vantor::ui
