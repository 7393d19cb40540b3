/*
 * Separates what callers ask of the camera from the values it shows. The zoom and pitch setters
 * store a request in one field while the matching getters read another, the eased one; yaw has a
 * single field and changes at once. The Process steps take the elapsed time and work on the public
 * eased state, which derived cameras share. Faded scenery is tracked beside this in `hideOcc_`,
 * one entry per node, and is given back when the camera is released.
 */
#pragma once
#include <array>
#include <memory>
#include <vector>

#include "assets/CameraManager.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"

namespace vantor::assets {

enum class TPSCameraSmoothMode : int32_t { Never = 0, Always = 1, Threshold = 2 };

// One faded occluder: its renderer, the material it had and the translucent copy it wears.
struct HideOccusionRenderer {
    engine::Ref<engine::Renderer> renderer;
    engine::Ref<engine::Material> omat;
    std::unique_ptr<engine::Material> nmat;  // owned until restored
    // A new record already counts as one reference.
    int refcount = 1;
    int updateID = 0;
    float fadeTime = 0;
};

// The play camera: keeps its manager's node `ZoomValue` behind the followed node, eases turns,
// follow, zoom and pitch, and fades "HideBuilding" scenery between the camera and the target.
class TPSCameraController : public CameraController {
    VANTOR_SYSTEM_TYPE(TPSCameraController)
public:
    static constexpr float kSkip = 3.4028235e38f;
    // Capacity of `hideOccHitResult_`, so one query into that buffer can report at most ten hits.
    static constexpr int kMaxHits = 10;

    TPSCameraController();
    ~TPSCameraController() override;

    engine::GameObject* FollowTarget() const { return followTarget_.get(); }
    void SetFollowTarget(engine::GameObject* go) { followTarget_ = go; }
    engine::GameObject* ForceFollowTarget() const { return forceFollowTarget_.get(); }
    void SetForceFollowTarget(engine::GameObject* go) { forceFollowTarget_ = go; }
    engine::GameObject* DirectionProxy() const { return directionProxy_.get(); }
    void SetDirectionProxy(engine::GameObject* go) { directionProxy_ = go; }
    engine::Vector3 FollowTargetOffset;

    float YawAngle() const { return yawAngle; }
    void SetYawAngle(float v) { yawAngle = v; }
    float PitchAngle() const { return pitchAngle; }
    // Stores the request only: `PitchAngle()` reads `pitchAngle` and returns the same number right
    // after this call as before it.
    void SetPitchAngle(float v) { pitchAngleMovement = v; }
    float ZoomValue() const { return zoomValue; }
    // Same split as pitch: with `zoomValue` at 15, `SetZoomValue(20)` leaves `ZoomValue()` at 15
    // until the eased value is moved.
    void SetZoomValue(float v) { zoomMovement = v; }
    void SetMoveAcceleration(float v) { MoveAcceleration = v; }

    float PitchSpeed = 1;
    float ZoomSpeed = 1;
    float RotateAcceleration = 180000;
    TPSCameraSmoothMode SmoothMode = TPSCameraSmoothMode::Always;
    engine::Vector4 SmoothThreshold{0.1f, 0.01f, 0.001f, 0.001f};

    void OnUpdating() override {}
    void OnLateUpdating() override;
    // Reverts with `removeAll` set, because the translucent copies belong to the records and must
    // not stay on renderers once those records are gone.
    void OnReleased() override { RevertHideOccusions(false, true); }
    // The base-class setters go through the setters above, so a caller holding a
    // `CameraController` gets the same behaviour: yaw immediate, pitch and zoom as requests.
    void SetYaw(float v) override { SetYawAngle(v); }
    void SetPitch(float v) override { SetPitchAngle(v); }
    void SetZoom(float v) override { SetZoomValue(v); }

    void SkipAnimation();
    void ProcessRotation(float deltaTime);
    // Declared virtual here, unlike the other three steps, so a derived camera can replace how it
    // follows.
    virtual void ProcessMovement(float deltaTime);
    void ProcessZooming(float deltaTime);
    void ProcessPitch(float deltaTime);

    // Eased state, read and written by derived cameras.
    engine::Vector3 movementVelocity;
    engine::Vector3 currentPosition;
    engine::Vector3 currentDirection;
    float rotateCurrentSpeed = 0;
    float rotateElapsedTime = 0;
    float rotateAccTime = 0, rotateDecTime = 0, rotateAvgTime = 0;
    float rotateAccAngle = 0, rotateTotalAngle = 0;
    float zoomValue = 15, zoomMovement = 0;
    float pitchAngle = 0, pitchAngleMovement = 45;
    float yawAngle = 0;
    engine::Vector3 beginDirection;
    engine::Vector3 lastTargetDirection;
    float MoveAcceleration = 9;  // stored for callers

    // Occluder fading.
    int hideOccMask = 0;
    engine::Shader* shaderHideOccScene = nullptr;
    float hideOccFadeTime = 2;
    engine::Vector3 hideOccBox{0.5f, 0.5f, 0.05f};
    engine::Vector4 hideOccAlpha{1, 1, 1, 0.2f};
    engine::Vector4 hideOccFadeAlpha{1, 1, 1, 0.2f};
    bool thresholdSmoothing = false;

    size_t hideOccCount() const { return hideOcc_.size(); }
    // Records are stored by value inside `hideOcc_`, so a pointer to one dangles once the vector
    // grows or drops an entry. Use it at once and do not keep it.
    const HideOccusionRenderer* hideOccRecord(const engine::GameObject* node) const;

protected:
    void MakeAnimation();
    engine::Vector3 GetFollowPosition() const;
    void UpdateHideOccusions();
    void RevertHideOccusions(bool updateRef, bool removeAll);
    void UpdateHidePlayerOccParams();
    void ConvertHideOccusionMaterial(HideOccusionRenderer& record);

private:
    // Can be moved but not copied, since the record owns its material through a `unique_ptr`.
    struct Entry {
        engine::Ref<engine::GameObject> node;
        HideOccusionRenderer record;
    };
    void Place();
    engine::Transform* node() const;
    static void Restore(HideOccusionRenderer& r);

    engine::Ref<engine::GameObject> followTarget_, forceFollowTarget_, directionProxy_;
    std::array<engine::RaycastHit, kMaxHits> hideOccHitResult_{};
    std::vector<Entry> hideOcc_;  // in the order first faded
    std::vector<size_t> removeList_;
};

}  // namespace vantor::assets
