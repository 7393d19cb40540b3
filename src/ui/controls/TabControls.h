#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Toggle.h"

namespace vantor::ui {

class TabManager;

// A toggle whose click the scripts (and a tab manager it belongs to) may veto.
class ToggleEx : public engine::Toggle {
    VANTOR_OBJECT(ToggleEx, engine::Toggle)
public:
    ToggleEx() = default;
    // False vetoes the click: the toggle does not flip.
    std::function<bool(ToggleEx*)> OnPreCheck;
    void OnPointerClick(engine::PointerEventData& e) override;

private:
    friend class TabManager;
    // The tab manager's own check, beside the scripts' (attached once, however often the tabs
    // are refreshed).
    engine::Ref<TabManager> managerCheck_;
};

// A toggle group over the toggles directly under `root` (its own node by default): a tab strip
// with a veto before a ToggleEx tab is taken, a callback after a tab is, and selection by name.
class TabManager : public engine::ToggleGroup {
    VANTOR_OBJECT(TabManager, engine::ToggleGroup)
public:
    TabManager() = default;
    std::function<void(engine::Toggle*, std::string)> OnTabSelectChanged;
    std::function<bool(engine::Toggle*, std::string)> OnPreCheckTabItem;
    engine::Ref<engine::Transform> root;
    engine::Ref<engine::Toggle> defaultSelect;

    // The group's own registered list (the same one, not a copy).
    std::vector<engine::Ref<engine::Toggle>>& toggles() { return m_Toggles; }
    // Takes the toggles under root again, in child order; resetOn switches each off first (with
    // this manager's handler detached, so no tab change is raised).
    void RefreshTabItems(bool resetOn);
    // With delay the selection happens one frame later (the last one asked wins).
    void SetSelectTab(engine::Toggle* toggle, bool delay);
    void SetSelectTabByName(const std::string& key, bool delay);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    friend class ToggleEx;
    void ValueChanged(bool on);
    bool PreCheck(ToggleEx* t);
    struct Hooked {
        engine::Ref<engine::Toggle> toggle;
        int token = 0;
    };
    std::vector<Hooked> hooked_;
};

// Shows `actives` while its toggle is on and `deactives` while it is off.
class ToggleObjects : public engine::Behaviour {
    VANTOR_OBJECT(ToggleObjects, engine::Behaviour)
public:
    ToggleObjects() = default;
    engine::Ref<engine::Toggle> toggle;  // none: the toggle on the same node
    std::vector<engine::Ref<engine::GameObject>> actives;
    std::vector<engine::Ref<engine::GameObject>> deactives;
    void Apply(bool on);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Ref<engine::Toggle> hooked_;
    int token_ = 0;
};

}  // namespace vantor::ui
