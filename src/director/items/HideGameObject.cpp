/*
 * Switches one target node between hidden and shown, and raises a static event for each switch
 * made on a live node. The clip's callbacks all go through Apply, which returns early when curHide
 * already matches, so a repeated call raises nothing. Stop and shutdown take the same path, so a
 * clip cut short inside its span still shows its node again.
 */
#include "director/items/HideGameObject.h"

#include "director/DirectorAttributes.h"
#include "director/DirectorServices.h"
#include "director/DirectorTrack.h"
#include "engine/core/RuntimeState.h"
#include "framework/helpers/UObjectHelper.h"

namespace vantor::director {

namespace {
struct HideGameObjectState {
    HideGameObject::NodeEvent onEnter, onExit;
    void Clear() {
        onEnter.Clear();
        onExit.Clear();
    }
};
engine::StateSlot<HideGameObjectState> hideGameObjectState;
HideGameObjectState& HideS() { return hideGameObjectState.Get("HideGameObject"); }
}  // namespace

VANTOR_STATE(kHideGameObjectState, "HideGameObject", hideGameObjectState);

VANTOR_DEFINE_TYPE(HideGameObject, "HideGameObject")
void HideGameObject::Bind(engine::ClassBuilder<HideGameObject>& b) {
    b.AddAttribute(std::make_shared<DirectorGraphAttribute>(
        "Misc/Hide GameObject", std::vector<const engine::TypeInfo*>{&DirectorTrack::StaticType()}));
    b.Field("target", &HideGameObject::target)
        .Field("curHide", &HideGameObject::curHide)
        .AddAttribute("target", std::make_shared<DirectorRequiredField>());
}

HideGameObject::NodeEvent& HideGameObject::OnEnterCallback() { return HideS().onEnter; }
HideGameObject::NodeEvent& HideGameObject::OnExitCallback() { return HideS().onExit; }

// A destroyed target reads as none: nothing is switched and no event carries a dead node. A node
// hidden by its flag is shown by its flag, even when a keyword switch turned up meanwhile.
void HideGameObject::Apply(bool hide) {
    if (hide == curHide) return;
    engine::GameObject* node = target ? target->To<engine::GameObject>() : nullptr;
    if (node) {
        // An empty answer is not remembered: the fetchers are asked again at the next switch, and
        // the active flag serves until then.
        if (!setMacroFunc)
            if (IMaterialFetchers* m = DirectorServices::Current().materials) setMacroFunc = m->SetMacroFunc(node);
        const bool byKeyword = setMacroFunc && !(!hide && hiddenByFlag_);
        if (byKeyword) {
            setMacroFunc(kHideKeyword, hide);
        } else {
            CoreFoundation::UObjectHelper::SetActive(node, !hide);
        }
        hiddenByFlag_ = hide && !byKeyword;
        (hide ? OnEnterCallback() : OnExitCallback()).Invoke(node);
    }
    // Set without a node too, so the flag follows the clip's span even when there was nothing to
    // switch.
    curHide = hide;
}

void HideGameObject::OnStop() {
    // Must come before the switch is dropped: Apply shows the node through the function that hid
    // it, and none is held after the stop.
    Apply(false);
    DirectorClip::OnStop();
    setMacroFunc = nullptr;
}

void HideGameObject::OnShutdown() {
    Apply(false);
    DirectorClip::OnShutdown();
    setMacroFunc = nullptr;
}

}  // namespace vantor::director
