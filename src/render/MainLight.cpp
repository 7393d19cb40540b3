/*
 * Aims an orthographic camera along the scene light at the followed object and has the pipeline
 * draw a shadow map from it on each enabled Update. Start creates the camera node and sets its
 * extent. Update then moves the camera, publishes the shadow parameters and centre as global
 * shader vectors, and switches the camera on just around the RenderShadow call. The light and the
 * map size go into static settings of RenderPipelineCore, and OnDestroy sets the light there back
 * to null.
 */
#include "render/MainLight.h"

#include <algorithm>

#include "assets/CameraManager.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/TagManager.h"
#include "engine/scene/Transform.h"
#include "render/RenderServices.h"
#include "render/ShaderIDs.h"

namespace vantor::render {

MainLight::~MainLight() = default;

void MainLight::Start() {
    AllocCamera();
    UpdateShadowMapSize();
}

// Without a light no camera is made, and Update then returns before it draws. A second call with
// the node still there only registers the light again.
void MainLight::AllocCamera() {
    if (!mainLight) return;
    RenderPipelineCore::SetMainLight(mainLight);
    if (shadowCameraTransform_) return;
    highCullingMask_ = engine::LayerMask::GetMask({"LocalPlayer", "Player", "Npc", "Monster", "Equip"});
    middleCullingMask_ = engine::LayerMask::GetMask({"LocalPlayer"});
    engine::GameObject* node = engine::GameObject::Create("ShadowCamera");
    auto* camera = node->AddComponent<engine::Camera>();
    // Parented first, so the world position and rotation set below are the ones that hold.
    node->transform()->SetParent(transform(), false);
    camera->cullingMask = highCullingMask_;
    camera->orthographic = true;
    camera->set_aspect(1);
    camera->nearClipPlane = 1;
    // The camera sits shadowCameraOffset behind its focus, so the sum reaches shadowFarClip beyond
    // it: the defaults give 30 + 50 = 80.
    camera->farClipPlane = std::clamp(shadowCameraOffset + shadowFarClip, 10.0f, 1000.0f);
    camera->depth = 1;
    node->transform()->set_localScale(engine::Vector3(1, 1, 1));
    node->transform()->set_position(mainLight->transform()->position());
    node->transform()->set_rotation(mainLight->transform()->rotation());
    // Rendered on request only, never with the frame's cameras.
    camera->set_enabled(false);
    shadowCameraTransform_ = engine::Ref<engine::Transform>(node->transform());
    shadowCamera_ = engine::Ref<engine::Camera>(camera);
}

void MainLight::UpdateShadowMapSize() {
    engine::Camera* camera = shadowCamera_.get();
    if (!camera) return;
    // With the default of 10, High mode covers an orthographic size of 10 and the other modes 3.
    // The clamp then keeps the result within 1 to 32.
    float size = RenderPipelineCore::ShadowMapMode() == eShadowMapMode::High ? shadowOrthoSize : 0.3f * shadowOrthoSize;
    size = std::clamp(size, 1.0f, 32.0f);
    if (camera->orthographicSize != size) camera->orthographicSize = size;
    switch (shadowMapSize) {
        case eShadowMapSize::Size_512x512: RenderPipelineCore::SetShadowMapSize(512); break;
        case eShadowMapSize::Size_256x256: RenderPipelineCore::SetShadowMapSize(256); break;
        default: RenderPipelineCore::SetShadowMapSize(1024); break;
    }
}

void MainLight::Update() {
    RenderPipelineCore* pipeline = RenderPipelineCore::Instance();
    eShadowMapMode mode = RenderPipelineCore::ShadowMapMode();
    if (!pipeline || mode == eShadowMapMode::Disable) return;
    // The follow target is asked only once a main camera manager exists (it installs a controller
    // on that manager).
    engine::GameObject* target =
        assets::CameraManager::Main() ? RenderServices::Current().cameraFollow->FollowTarget() : nullptr;
    engine::Transform* followed = target ? target->transform() : nullptr;
    engine::Camera* mainCamera = assets::CameraManager::MainCamera();
    if (!followed && mainCamera) followed = mainCamera->transform();
    localPlayerTransform_ = engine::Ref<engine::Transform>(followed);
    engine::Camera* camera = shadowCamera_.get();
    if (!followed || !camera || !mainLight) return;
    // shadowMapMode_ starts as Disable, so the first Update that gets here sets the size. After
    // that only a change of mode does.
    if (mode != shadowMapMode_) UpdateShadowMapSize();
    camera->set_enabled(true);
    engine::Vector3 at = followed->position();
    shadowCenter_ = engine::Vector4(at.x, at.y, at.z, 0);
    // With the defaults the shader receives (0.38, 14, 5, 6).
    shadowParams_ = engine::Vector4(shadowColor, shadowFade * 28, shadowFadeOffset, shadowFadeRange);
    engine::Shader::SetGlobalVector(ShaderIDs::ShadowParams, shadowParams_);
    engine::Shader::SetGlobalVector(ShaderIDs::ShadowCenter, shadowCenter_);
    engine::Transform* lightNode = mainLight->transform();
    engine::Transform* cameraNode = camera->transform();
    cameraNode->set_rotation(lightNode->rotation());
    engine::Vector3 focus = at;
    if (mode == eShadowMapMode::High) {
        camera->cullingMask = highCullingMask_;
        if (mainCamera) focus = at + mainCamera->transform()->forward() * shadowOffset;
        // The height is put back so that the view's pitch cannot raise or sink the focus. With
        // forward (0, -0.6, 0.8) and offset 4.5, the focus moves 3.6 along z and stays level.
        focus.y = at.y;
    } else {
        camera->cullingMask = middleCullingMask_;
    }
    // Stepping back against the light's direction keeps casters between the light and the focus in
    // front of the camera.
    cameraNode->set_position(focus - lightNode->forward() * shadowCameraOffset);
    pipeline->RenderShadow(camera);
    camera->set_enabled(false);
    shadowMapMode_ = mode;
}

// Clearing both references lets AllocCamera build a new node afterwards, since it tests
// shadowCameraTransform_.
void MainLight::DestoryCamera() {
    if (engine::Transform* node = shadowCameraTransform_.get()) engine::Destroy(node->gameObject());
    shadowCameraTransform_ = {};
    shadowCamera_ = {};
    RenderPipelineCore::SetMainLight(nullptr);
}

void MainLight::OnDestroy() { DestoryCamera(); }

VANTOR_DEFINE_TYPE(MainLight, "MainLight")
void MainLight::Bind(engine::ClassBuilder<MainLight>& b) {
    b.Field("mainLight", &MainLight::mainLight)
        .Field("shadowOrthoSize", &MainLight::shadowOrthoSize)
        .Field("shadowColor", &MainLight::shadowColor)
        .Field("shadowFade", &MainLight::shadowFade)
        .Field("shadowOffset", &MainLight::shadowOffset)
        .Field("shadowMapSize", &MainLight::shadowMapSize)
        .Field("shadowFadeOffset", &MainLight::shadowFadeOffset)
        .Field("shadowFadeRange", &MainLight::shadowFadeRange)
        .Field("shadowFarClip", &MainLight::shadowFarClip)
        .Field("shadowCameraOffset", &MainLight::shadowCameraOffset);
}

}  // namespace vantor::render
