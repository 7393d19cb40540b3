/*
 * Lends the main camera to a story controller for scripted scenes and later gives it back.
 * InterveneController records the third-person view, installs the story controller and starts it
 * from that view; RestoreController puts the shared third-person controller back and hands it the
 * recorded view. In between, scripts may steer the story controller or replace the recorded view.
 * The controller, the flag that says who drives the camera and the recorded view share one state
 * struct. The move and animation functions do not check that flag, so scripts should intervene
 * first.
 */
#include "services/modules/StoryCameraCtrl.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/host/Lua.h"
#include "assets/CameraManager.h"
#include "avatar/scene/StoryCameraController.h"
#include "engine/animation/Animation.h"
#include "engine/core/Error.h"
#include "engine/core/Ref.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/script/LuaRef.h"
#include "framework/log/Log.h"
#include "services/modules/UtilProxy.h"

namespace vantor::services {

using assets::CameraManager;
using assets::TPSCameraController;
using avatar::StoryCameraController;
using engine::CallablePtr;
using engine::Variant;

namespace {

// The five values that make a third-person view.
struct StoryView {
    engine::Ref<engine::GameObject> followTarget;
    engine::Vector3 followTargetOffset;
    float yawAngle = 0, pitchAngle = 0, zoomValue = 0;

