#pragma once
#include <cstdint>
#include <string>

#include "assets/SceneManager.h"
#include "assets/TPSCameraController.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/render/RenderSettings.h"
#include "engine/scene/Component.h"

namespace vantor::avatar {

// One preset of a scene's atmosphere (fog, ambient colour, background, third-person framing),
// authored on a node of the scene; it registers with SceneEffectManager when its scene is loaded.
class SceneEffectInfo final : public engine::Component, public assets::ISceneConfigurator {
    VANTOR_OBJECT(SceneEffectInfo, engine::Component)
public:
    // Authored.
    int32_t group = 0;
    std::string id;
    float interimTime = 0;
    bool camera = false;
    engine::Color cameraBackground{1, 1, 1, 1};
    bool cameraControl = false;
    float cameraControlZoom = 0;
    engine::Vector3 cameraControlOffset;
    float cameraControlPitchAngle = 0;
    float cameraControlYawAngle = 0;
    bool fog = true;
    engine::Color fogColor{1, 1, 1, 1};
    engine::FogMode fogMode = engine::FogMode::Linear;
    float fogDensity = 0.01f;
    float fogStartDistance = 0;
    float fogEndDistance = 300;
    bool light = false;
    engine::Color lightColor{1, 1, 1, 1};

    // Working values of a blend.
    engine::Color fogColorFrom, fogColorTo;
    float fogDensityFrom = 0, fogDensityTo = 0;
    float fogStartDistanceFrom = 0, fogStartDistanceTo = 0;
    float fogEndDistanceFrom = 0, fogEndDistanceTo = 0;
    engine::Color lightColorFrom, lightColorTo;
    engine::Color backgroundColorFrom, backgroundColorTo;
    float zoomFrom = 0, zoomTo = 0, yawFrom = 0, yawTo = 0, patchFrom = 0, patchTo = 0;
    engine::Vector3 cameraOffsetFrom, cameraOffsetTo;
    assets::TPSCameraSmoothMode lastSmoothMode = assets::TPSCameraSmoothMode::Always;

    int32_t Group() const { return group; }
    const std::string& ID() const { return id; }
    float InterimTime() const { return interimTime; }
    bool CameraControl() const { return cameraControl; }

    // Takes the start values and sets up the end of a blend.
    void PreAplly();
    // Sets every blended value at `progress` (clamped to 0..1).
    void Applying(float progress);
    void EndApply();
    // Gives the third-person camera back the smoothing it had before this preset.
    void ResetCamera();

    void OnInitializing() override {}
    void OnSceneLoaded() override;
};

}  // namespace vantor::avatar
