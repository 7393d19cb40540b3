#pragma once
#include <cstdint>
#include <memory>

#include "director/DirectorClip.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector3.h"

namespace vantor::engine {
class Camera;
}

namespace vantor::director {

// Shakes the main camera while the timeline is inside the clip: just before the main camera
// culls, its view matrix becomes its own view with this clip's position and rotation offset (two
// curves over the clip). Any number of shakes compose; the camera gets its own view back when
// the last one ends. The node itself never moves.
class CameraShake : public DirectorClip {
    VANTOR_OBJECT(CameraShake, DirectorClip)
public:
    CameraShake();
    ~CameraShake() override;

    int32_t space = 0;  // 1: the position force is turned by the camera's rotation
    engine::Vector3 positionForce{0, 4, 0};
    std::shared_ptr<engine::AnimationCurve> positionCurve;  // none evaluates to 0
    engine::Vector3 rotationForce;  // Euler degrees
    std::shared_ptr<engine::AnimationCurve> rotationCurve;
    // Run time.
    float runTime = 0;
    engine::Matrix4x4 lastOffset;
    bool isModify = false;

    void OnInitialize() override;
    void OnEnter() override;
    void OnReverseEnter() override;
    void OnStay(float selfTime) override;
    void OnExit() override;
    void OnReverseExit() override;

    void RunCurve(float t);
    void SetTargetShakePhase(engine::Vector3 position, engine::Vector3 rotation);
    void CompleteShake();

    // The pre-cull pass, for every camera about to cull.
    static void Shake(engine::Camera* camera);
    // Process-wide: the clips counted as changing the view, and the active ones.
    static int32_t RefCount();
    static int ActiveCount();

protected:
    void OnDisable() override;
    void OnDestroy() override;

private:
    void AddToShakes();
    // Out of the set and uncounted whatever the camera (the clip is going away).
    void Forget();
};

}  // namespace vantor::director
