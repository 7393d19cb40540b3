#pragma once
#include <functional>
#include <memory>
#include <string>

#include "director/DirectorClip.h"
#include "framework/values/Delegate.h"
#include "variables/NObject.h"

namespace vantor::director {

// Hides `target` over the clip's span, forwards or backwards: a skinned world object through its
// material keyword "HIDE_ON" (the node stays active), any other node by deactivating it. Every
// hide and show is announced with the node (the object registry freezes and resumes the object's
// animation on them).
class HideGameObject : public DirectorClip {
    VANTOR_OBJECT(HideGameObject, DirectorClip)
public:
    using NodeEvent = CoreFoundation::Event<engine::GameObject*>;
    static constexpr const char* kHideKeyword = "HIDE_ON";

    std::shared_ptr<CoreFoundation::NObject> target = std::make_shared<CoreFoundation::NObject>();
    bool curHide = false;
    // The node's keyword switch, asked of the material fetchers once and kept until stop.
    std::function<void(const std::string&, bool)> setMacroFunc;

    // Raised after the clip hid its target, and after it showed it again (the runtime's).
    static NodeEvent& OnEnterCallback();
    static NodeEvent& OnExitCallback();

    void OnEnter() override { Apply(true); }
    void OnReverseEnter() override { Apply(true); }
    void OnExit() override { Apply(false); }
    void OnReverseExit() override { Apply(false); }
    void OnStop() override;
    void OnShutdown() override;

private:
    void Apply(bool hide);
    bool hiddenByFlag_ = false;
};

}  // namespace vantor::director
