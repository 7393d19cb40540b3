/*
 * Blends the scene's fog, ambient colour, camera background and third-person framing from their
 * present values to those of one preset. PreAplly must come first: it records the start and end
 * values that Applying mixes by progress. Applying can then run once with 1 or over many frames,
 * and EndApply settles the fog and ambient switches and gives the camera its smoothing back. The
 * ambient colour and its switch are global shader state, so presets share them and each blend
 * starts from what the last one left. When its scene is loaded, a preset registers itself with the
 * manager that drives these calls.
 */
#include "avatar/scene/SceneEffectInfo.h"

#include <algorithm>

#include "assets/CameraManager.h"
#include "avatar/scene/SceneEffectManager.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/render/Shader.h"

namespace vantor::avatar {

using engine::Color;
using engine::RenderSettings;
using engine::Shader;

namespace {

// The manager's shutdown handler spells the same keyword out, so the two must change together.
const std::string kAmbientKeyword = "AMBIENT_COLOR";

// The id is looked up on the first call and kept, rather than during static initialisation.
int AmbientColorId() {
    static const int id = Shader::PropertyToID("g_AmbientColor");
    return id;
}
int TintingColorId() {
    static const int id = Shader::PropertyToID("g_NTintingColor");
    return id;
}

const Color kPresetWhite{1, 1, 1, 1};

// Plain linear mix without clamping: 0.2 to 0.6 at 0.25 gives 0.3. Applying clamps the progress
// before it comes here.
float PresetLerp(float a, float b, float t) { return a + (b - a) * t; }
Color PresetLerp(Color a, Color b, float t) {
    return Color(PresetLerp(a.r, b.r, t), PresetLerp(a.g, b.g, t), PresetLerp(a.b, b.b, t), PresetLerp(a.a, b.a, t));
}
engine::Vector3 PresetLerp(engine::Vector3 a, engine::Vector3 b, float t) {
    return engine::Vector3(PresetLerp(a.x, b.x, t), PresetLerp(a.y, b.y, t), PresetLerp(a.z, b.z, t));
}

// The tint is the complement of the ambient colour in each channel: an ambient of (0.75, 0.5, 1,
// 1) gives a tint of (0.25, 0.5, 0, 0).
void SetPresetAmbient(Color c) {
    Shader::SetGlobalColor(AmbientColorId(), c);
    Shader::SetGlobalColor(TintingColorId(), Color(1 - c.r, 1 - c.g, 1 - c.b, 1 - c.a));
}

// Null when there is no camera manager or its controller is of another kind; callers then leave
// the framing alone.
assets::TPSCameraController* ThirdPersonCamera() {
    assets::CameraManager* m = assets::CameraManager::Main();
    return m ? dynamic_cast<assets::TPSCameraController*>(m->Controller()) : nullptr;
}

}  // namespace

void SceneEffectInfo::PreAplly() {
    // Fog that was off and is now wanted starts from white. This has to come before the start
    // values are read below, so that fogColorFrom picks up the white.
    if (RenderSettings::fog() != fog) {
        RenderSettings::set_fog(fog);
        if (fog) RenderSettings::set_fogColor(kPresetWhite);
    }
    RenderSettings::set_fogMode(fogMode);
    fogColorFrom = RenderSettings::fogColor();
    fogDensityFrom = RenderSettings::fogDensity();
    fogStartDistanceFrom = RenderSettings::fogStartDistance();
    fogEndDistanceFrom = RenderSettings::fogEndDistance();
    if (fog) {
        fogColorTo = fogColor;
        fogDensityTo = fogDensity;
        fogStartDistanceTo = fogStartDistance;
        fogEndDistanceTo = fogEndDistance;
    } else {
        fogColorTo = kPresetWhite;
        fogDensityTo = 0.01f;
        fogStartDistanceTo = 0;
        fogEndDistanceTo = 300;
    }

    // When the keyword was off, the stored ambient colour was not in use, so it is reset to white
    // before being read back as the start of the blend. If the keyword is already on, the blend
    // goes on from the colour in force.
    if (light && !Shader::IsKeywordEnabled(kAmbientKeyword)) {
        Shader::SetGlobalColor(AmbientColorId(), kPresetWhite);
        Shader::SetGlobalColor(TintingColorId(), kPresetWhite);
        Shader::EnableKeyword(kAmbientKeyword);
    }
    engine::Vector4 a = Shader::GetGlobalVector(AmbientColorId());
    lightColorFrom = Color(a.x, a.y, a.z, a.w);
    // A preset without light fades the ambient to white; EndApply then switches the keyword off.
    lightColorTo = light ? lightColor : kPresetWhite;

    if (engine::Camera* cam = assets::CameraManager::MainCamera(); cam && camera) {
        backgroundColorFrom = cam->backgroundColor;
        backgroundColorTo = cameraBackground;
    }
    if (assets::TPSCameraController* tps = ThirdPersonCamera(); tps && cameraControl) {
        // The smoothing mode is saved and turned off for the blend. ResetCamera must run before
        // the next PreAplly, or that call would save Never as the mode to give back.
        lastSmoothMode = tps->SmoothMode;
        tps->SmoothMode = assets::TPSCameraSmoothMode::Never;
        zoomFrom = tps->ZoomValue();
        zoomTo = cameraControlZoom;
        patchFrom = tps->PitchAngle();
        patchTo = cameraControlPitchAngle;
        yawFrom = tps->YawAngle();
        yawTo = cameraControlYawAngle;
        cameraOffsetFrom = tps->FollowTargetOffset;
        cameraOffsetTo = cameraControlOffset;
    }
}

void SceneEffectInfo::Applying(float progress) {
    const float t = std::clamp(progress, 0.0f, 1.0f);
    // Tests the live fog switch, which PreAplly has set from the preset, so fog values are left
    // alone while fog is off.
    if (RenderSettings::fog()) {
        RenderSettings::set_fogColor(PresetLerp(fogColorFrom, fogColorTo, t));
        RenderSettings::set_fogDensity(PresetLerp(fogDensityFrom, fogDensityTo, t));
        RenderSettings::set_fogStartDistance(PresetLerp(fogStartDistanceFrom, fogStartDistanceTo, t));
        RenderSettings::set_fogEndDistance(PresetLerp(fogEndDistanceFrom, fogEndDistanceTo, t));
    }
    if (Shader::IsKeywordEnabled(kAmbientKeyword)) SetPresetAmbient(PresetLerp(lightColorFrom, lightColorTo, t));
    // The camera is looked up afresh on each step, so a step without a main camera skips the
    // background.
    if (engine::Camera* cam = assets::CameraManager::MainCamera(); cam && camera)
        cam->backgroundColor = PresetLerp(backgroundColorFrom, backgroundColorTo, t);
    if (assets::TPSCameraController* tps = ThirdPersonCamera(); tps && cameraControl) {
        tps->SetZoomValue(PresetLerp(zoomFrom, zoomTo, t));
        tps->SetPitchAngle(PresetLerp(patchFrom, patchTo, t));
        tps->SetYawAngle(PresetLerp(yawFrom, yawTo, t));
        tps->FollowTargetOffset = PresetLerp(cameraOffsetFrom, cameraOffsetTo, t);
        tps->SkipAnimation();
    }
}

// Settles the switches that a blend cannot mix. The keyword goes off here rather than in PreAplly,
// so that the ambient can fade out while it is still on.
void SceneEffectInfo::EndApply() {
    RenderSettings::set_fog(fog);
    if (Shader::IsKeywordEnabled(kAmbientKeyword) != light) {
        if (light) Shader::EnableKeyword(kAmbientKeyword);
        else Shader::DisableKeyword(kAmbientKeyword);
    }
    if (cameraControl) ResetCamera();
}

// Puts back the mode saved by PreAplly, so it relies on that call having run. The manager also
// calls it for a preset whose blend was cut short before EndApply.
void SceneEffectInfo::ResetCamera() {
    if (assets::TPSCameraController* tps = ThirdPersonCamera(); tps && cameraControl) tps->SmoothMode = lastSmoothMode;
}

// Group and id are read at this moment and become the keys; changing them later does not move the
// preset. The result is ignored, so a preset with an id already taken is logged and stays
// unregistered.
void SceneEffectInfo::OnSceneLoaded() { SceneEffectManager::ReisterEffect(this); }

VANTOR_DEFINE_TYPE(SceneEffectInfo, "SceneEffectInfo")
void SceneEffectInfo::Bind(engine::ClassBuilder<SceneEffectInfo>& b) {
    // Binds the authored fields, their read accessors and the blend steps. The From and To working
    // values are left out, since PreAplly fills them for each blend.
    b.Field("group", &SceneEffectInfo::group)
        .Field("id", &SceneEffectInfo::id)
        .Field("interimTime", &SceneEffectInfo::interimTime)
        .Field("camera", &SceneEffectInfo::camera)
        .Field("cameraBackground", &SceneEffectInfo::cameraBackground)
        .Field("cameraControl", &SceneEffectInfo::cameraControl)
        .Field("cameraControlZoom", &SceneEffectInfo::cameraControlZoom)
        .Field("cameraControlOffset", &SceneEffectInfo::cameraControlOffset)
        .Field("cameraControlPitchAngle", &SceneEffectInfo::cameraControlPitchAngle)
        .Field("cameraControlYawAngle", &SceneEffectInfo::cameraControlYawAngle)
        .Field("fog", &SceneEffectInfo::fog)
        .Field("fogColor", &SceneEffectInfo::fogColor)
        .Field("fogMode", &SceneEffectInfo::fogMode)
        .Field("fogDensity", &SceneEffectInfo::fogDensity)
        .Field("fogStartDistance", &SceneEffectInfo::fogStartDistance)
        .Field("fogEndDistance", &SceneEffectInfo::fogEndDistance)
        .Field("light", &SceneEffectInfo::light)
        .Field("lightColor", &SceneEffectInfo::lightColor)
        .Property("Group", &SceneEffectInfo::Group)
        .Property("ID", &SceneEffectInfo::ID)
        .Property("InterimTime", &SceneEffectInfo::InterimTime)
        .Property("CameraControl", &SceneEffectInfo::CameraControl)
        .Method("PreAplly", &SceneEffectInfo::PreAplly)
        .Method("Applying", &SceneEffectInfo::Applying)
        .Method("EndApply", &SceneEffectInfo::EndApply)
        .Method("ResetCamera", &SceneEffectInfo::ResetCamera);
}

}  // namespace vantor::avatar
