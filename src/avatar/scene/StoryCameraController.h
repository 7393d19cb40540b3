#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "assets/TPSCameraController.h"
#include "engine/math/Vector3.h"

namespace vantor::engine {
class Object;
}

namespace vantor::avatar {

struct CameraMoveData {
    bool Active = false;
    engine::Vector3 Accomplish;  // the target point
    engine::Vector3 Step;  // change per second
    float CurretTime = 0, TargetTime = 0;
    std::function<void()> CallBack;
};

struct CameraAlterData {
    bool Active = false;
    float Accomplish = 0;
    float Step = 0;
    float CurretTime = 0, TargetTime = 0;
    std::function<void()> CallBack;
};

// What a clip load carries until it completes.
struct CameraAniInfo {
    int32_t id = 0;
    std::string name;
    int32_t playType = 0;
    std::function<void()> start, end;
};

// The camera of story scenes: the third-person camera without smoothing (it takes the requested
// yaw, pitch and zoom every frame and sits at the look-at point less the view times the zoom),
// plus timed linear steps and camera clips on the main camera.
class StoryCameraController : public assets::TPSCameraController {
    VANTOR_SYSTEM_TYPE(StoryCameraController)
public:
    StoryCameraController();

    engine::Vector3 FollowPosition;
    CameraMoveData move;
    CameraAlterData rotation, oblique, distance;

    void CameraMove(engine::Vector3 targetPos, float time, std::function<void()> callBack = {});
    void CameraRotation(float rotationAngle, float time, std::function<void()> callBack = {});
    void CameraOblique(float obliqueAngle, float time, std::function<void()> callBack = {});
    void CameraDistance(float intervalDistance, float time, std::function<void()> callBack = {});
    // Ends every step at once at its target, without callbacks.
    void ResetCameraController();

    // `startback` runs when the clip starts, `endBack` once when it ends or is stopped.
    void CameraAnimationPlay(const std::string& name, int32_t playType, std::function<void()> startback = {},
                             std::function<void()> endBack = {});
    void CameraAnimationStopAll();

    void OnLateUpdating() override;

private:
    void CameraAnimationLoaded(engine::Object* clip, const CameraAniInfo& info);
    void PlayClip(const CameraAniInfo& info);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // pending loads check it
};

}  // namespace vantor::avatar
