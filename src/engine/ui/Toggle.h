#pragma once
#include <vector>

#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace vantor::engine {

class ToggleGroup;

enum class ToggleTransition { None = 0, Fade = 1 };

// An on/off control: a left click or submit flips it, its graphic (the check mark) shows while it
// is on, and onValueChanged follows each change. In a group, turning one on turns the others off.
class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
    VANTOR_OBJECT(Toggle, Selectable)
public:
    Toggle() = default;
    ToggleTransition toggleTransition = ToggleTransition::Fade;
    Ref<Graphic> graphic;
    UIEvent<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    void set_isOn(bool on) { Set(on, true); }
    void SetIsOnWithoutNotify(bool on) { Set(on, false); }
    ToggleGroup* group() const { return group_.get(); }
    // Leaves the old group and joins the new one (again, when it is the same: a group whose list
    // was emptied gets it back, at the end).
    void set_group(ToggleGroup* g);

    void OnPointerClick(PointerEventData& e) override;
    void OnSubmit(BaseEventData& e) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    // A click's or submit's flip. In a group that forbids switching off, the toggle that is on stays on.
    void InternalToggle();

private:
    friend class ToggleGroup;
    void Set(bool on, bool sendCallback);
    void PlayEffect();
    bool isOn_ = false;
    Ref<ToggleGroup> group_;
};

// Keeps at most one of its toggles on. `m_Toggles` is the registered list, in the order the
// toggles joined; subclasses reach it.
class ToggleGroup : public Behaviour {
    VANTOR_OBJECT(ToggleGroup, Behaviour)
public:
    ToggleGroup() = default;
    bool allowSwitchOff = false;

    // Turns every other registered toggle off.
    void NotifyToggleOn(Toggle* toggle, bool sendCallback = true);
    void RegisterToggle(Toggle* toggle);
    void UnregisterToggle(Toggle* toggle);
    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;
    Toggle* GetFirstActiveToggle() const;
    void SetAllTogglesOff(bool sendCallback = true);
    // With switching off forbidden and none on, the first registered toggle turns on.
    void EnsureValidState();
    const std::vector<Ref<Toggle>>& toggles() const { return m_Toggles; }

protected:
    std::vector<Ref<Toggle>> m_Toggles;
};

}  // namespace vantor::engine

#include "engine/core/TypeRegistry.h"
VANTOR_ENUM_TYPE(vantor::engine::ToggleTransition, "Toggle.ToggleTransition",
                 {{"None", vantor::engine::ToggleTransition::None}, {"Fade", vantor::engine::ToggleTransition::Fade}})
