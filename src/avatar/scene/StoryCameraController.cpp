/*
 * Drives the third-person camera through timed moves and through animation clips on the main
 * camera. The step calls only record a change; OnLateUpdating advances the running steps each
 * frame and then places the manager's transform, while ResetCameraController jumps running steps
 * to their ends. Clips take a second path: CameraAnimationPlay loads the clip if the camera lacks
 * it, and PlayClip starts it. The two paths meet in IsEnabled, which a freshly loaded clip clears
 * and without which no step advances.
 */
#include "avatar/scene/StoryCameraController.h"

#include "assets/CameraManager.h"
#include "avatar/scene/SceneServices.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Transform.h"
#include "framework/log/Log.h"

namespace vantor::avatar {

using engine::Vector3;

namespace {

// Script callbacks run protected: a failing one is logged and the camera goes on.
void ProtectedCall(const std::function<void()>& fn) {
    if (!fn) return;
    try {
        fn();
    } catch (const std::exception& e) {
        CoreFoundation::Log::Exception(e);
    }
}

// Adds Step * dt to the value the getter returns and, once the time is up, writes Accomplish
// itself, so rounding or a long last frame does not shift the end value.
template <class Get, class Set>
void AdvanceStep(CameraAlterData& d, float dt, Get get, Set set) {
    if (!d.Active) return;
    d.CurretTime += dt;
    set(get() + d.Step * dt);
    if (d.CurretTime >= d.TargetTime) {
        set(d.Accomplish);
        // A step of the same kind started from the callback is cancelled by the line after it.
        std::function<void()> cb = d.CallBack;
        // The local copy keeps the function alive while it runs, since starting the same kind of
        // step from inside it replaces d.CallBack.
        if (cb) cb();
        d.Active = false;
    }
}

// Records a linear change relative to the start: from yaw 10, a change of 90 in 2 seconds gives
// Accomplish 100 and Step 45 per second, so a frame of 0.5 seconds adds 22.5. A step still running
// is overwritten, and its callback is dropped without being called.
void StartStep(CameraAlterData& d, float from, float by, float time, std::function<void()> cb) {
    d.Active = true;
    d.Accomplish = from + by;
    d.Step = by / time;
    d.CurretTime = 0;
    d.TargetTime = time;
    d.CallBack = std::move(cb);
}

void EndStep(CameraAlterData& d) {
    d.Active = false;
    d.TargetTime = 0;
}

ICameraClips& ClipService() { return *SceneServices::Current().cameraClips; }

}  // namespace

StoryCameraController::StoryCameraController() { SmoothMode = assets::TPSCameraSmoothMode::Never; }

void StoryCameraController::CameraMove(Vector3 targetPos, float time, std::function<void()> callBack) {
    // The move starts where the followed object stands now, and the target is released so that the
    // move alone sets the look-at point.
    if (engine::GameObject* f = FollowTarget()) {
        FollowPosition = f->transform()->position();
        SetFollowTarget(nullptr);
    }
    move.Active = true;
    move.Accomplish = targetPos;
    // Unlike the other steps, the argument is an absolute point: from (0,0,0) to (10,0,0) in 2
    // seconds the step is (5,0,0) per second.
    move.Step = (targetPos - FollowPosition) / time;
    move.CurretTime = 0;
    move.TargetTime = time;
    move.CallBack = std::move(callBack);
}

void StoryCameraController::CameraRotation(float a, float time, std::function<void()> cb) {
    StartStep(rotation, YawAngle(), a, time, std::move(cb));
}
void StoryCameraController::CameraOblique(float a, float time, std::function<void()> cb) {
    StartStep(oblique, PitchAngle(), a, time, std::move(cb));
}
void StoryCameraController::CameraDistance(float d, float time, std::function<void()> cb) {
    StartStep(distance, ZoomValue(), d, time, std::move(cb));
}

void StoryCameraController::OnLateUpdating() {
    if (!IsEnabled) return;
    const float dt = engine::Time::deltaTime();
    AdvanceStep(
        rotation, dt, [&] { return YawAngle(); }, [&](float v) { SetYawAngle(v); });
    AdvanceStep(
        oblique, dt, [&] { return pitchAngleMovement; }, [&](float v) { SetPitchAngle(v); });
    AdvanceStep(
        distance, dt, [&] { return zoomMovement; }, [&](float v) { SetZoomValue(v); });
    ProcessPitch(kSkip);
    ProcessRotation(kSkip);
    ProcessZooming(kSkip);
    if (move.Active) {
        move.CurretTime += dt;
        FollowPosition = FollowPosition + move.Step * dt;
        if (move.CurretTime >= move.TargetTime) {
            // The end point is set before the callback, which therefore sees the move finished;
            // Active is cleared after it, so a move started inside the callback does not run on.
            FollowPosition = move.Accomplish;
            std::function<void()> cb = move.CallBack;
            if (cb) cb();
            move.Active = false;
        }
        currentPosition = FollowPosition + FollowTargetOffset;
    } else {
        ProcessMovement(kSkip);
    }
    if (!Manager) return;
    engine::Transform* t = Manager->transform();
    // For a look-at point (0,1,0), direction (0,0,1) and zoom 5 the camera stands at (0,1,-5).
    t->set_position(currentPosition - currentDirection * ZoomValue());
    if (currentDirection.sqrMagnitude() > 0)
        t->set_rotation(engine::Quaternion::LookRotation(currentDirection, Vector3::up()));
}

void StoryCameraController::ResetCameraController() {
    // Only a running step is applied: Accomplish keeps its old value after a step ends, and using
    // it would throw the camera back to an earlier target.
    if (distance.Active) SetZoomValue(distance.Accomplish);
    if (oblique.Active) SetPitchAngle(oblique.Accomplish);
    if (rotation.Active) SetYawAngle(rotation.Accomplish);
    ProcessZooming(kSkip);
    ProcessPitch(kSkip);
    if (move.Active) {
        if (Manager) {
            engine::Transform* t = Manager->transform();
            t->set_position(move.Accomplish + FollowTargetOffset - t->forward() * ZoomValue());
        }
        // The look-at point lands there too, or the next late step would put the camera back
        // where the move was cut off.
        FollowPosition = move.Accomplish;
        currentPosition = move.Accomplish + FollowTargetOffset;
    }
    EndStep(distance);
    EndStep(oblique);
    EndStep(rotation);
    move.Active = false;
    move.TargetTime = 0;
}

void StoryCameraController::CameraAnimationPlay(const std::string& name, int32_t playType,
                                                std::function<void()> startback, std::function<void()> endBack) {
    engine::Camera* cam = assets::CameraManager::MainCamera();
    if (!cam) return;
    if (!ClipService().HasPlayer(cam)) {
        engine::Console::Log("[TPSCameraController.CameraAnimationPlay] MainCamera creat a Animation Component!");
        ClipService().AddPlayer(cam);
    }
    CameraAniInfo info{0, name, playType, std::move(startback), std::move(endBack)};
    if (ClipService().HasClip(cam, name)) {
        PlayClip(info);
        return;
    }
    // The load callback holds a plain this, so it first checks the token, which expires with the
    // controller; info is copied because this call may return before the load completes.
    std::weak_ptr<bool> alive = alive_;
    ClipService().LoadClip(name, [this, alive, info](engine::Object* clip) {
        if (alive.lock()) CameraAnimationLoaded(clip, info);
    });
}

void StoryCameraController::CameraAnimationLoaded(engine::Object* clip, const CameraAniInfo& info) {
    if (!clip) {
        engine::Console::Log("[TPSCameraController.CameraAnimationLoaded] AnimationClip is no exist!");
        return;
    }
    engine::Camera* cam = assets::CameraManager::MainCamera();
    if (!cam || !ClipService().HasPlayer(cam)) return;
    // OnLateUpdating returns at once while this is false, so steps pause and the transform is left
    // alone until it is set again.
    IsEnabled = false;
    // Two requests for one clip can both be loading; the second to arrive finds it already added.
    if (!ClipService().HasClip(cam, info.name)) ClipService().AddClip(cam, clip, info.name);
    PlayClip(info);
}

void StoryCameraController::PlayClip(const CameraAniInfo& info) {
    engine::Camera* cam = assets::CameraManager::MainCamera();
    if (!cam || !ClipService().HasPlayer(cam)) return;
    ClipService().EnablePlayer(cam);
    if (info.playType != 0 && info.playType != 1) {
        engine::Console::Log("[TPSCameraController.onCameraAnimationPlay] type " + std::to_string(info.playType) +
                             " is no exist!");
        return;
    }
    if (info.playType == 1 && !ClipService().IsPlaying(cam)) {
        engine::Console::Log("[TPSCameraController.onCameraAnimationPlay] is no playing!__type:1");
        return;
    }
    // The flag is shared, as copies of the end handler must agree that it has run; it is set
    // before the call, so a script that stops the clip from its end callback does not run it
    // twice.
    auto fired = std::make_shared<bool>(false);
    auto end = info.end;
    ClipService().Play(
        cam, info.name, info.playType == 1, [start = info.start] { ProtectedCall(start); },
        [fired, end] {
            if (*fired) return;
            *fired = true;
            ProtectedCall(end);
        });
}

void StoryCameraController::CameraAnimationStopAll() {
    if (engine::Camera* cam = assets::CameraManager::MainCamera(); cam && ClipService().HasPlayer(cam))
        ClipService().StopAll(cam);
}

VANTOR_DEFINE_SYSTEM_TYPE(StoryCameraController, "StoryCameraController", assets::TPSCameraController)
void StoryCameraController::Bind(engine::ClassBuilder<StoryCameraController>&) {}

}  // namespace vantor::avatar