    // Also accepts the story controller, which is itself a TPSCameraController; that is how one
    // view can travel in both directions.
    static StoryView Of(const TPSCameraController& c) {
        return {engine::Ref<engine::GameObject>(c.FollowTarget()), c.FollowTargetOffset, c.YawAngle(), c.PitchAngle(),
                c.ZoomValue()};
    }
    // Has to write the same five values that Of reads; a value added to only one of them would be
    // lost at a handover.
    void GiveTo(TPSCameraController& c) const {
        c.SetFollowTarget(followTarget.get());
        c.FollowTargetOffset = followTargetOffset;
        c.SetYawAngle(yawAngle);
        c.SetPitchAngle(pitchAngle);
        c.SetZoomValue(zoomValue);
    }
};

struct StoryCameraCtrlState {
    std::shared_ptr<StoryCameraController> controller;  // made once, on first use
    // True from a successful StoryIntervene to StoryRestore. It makes a repeated call of either
    // one do nothing.
    bool storyControlled = false;
    // StoryRestore hands this view over. The two RenewLast functions may replace it meanwhile, so
    // the camera can come back to a newer view; one recorded outside an intervention is
    // overwritten by the next StoryIntervene.
    StoryView last;  // the recorded view
};
engine::StateSlot<StoryCameraCtrlState> storyCameraCtrlState;
StoryCameraCtrlState& StoryS() { return storyCameraCtrlState.Get("StoryCameraCtrl"); }

StoryCameraController& StoryCtrl() {
    auto& c = StoryS().controller;
    if (!c) c = std::make_shared<StoryCameraController>();
    return *c;
}

// A null callable gives an empty function, not a wrapper around nothing. A std::exception from the
// script is logged here, so it does not travel into the camera code that runs the action.
std::function<void()> StoryAction(CallablePtr cb) {
    if (!cb) return {};
    return [cb] {
        try {
            std::vector<Variant> results;
            cb->Invoke({}, results);
        } catch (const std::exception& e) {
            CoreFoundation::Log::Error(std::string("StoryCameraCtrl: a callback failed: ") + e.what());
        }
    };
}

// Keeps step times above zero: 0 and -2 both become 0.001, while 0.5 stays. With the constant as
// first argument a NaN also gives 0.001, because std::max returns its first argument when the
// comparison is false.
float StoryStepTime(float time) { return std::max(0.001f, time); }

void StoryIntervene() {
    StoryCameraCtrlState& s = StoryS();
    if (s.storyControlled) return;
    UtilProxy::MainCameraController();
    CameraManager* main = CameraManager::Main();
    // A missing camera manager, a missing controller and one of another type all end in null here,
    // and the throw comes before any state has changed.
    auto* old = main ? dynamic_cast<TPSCameraController*>(main->Controller()) : nullptr;
    if (!old)
        throw InvalidOperationError(
            "StoryCameraCtrl.InterveneController: the main camera is not driven by a third-person controller");
    // Held while replaced: the manager may have been its last owner.
    std::shared_ptr<assets::CameraController> keep = old->weak_from_this().lock();
    s.storyControlled = true;
    old->IsEnabled = false;
    // Must come before `s.controller` is used below: on first use this call creates the
    // controller, and without it SetController would be given a null pointer.
    StoryCameraController& story = StoryCtrl();
    main->SetController(std::static_pointer_cast<assets::CameraController>(s.controller));
    story.IsEnabled = true;
    // Reads the old controller after it has been replaced, which is why `keep` has to live this
    // far.
    s.last = StoryView::Of(*old);
    s.last.GiveTo(story);
    story.SkipAnimation();
}

// Undoes StoryIntervene, but installs the controller that UtilProxy shares, not the object
// StoryIntervene found on the camera. With no main camera manager only the installation is
// skipped; the view is still handed over and the flag cleared.
void StoryRestore() {
    StoryCameraCtrlState& s = StoryS();
    if (!s.storyControlled) return;
    StoryCameraController& story = StoryCtrl();
    story.ResetCameraController();
    story.IsEnabled = false;
    const std::shared_ptr<TPSCameraController>& shared = UtilProxy::MainCameraController();
    if (CameraManager* main = CameraManager::Main())
        main->SetController(std::static_pointer_cast<assets::CameraController>(shared));
    shared->IsEnabled = true;
    s.last.GiveTo(*shared);
    // Called after the view has been handed over, in the same order as in StoryIntervene.
    shared->SkipAnimation();
    s.last = StoryView();
    s.storyControlled = false;
}

// Name and instance id of `go` under two keys, when it exists.
void PutNodeInfo(engine::LuaTable& t, engine::GameObject* go, const char* nameKey, const char* idKey) {
    // Without an object both keys stay unset, and the script reads nil for them.
    if (!go) return;
    t.RawSet(nameKey, Variant(go->name()));
    // The id is passed as decimal text, so -1204 arrives as "-1204".
    t.RawSet(idKey, Variant(std::to_string(go->GetInstanceID())));
}

// The most derived type is tested first: a StoryCameraController also passes the
// TPSCameraController cast, so the reverse order would report the wrong name.
const char* ControllerClassName(assets::CameraController* c) {
    if (dynamic_cast<StoryCameraController*>(c)) return "StoryCameraController";
    if (dynamic_cast<TPSCameraController*>(c)) return "TPSCameraController";
    return "CameraController";
}

engine::LuaTablePtr StoryCameraInfo() {
    app::QVLuaState* lua = app::Lua::lua();
    if (!lua) throw InvalidOperationError("StoryCameraCtrl.ShowCameraInfo: the script host is not running");
    lua_State* L = lua->L();
    lua_newtable(L);
    // The reference is taken while the table is still on the Lua stack. The pop then leaves the
    // stack as it was, and the reference keeps the table from being collected.
    engine::LuaTablePtr t = lua->RefTable(-1);
    lua_pop(L, 1);
    StoryCameraController& story = StoryCtrl();
    PutNodeInfo(*t, story.FollowTarget(), "FollowTarget", "FollowTargetInstanceId");
    PutNodeInfo(*t, story.ForceFollowTarget(), "ForceFollowTarget", "ForceFollowTargetInstanceId");
    if (TPSCameraController* steering = UtilProxy::MakeTPSCameraController()) {
        PutNodeInfo(*t, steering->FollowTarget(), "MainFollowTarget", "MainFollowTargetInstanceId");
        PutNodeInfo(*t, steering->ForceFollowTarget(), "MainForceFollowTarget", "MainForceFollowTargetInstanceId");
    }
    if (CameraManager* main = CameraManager::Main(); main && main->Controller()) {
        t->RawSet("ControllerType", Variant(std::string(ControllerClassName(main->Controller()))));
        // These are texts, not booleans. In Lua the text "False" counts as true, so a script has
        // to compare it.
        t->RawSet("ControllerIsEnable", Variant(std::string(main->Controller()->IsEnabled ? "True" : "False")));
    }
    return t;
}

}  // namespace

VANTOR_STATE(kStoryCameraCtrlState, "StoryCameraCtrl", storyCameraCtrlState);

void StoryCameraCtrl::Register(engine::TypeRegistration& r) {
    r.Library("StoryCameraCtrlProxy", [](engine::ClassBuilder<void>& b) {
        b.ScriptName("GameWorld.Luas.Proxies.StoryCameraCtrlProxy")
            .StaticMethod("InterveneController", [] { StoryIntervene(); })
            .StaticMethod("ResetController",
                          [] {
                              // Resets the story controller but keeps it in charge; outside an
                              // intervention nothing happens.
                              if (StoryS().storyControlled) StoryCtrl().ResetCameraController();
                          })
            .StaticMethod("RestoreController", [] { StoryRestore(); })
            .StaticMethod("RenewLastFromStoryCamera",
                          [] {
                              if (StoryS().storyControlled) StoryS().last = StoryView::Of(StoryCtrl());
                          })
            .StaticMethod("RenewLastFromMainCamera",
                          [] { StoryS().last = StoryView::Of(*UtilProxy::MainCameraController()); })
            .StaticMethod("CameraFollow",
                          [](engine::Transform* target) {
                              // Resets first, so the new target is set on a cleared controller. A
                              // null target clears the follow target.
                              StoryCameraController& story = StoryCtrl();
                              story.ResetCameraController();
                              story.SetFollowTarget(target ? target->gameObject() : nullptr);
                              story.SkipAnimation();
                              // Enables whichever controller drives the main camera, which need
                              // not be the story controller.
                              if (CameraManager* main = CameraManager::Main(); main && main->Controller())
                                  main->Controller()->IsEnabled = true;
                          })
            .StaticMethod("CameraMove",
                          [](engine::Vector3 pos, float time, CallablePtr cb) {
                              // The move, rotation, oblique and distance calls share this pattern:
                              // the time is raised to the minimum, and a null callback becomes an
                              // empty function.
                              StoryCtrl().CameraMove(pos, StoryStepTime(time), StoryAction(std::move(cb)));
                          })
            .StaticMethod("CameraRotation",
                          [](float angle, float time, CallablePtr cb) {
                              StoryCtrl().CameraRotation(angle, StoryStepTime(time), StoryAction(std::move(cb)));
                          })
            .StaticMethod("CameraOblique",
                          [](float angle, float time, CallablePtr cb) {
                              StoryCtrl().CameraOblique(angle, StoryStepTime(time), StoryAction(std::move(cb)));
                          })
            .StaticMethod("CameraDistance",
                          [](float distance, float time, CallablePtr cb) {
                              StoryCtrl().CameraDistance(distance, StoryStepTime(time), StoryAction(std::move(cb)));
                          })
            .StaticMethod("CameraAnimationPlay",
                          [](const std::string& name, int playType, CallablePtr startback, CallablePtr endBack) {
                              // Start and end callbacks are wrapped separately, so a failure in
                              // the first does not stop the second from being called.
                              StoryCtrl().CameraAnimationPlay(name, int32_t(playType),
                                                              StoryAction(std::move(startback)),
                                                              StoryAction(std::move(endBack)));
                          })
            .StaticMethod("SetCameraCtrlEnable",
                          [](bool val) {
                              // Enabling also switches off the Animation component on the main
                              // camera's object, if there is one. Passing false does not switch it
                              // on again.
                              if (val)
                                  if (engine::Camera* cam = CameraManager::MainCamera())
                                      if (auto* clips = cam->gameObject()->GetComponent<engine::Animation>())
                                          clips->set_enabled(false);
                              // Stands outside the nested ifs, so it runs for both values and even
                              // without a main camera.
                              StoryCtrl().IsEnabled = val;
                          })
            .StaticMethod("CameraAnimationStopAll", [] { StoryCtrl().CameraAnimationStopAll(); })
            .StaticMethod("ShowCameraInfo", [] { return StoryCameraInfo(); });
    });
}

}  // namespace vantor::services
