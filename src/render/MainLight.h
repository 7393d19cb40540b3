/*
 * Declares the shadow settings of a scene light and the component that turns them into a shadow
 * camera. The public fields are the tunable inputs, and the private members hold what Start and
 * Update derive from them. The accessors only expose the result of the latest update.
 */
#pragma once
#include "engine/core/Ref.h"
#include "engine/render/Camera.h"
#include "engine/scene/Transform.h"
#include "engine/math/Vector4.h"
#include "engine/scene/Behaviour.h"
#include "render/RenderPipelineCore.h"

namespace vantor::engine {
class Camera;
class GameObject;
class Light;
class Transform;
}  // namespace vantor::engine

namespace vantor::render {

// Zero is the largest map, so a zeroed setting means 1024.
enum class eShadowMapSize : int32_t { Size_1024x1024 = 0, Size_512x512 = 1, Size_256x256 = 2 };

// Registers the scene's directional light as the pipeline's main light and renders the shadow map
// around the player each frame with an orthographic camera of its own, rendered on request only.
class MainLight final : public engine::Behaviour {
    VANTOR_OBJECT(MainLight, engine::Behaviour)
public:
    MainLight() = default;
    ~MainLight() override;

    engine::Light* mainLight = nullptr;  // not owned
    // Used in full in High mode and at 0.3 of its value in the others.
    float shadowOrthoSize = 10;
    float shadowColor = 0.38f;
    float shadowFade = 0.5f;
    // How far High mode shifts the focus along the main camera's view; the other modes centre on
    // the followed object.
    float shadowOffset = 4.5f;
    // Read at Start and when the shadow mode changes, so a new value waits for one of these.
    eShadowMapSize shadowMapSize = eShadowMapSize::Size_1024x1024;
    float shadowFadeOffset = 5;
    float shadowFadeRange = 6;
    // Reach beyond the focus, read once when the camera is created.
    float shadowFarClip = 50;
    float shadowCameraOffset = 30;

    eShadowMapMode lastShadowMapMode() const { return shadowMapMode_; }
    engine::Camera* shadowCamera() const { return shadowCamera_.get(); }
    engine::Transform* followed() const { return localPlayerTransform_.get(); }
    engine::Vector4 shadowParams() const { return shadowParams_; }
    engine::Vector4 shadowCenter() const { return shadowCenter_; }
    int highCullingMask() const { return highCullingMask_; }
    int middleCullingMask() const { return middleCullingMask_; }

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void AllocCamera();
    void UpdateShadowMapSize();
    void DestoryCamera();

    // The mode of the last map drawn; it keeps its value while shadows are disabled.
    eShadowMapMode shadowMapMode_ = eShadowMapMode::Disable;
    engine::Ref<engine::Transform> localPlayerTransform_;
    engine::Ref<engine::Transform> shadowCameraTransform_;
    engine::Ref<engine::Camera> shadowCamera_;
    engine::Vector4 shadowParams_, shadowCenter_;
    int highCullingMask_ = 0;
    int middleCullingMask_ = 0;
};

}  // namespace vantor::render

VANTOR_ENUM_TYPE(vantor::render::eShadowMapSize, "eShadowMapSize",
                 {{"Size_1024x1024", vantor::render::eShadowMapSize::Size_1024x1024},
                  {"Size_512x512", vantor::render::eShadowMapSize::Size_512x512},
                  {"Size_256x256", vantor::render::eShadowMapSize::Size_256x256}})
