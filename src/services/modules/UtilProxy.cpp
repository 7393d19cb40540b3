/*
 * Gives the scripts the third-person camera, the main camera and tweens. Steering and reading
 * calls go through MakeTPSCameraController, which first puts the shared controller on the main
 * camera manager when no third-person one is there; without a manager they do nothing or answer
 * zero or nil. The shared controller, the UI camera, the controller choice and the camera tween
 * list live in one state object reached through UtilS(). Tween functions hand scripts a shared
 * box, and the yaw and location tweens are also listed so that RestCameraTweeners can kill them
 * together.
 */
#include "services/modules/UtilProxy.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "assets/CameraManager.h"
#include "assets/TPSCameraController.h"
#include "engine/core/Ref.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/tween/Tween.h"
#include "framework/boot/App.h"
#include "framework/helpers/UObjectHelper.h"
#include "services/modules/GlidoController.h"
#include "services/modules/UtilProxyState.h"
#include "ui/hud/UIObjectImage.h"

namespace vantor::services {

using assets::CameraManager;
using assets::TPSCameraController;
using engine::CallablePtr;
using engine::Tween;
using engine::Variant;

namespace {

engine::StateSlot<UtilProxyState> utilProxyState;

using UtilTweenPtr = std::shared_ptr<Tween>;
// Boxes a copy, so the box a script holds has its own lifetime, apart from the Tween values kept
// in cameraTweeners.
UtilTweenPtr UtilBox(Tween t) { return std::make_shared<Tween>(t); }

// Turns the plain pointer back into shared ownership through the object's own weak reference. This
// works only for a controller already owned by a shared_ptr, as the shared one is; otherwise
// lock() answers null, as it does for a null argument.
std::shared_ptr<TPSCameraController> SharedTps(TPSCameraController* c) {
    return c ? std::static_pointer_cast<TPSCameraController>(c->weak_from_this().lock()) : nullptr;
}

// Null both when there is no main manager and when that manager has no camera, so callers test
// just the one pointer.
engine::Camera* MainManagerCamera() {
    CameraManager* m = CameraManager::Main();
    return m ? m->Camera() : nullptr;
}

// A missing function is skipped silently, results are dropped, and an exception from the script is
// not caught here but goes on to whoever called.
void CallUtilScript(const CallablePtr& fn, std::span<const Variant> args) {
    if (!fn) return;
    std::vector<Variant> results;
    fn->Invoke(args, results);
}

// Passes exactly one argument: the shorter GlidoValue overloads leave `arg` default-made, and the
// callback still receives that empty value.
void RunGlidoComplete(const CallablePtr& callback, const Variant& arg) { CallUtilScript(callback, std::span(&arg, 1)); }

UtilTweenPtr StartGlidoValue(CallablePtr funcSet, float startValue, float endValue, float duration,
                             CallablePtr callback, Variant arg) {
    // The current value lives on the heap because the getter and the setter share it and outlive
    // this call. For a tween from 0 to 10 the getter first answers 0; a step to 2.5 stores 2.5,
    // calls funcSet(2.5), and the getter answers 2.5 from then on.
    auto value = std::make_shared<float>(startValue);
    Tween t = Tween::ToFloat([value] { return *value; },
                             [value, funcSet](float v) {
                                 *value = v;
                                 Variant a(static_cast<double>(v));
                                 CallUtilScript(funcSet, std::span(&a, 1));
                             },
                             endValue, duration);
    // The completion handler is attached only when a callback was given; it captures the callback
    // and its argument by value because it runs after this function has returned.
    if (callback) t.OnComplete([callback, arg] { RunGlidoComplete(callback, arg); });
    return UtilBox(t);
}

// A tween of one of the main camera manager's observe values; it ends with the manager.
using ObserveGet = float (CameraManager::*)() const;
using ObserveSet = void (CameraManager::*)(float);
// The member pointers pick which observe value is read and written, so one body serves location,
// pitch and zoom. Without a main manager the answer is a default Tween, which callers recognise by
// IsValid() being false.
Tween ObserveTween(float duration, float value, ObserveGet get, ObserveSet set) {
    CameraManager* m = CameraManager::Main();
    if (!m) return {};
    // Both lambdas hold a Ref and test it on each call, since the manager can be destroyed while
    // the tween still exists; a plain pointer would dangle then.
    engine::Ref<CameraManager> keep(m);
    return Tween::ToFloat([keep, get] { return keep ? (keep.get()->*get)() : 0.f; },
                          [keep, set](float v) {
                              if (keep) (keep.get()->*set)(v);
                          },
                          value, duration)
        .SetTarget(m);
}

// Scripts get nil in place of a box around an invalid tween, so they can test the result directly.
UtilTweenPtr UtilBoxOrNil(Tween t) { return t.IsValid() ? UtilBox(t) : nullptr; }

// A tween of one of an object image's offsets; it ends with the image.
template <engine::Vector3 ui::UIObjectImage::*Offset>
UtilTweenPtr ObjectImageTween(ui::UIObjectImage* obj, float duration, engine::Vector3 to) {
    if (!obj) return nullptr;
    // The Ref goes empty when the image is destroyed: the getter then answers a zero vector and
    // the setter writes nothing.
    engine::Ref<ui::UIObjectImage> keep(obj);
    // The offset has three parts but travels through a four-part vector; the fourth is 0 on both
    // ends and is dropped again when the setter writes back.
    Tween t = Tween::To(
        [keep] {
            engine::Vector3 v = keep ? keep.get()->*Offset : engine::Vector3();
            return engine::Vector4(v.x, v.y, v.z, 0);
        },
        [keep](const engine::Vector4& v) {
            if (keep) keep.get()->*Offset = engine::Vector3(v.x, v.y, v.z);
        },
        engine::Vector4(to.x, to.y, to.z, 0), duration);
    return UtilBox(t.SetTarget(obj));
}

// Wraps `f` so that the controller is looked up at each call, not when the function is bound: the
// manager or its controller may have changed in between. With no controller the call is dropped.
template <class F>
auto SteerTps(F&& f) {
    return [f = std::forward<F>(f)](auto... args) {
        if (TPSCameraController* c = UtilProxy::MakeTPSCameraController()) f(*c, args...);
    };
}
// The reading counterpart of SteerTps. It answers 0 when there is no controller, which a script
// cannot tell from a real 0. Reading goes through the same lookup as steering, so even a getter
// may install the shared controller.
template <class F>
auto ReadTps(F&& f) {
    return [f = std::forward<F>(f)]() -> float {
        TPSCameraController* c = UtilProxy::MakeTPSCameraController();
        return c ? f(*c) : 0.f;
    };
}

}  // namespace

VANTOR_STATE(kUtilProxyState, "UtilProxy", utilProxyState);

UtilProxyState& UtilS() { return utilProxyState.Get("UtilProxy"); }

// Answers a reference into the state, so a changed limit counts for HTTP requests whose routine
// starts afterwards.
UtilProxy::Config& UtilProxy::Settings() { return UtilS().config; }

// The state keeps its own share of the controller, so its angles, zoom and speeds survive while
// another controller drives the camera. The reference answered is to that stored pointer, not a
// copy.
const std::shared_ptr<TPSCameraController>& UtilProxy::MainCameraController() {
    auto& c = UtilS().mainCameraController;
    if (!c) c = std::make_shared<TPSCameraController>();
    return c;
}

TPSCameraController* UtilProxy::MakeTPSCameraController() {
    CameraManager* main = CameraManager::Main();
    if (!main) return nullptr;
    // The cast is null both for a missing controller and for one of another type, so either is
    // replaced by the shared one. A third-person controller already there is left alone, even when
    // it is not the shared one.
    if (!dynamic_cast<TPSCameraController*>(main->Controller()))
        main->SetController(std::static_pointer_cast<assets::CameraController>(MainCameraController()));
    // Type 1, set through SetTargetController, directs steering to the shared controller even
    // while another third-person controller drives the camera. With any other value the calls
    // reach the one that is driving.
    if (UtilS().targetControllerType == 1) return UtilS().mainCameraController.get();
    return dynamic_cast<TPSCameraController*>(main->Controller());
}

engine::GameObject* UtilProxy::GetCameraFollowTarget() {
    TPSCameraController* c = MakeTPSCameraController();
    return c ? c->FollowTarget() : nullptr;
}

engine::Camera* UtilProxy::UICamera() {
    // The Ref caches the search result and turns empty once that camera is destroyed, which sends
    // the next call through the search again.
    engine::Ref<engine::Camera>& kept = UtilS().uiCamera;
    if (kept) return kept.get();
    engine::GameObject* root = CoreFoundation::App::gameObject();
    if (!root) return nullptr;
    engine::Camera* found = nullptr;
    // The callback answers false once a camera is found. A node with the right name but no Camera
    // component leaves `found` null, so the walk goes on to later nodes.
    CoreFoundation::UObjectHelper::Foreach(root->transform(), [&](engine::Transform* t) {
        if (t->gameObject()->name() == "UICamera") found = t->gameObject()->GetComponent<engine::Camera>();
        return found == nullptr;
    });
    // A failed search stores an empty Ref, so the miss is not remembered and a camera created
    // later can still be found.
    kept = engine::Ref<engine::Camera>(found);
    return found;
}

// Both halves add to the same builder, so scripts see the camera functions and the service
// functions as one library.
void UtilProxy::Register(engine::TypeRegistration& r) {
    r.Library("UtilProxy", [](engine::ClassBuilder<void>& b) {
        b.ScriptName("GameWorld.Luas.Proxies.UtilProxy");
        BindCamera(b);
        BindServices(b);
    });
}

// Getters bind the result of ReadTps directly, as it takes no arguments. Setters need a lambda
// around SteerTps, because that returns a callable with `auto` parameters from which no argument
// types can be read; the outer lambda states them.
void UtilProxy::BindCamera(engine::ClassBuilder<void>& b) {
    using engine::Transform;
    using engine::Vector3;
    // Scripts receive shared ownership, so a controller they keep stays alive after the manager
    // has moved on to another one.
    b.StaticMethod("MakeTPSCameraController", [] { return SharedTps(MakeTPSCameraController()); })
        .StaticProperty<engine::Camera*>("UICamera", [] { return UICamera(); })
        .StaticMethod("GetCameraFollowTarget",
                      []() -> Transform* {
                          engine::GameObject* go = GetCameraFollowTarget();
                          return go ? go->transform() : nullptr;
                      })
        .StaticMethod("SetCameraFollowTarget",
                      [](Transform* t) {
                          // A null transform clears the follow target; it is passed on as null,
                          // not ignored.
                          SteerTps([](TPSCameraController& c, Transform* t) {
                              c.SetFollowTarget(t ? t->gameObject() : nullptr);
                          })(t);
                      })
        .StaticMethod(
            "SetCameraFollowTargetOffset",
            [](Vector3 v) { SteerTps([](TPSCameraController& c, Vector3 v) { c.FollowTargetOffset = v; })(v); })
        .StaticMethod("SetCameraCtrlEnable",
                      [](bool on) { SteerTps([](TPSCameraController& c, bool on) { c.IsEnabled = on; })(on); })
        .StaticMethod("CameraSkipAnimation", [] { SteerTps([](TPSCameraController& c) { c.SkipAnimation(); })(); })
        .StaticMethod("SetCameraMoveSpeed",
                      [](float v) { SteerTps([](TPSCameraController& c, float v) { c.SetMoveAcceleration(v); })(v); })
        .StaticMethod("SetCameraZoomValue",
                      [](float v) { SteerTps([](TPSCameraController& c, float v) { c.SetZoomValue(v); })(v); })
        .StaticMethod("GetCameraZoomValue", ReadTps([](TPSCameraController& c) { return c.ZoomValue(); }))
        .StaticMethod("SetCameraZoomSpeed",
                      [](float v) { SteerTps([](TPSCameraController& c, float v) { c.ZoomSpeed = v; })(v); })
        .StaticMethod("GetCameraZoomSpeed", ReadTps([](TPSCameraController& c) { return c.ZoomSpeed; }))
        .StaticMethod("SetCameraPitchAngle",
                      [](float v) { SteerTps([](TPSCameraController& c, float v) { c.SetPitchAngle(v); })(v); })
        .StaticMethod("GetCameraPitchAngle", ReadTps([](TPSCameraController& c) { return c.PitchAngle(); }))
        .StaticMethod("SetCameraPitchAngleSpeed",
                      [](float v) { SteerTps([](TPSCameraController& c, float v) { c.PitchSpeed = v; })(v); })
        .StaticMethod("GetCameraPitchAngleSpeed", ReadTps([](TPSCameraController& c) { return c.PitchSpeed; }))
        .StaticMethod("SetCameraYawAngle",
                      [](float v) { SteerTps([](TPSCameraController& c, float v) { c.SetYawAngle(v); })(v); })
        .StaticMethod("GetCameraYawAngle", ReadTps([](TPSCameraController& c) { return c.YawAngle(); }))
        .StaticMethod("SetTargetController", [](int type) { UtilS().targetControllerType = int32_t(type); });

    // The main camera.
    b.StaticMethod("SetMainCameraEnable",
                   [](bool on) {
                       if (engine::Camera* cam = CameraManager::MainCamera()) cam->set_enabled(on);
                   })
        .StaticMethod("SetCameraFarClip",
                      [](float value) {
                          engine::Camera* cam = MainManagerCamera();
                          if (!cam) return;
                          // The near plane is brought into 0.1 to 10 first, because the lower
                          // bound for the far plane is built from it. That bound is at most 20,
                          // below the upper bound of 500, as std::clamp requires. With a near
                          // plane of 0.3, asking for 5 gives 10.3 and asking for 1000 gives 500.
                          cam->nearClipPlane = std::clamp(cam->nearClipPlane, 0.1f, 10.f);
                          cam->farClipPlane = std::clamp(value, cam->nearClipPlane + 10.f, 500.f);
                      })
        .StaticMethod("SetCameraPos",
                      [](Vector3 pos) {
                          if (engine::Camera* cam = MainManagerCamera()) cam->transform()->set_position(pos);
                      })
        .StaticMethod("SetCameraRotation",
                      [](Vector3 euler) {
                          if (engine::Camera* cam = MainManagerCamera()) cam->transform()->set_eulerAngles(euler);
                      })
        .StaticMethod("SetCameraFieldOfView",
                      [](float value) {
                          // Values outside 15 to 75 are pulled to the nearer end: 90 becomes 75.
                          if (engine::Camera* cam = MainManagerCamera())
                              cam->fieldOfView = std::clamp(value, 15.f, 75.f);
                      })
        .StaticMethod("GetMainCamera", [] { return MainManagerCamera(); });

    // Tweens.
    b.StaticMethod("GlidoValue", [](CallablePtr set, float from, float to,
                                    float d) { return StartGlidoValue(set, from, to, d, {}, {}); })
        .StaticMethod("GlidoValue", [](CallablePtr set, float from, float to, float d,
                                       CallablePtr cb) { return StartGlidoValue(set, from, to, d, cb, {}); })
        .StaticMethod("GlidoValue", [](CallablePtr set, float from, float to, float d, CallablePtr cb,
                                       Variant arg) { return StartGlidoValue(set, from, to, d, cb, arg); })
        .StaticMethod("GlidoComplete", [](CallablePtr cb, Variant arg) { RunGlidoComplete(cb, arg); })
        .StaticMethod("UIObjectImageGlidoPos",
                      [](ui::UIObjectImage* obj, float duration, engine::Vector3 v) {
                          return ObjectImageTween<&ui::UIObjectImage::offsetPosition>(obj, duration, v);
                      })
        .StaticMethod("UIObjectImageGlidoScale",
                      [](ui::UIObjectImage* obj, float duration, engine::Vector3 v) {
                          return ObjectImageTween<&ui::UIObjectImage::offsetScale>(obj, duration, v);
                      })
        .StaticMethod("UIObjectImageGlidoAngles",
                      [](ui::UIObjectImage* obj, float duration, engine::Vector3 v) {
                          return ObjectImageTween<&ui::UIObjectImage::offsetAngles>(obj, duration, v);
                      })
        .StaticMethod("MainCameraGlidoYawAngle",
                      [](float duration, float value) -> UtilTweenPtr {
                          // The tween's lambdas own a share of this controller, so they keep
                          // turning this same one even if the manager is given another while the
                          // tween runs.
                          std::shared_ptr<TPSCameraController> c = SharedTps(MakeTPSCameraController());
                          if (!c) return nullptr;
                          Tween t = Tween::ToFloat([c] { return c->YawAngle(); }, [c](float v) { c->SetYawAngle(v); },
                                                   value, duration);
                          // Kept by value beside the box handed to the script, so
                          // RestCameraTweeners can kill it even after the script has let go of the
                          // box.
                          UtilS().cameraTweeners.push_back(t);
                          return UtilBox(t);
                      })
        .StaticMethod("MainCameraGlidoLocation",
                      [](float duration, float value) {
                          Tween t = ObserveTween(duration, value, &CameraManager::ObserveLocation,
                                                 &CameraManager::SetObserveLocation);
                          // Only a valid tween is listed; without a main manager there is nothing
                          // to kill later.
                          if (t.IsValid()) UtilS().cameraTweeners.push_back(t);
                          return UtilBoxOrNil(t);
                      })
        .StaticMethod("MainCameraGlidoPitchOffset",
                      [](float duration, float value) {
                          // The pitch and zoom tweens, this one and the three below, are not put
                          // in cameraTweeners, so RestCameraTweeners leaves them running; a script
                          // stops them through the box it receives.
                          return UtilBoxOrNil(ObserveTween(duration, value, &CameraManager::ObservePitchOffset,
                                                           &CameraManager::SetObservePitchOffset));
                      })
        .StaticMethod("MainCameraGlidoPitchRange",
                      [](float duration, float value) {
                          return UtilBoxOrNil(ObserveTween(duration, value, &CameraManager::ObservePitchRange,
                                                           &CameraManager::SetObservePitchRange));
                      })
        .StaticMethod("MainCameraGlidoZoomOffset",
                      [](float duration, float value) {
                          return UtilBoxOrNil(ObserveTween(duration, value, &CameraManager::ObserveZoomOffset,
                                                           &CameraManager::SetObserveZoomOffset));
                      })
        .StaticMethod("MainCameraGlidoZoomRange",
                      [](float duration, float value) {
                          return UtilBoxOrNil(ObserveTween(duration, value, &CameraManager::ObserveZoomRange,
                                                           &CameraManager::SetObserveZoomRange));
                      })
        .StaticMethod("RestCameraTweeners",
                      [] {
                          // The list is emptied by the swap before the first kill, so anything
                          // that adds a camera tween during the loop adds to the fresh list and
                          // cannot invalidate the one being walked.
                          std::vector<Tween> tweens;
                          tweens.swap(UtilS().cameraTweeners);
                          for (const Tween& t : tweens) t.Kill(false);
                      })
        .StaticMethod("AddGlidoController", [](engine::GameObject* go) -> GlidoController* {
            if (!go) return nullptr;
            // A second call for the same object answers the component already there, so repeated
            // calls do not stack up controllers.
            if (auto* c = go->GetComponent<GlidoController>()) return c;
            return go->AddComponent<GlidoController>();
        });
}

}  // namespace vantor::services
