// Scene presets: registration by group and id, applying at once or blended one step a frame,
// the camera's smoothing while a camera preset runs, clearing, and the registry's reset.
#include "SceneFixture.h"
#include "avatar/scene/SceneEffectInfo.h"
#include "avatar/scene/SceneEffectManager.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Shader.h"
#include "engine/scene/Lifecycle.h"

namespace avatarscenetest {
namespace {

using avatar::SceneEffectInfo;
using avatar::SceneEffectManager;
using engine::Color;
using engine::RenderSettings;
using engine::Shader;

Color Global(const char* name) {
    engine::Vector4 v = Shader::GetGlobalVector(Shader::PropertyToID(name));
    return Color(v.x, v.y, v.z, v.w);
}

void Near(Color a, Color b) {
    EXPECT_NEAR(a.r, b.r, 1e-5f);
    EXPECT_NEAR(a.g, b.g, 1e-5f);
    EXPECT_NEAR(a.b, b.b, 1e-5f);
    EXPECT_NEAR(a.a, b.a, 1e-5f);
}

struct SceneEffectTest : SceneFixture {
    SceneEffectInfo* Preset(int group, const std::string& id, float interim = 0) {
        auto* info = engine::GameObject::Create("preset " + id)->AddComponent<SceneEffectInfo>();
        info->group = group;
        info->id = id;
        info->interimTime = interim;
        return info;
    }
    void UseThirdPersonCamera() {
        tps = std::make_shared<assets::TPSCameraController>();
        tps->SmoothMode = assets::TPSCameraSmoothMode::Threshold;
        manager->SetController(tps);
    }
    std::shared_ptr<assets::TPSCameraController> tps;
};

TEST_F(SceneEffectTest, ABlendReachesItsEndAfterItsTimeAndCompletesTheFrameAfter) {
    SceneEffectInfo* dusk = Preset(1, "dusk", 2);
    dusk->fogColor = Color(0.2f, 0.4f, 0.6f, 1);
    dusk->fogDensity = 0.05f;
    dusk->fogStartDistance = 10;
    dusk->fogEndDistance = 90;
    dusk->light = true;
    dusk->lightColor = Color(0.5f, 0.25f, 0, 1);
    dusk->camera = true;
    dusk->cameraBackground = Color(0, 0, 0.5f, 1);
    ASSERT_TRUE(SceneEffectManager::ReisterEffect(dusk));
    SceneEffectManager::SetCurrentGroup(1);
    RenderSettings::set_fog(false);
    RenderSettings::set_fogColor(Color(0, 1, 0, 1));

    int done = 0, doneFrame = -1, endFrame = -1;
    const int start = frame;
    ASSERT_TRUE(SceneEffectManager::ApplyEffect("dusk", false, [&] { done++, doneFrame = frame; }));
    // Fog turned on starts from white, and the first step runs in the applying frame.
    EXPECT_TRUE(RenderSettings::fog());
    EXPECT_EQ(dusk->fogColorFrom, Color(1, 1, 1, 1));
    EXPECT_TRUE(SceneEffectManager::IsApplying());
    EXPECT_TRUE(Shader::IsKeywordEnabled("AMBIENT_COLOR"));
    for (int i = 0; i < 80 && !done; ++i) {
        Step();
        if (endFrame < 0 && RenderSettings::fogColor() == dusk->fogColor) endFrame = frame - start;
    }
    EXPECT_EQ(done, 1);
    EXPECT_GE(endFrame, 58);
    EXPECT_LE(endFrame, 61);
    // The completion runs in the frame after the last step (one more when the summed frame times
    // fall a hair short of 2).
    EXPECT_GE(doneFrame - start, endFrame + 1);
    EXPECT_LE(doneFrame - start, endFrame + 2);
    EXPECT_LE(doneFrame - start, 62);
    EXPECT_FALSE(SceneEffectManager::IsApplying());
    EXPECT_FLOAT_EQ(RenderSettings::fogDensity(), 0.05f);
    EXPECT_FLOAT_EQ(RenderSettings::fogStartDistance(), 10);
    EXPECT_FLOAT_EQ(RenderSettings::fogEndDistance(), 90);
    Near(Global("g_AmbientColor"), Color(0.5f, 0.25f, 0, 1));
    Near(Global("g_NTintingColor"), Color(0.5f, 0.75f, 1, 0));
    EXPECT_EQ(cam->backgroundColor, Color(0, 0, 0.5f, 1));
    // A preset without light switches the ambient colour off at its end.
    SceneEffectInfo* noon = Preset(1, "noon");
    noon->fog = false;
    SceneEffectManager::ReisterEffect(noon);
    SceneEffectManager::ApplyEffect("noon", false);
    EXPECT_FALSE(Shader::IsKeywordEnabled("AMBIENT_COLOR"));
    EXPECT_FALSE(RenderSettings::fog());
}

TEST_F(SceneEffectTest, AtOnceMissingDuplicateAndGroups) {
    EXPECT_FALSE(SceneEffectManager::ApplyEffect("dusk", true));
    EXPECT_EQ(Count("Must set current effect group, before apply effect"), 1);

    SceneEffectInfo* dusk = Preset(1, "dusk", 5);
    dusk->fogColor = Color(0.5f, 0, 0, 1);
    SceneEffectManager::ReisterEffect(dusk);
    SceneEffectInfo* again = Preset(1, "dusk");
    EXPECT_FALSE(SceneEffectManager::ReisterEffect(again));
    EXPECT_EQ(Count("ID is already exists:dusk"), 1);
    SceneEffectInfo* other = Preset(2, "dawn");
    SceneEffectManager::ReisterEffect(other);
    EXPECT_EQ(SceneEffectManager::GetEffectInfoByID("dusk", 1), dusk);
    EXPECT_EQ(SceneEffectManager::GetEffectInfoByID("dawn", 2), other);  // whatever the selection
    EXPECT_EQ(SceneEffectManager::GetEffectInfoByID("dawn", 1), nullptr);

    SceneEffectManager::SetCurrentGroup(1);
    EXPECT_FALSE(SceneEffectManager::ApplyEffect("dawn", true));
    EXPECT_EQ(Count("Can't find effect id 'dawn' in group:1"), 1);
    int done = 0;
    EXPECT_TRUE(SceneEffectManager::ApplyEffect("dusk", true, [&] { ++done; }));
    EXPECT_EQ(done, 1);  // before returning, whatever the interim time
    EXPECT_EQ(RenderSettings::fogColor(), Color(0.5f, 0, 0, 1));
    EXPECT_FALSE(SceneEffectManager::IsApplying());

    // After Reset the selected map still serves until a group is selected again.
    SceneEffectManager::Reset();
    SceneEffectManager::ReisterEffect(Preset(1, "night"));
    EXPECT_TRUE(SceneEffectManager::ApplyEffect("dusk", true));
    EXPECT_FALSE(SceneEffectManager::ApplyEffect("night", true));
    SceneEffectManager::SetCurrentGroup(1);
    EXPECT_TRUE(SceneEffectManager::ApplyEffect("night", true));
    EXPECT_FALSE(SceneEffectManager::ApplyEffect("dusk", true));

    // A preset whose scene went away is missing, never used.
    SceneEffectInfo* gone = Preset(1, "gone");
    SceneEffectManager::ReisterEffect(gone);
    engine::DestroyImmediate(gone->gameObject());
    EXPECT_FALSE(SceneEffectManager::ApplyEffect("gone", true));
    EXPECT_EQ(Count("Can't find effect id 'gone' in group:1"), 1);
    EXPECT_TRUE(SceneEffectManager::ReisterEffect(Preset(1, "gone")));  // its id is free again
}

TEST_F(SceneEffectTest, AnInterruptedCameraPresetGivesTheSmoothingBack) {
    UseThirdPersonCamera();
    SceneEffectInfo* a = Preset(1, "a", 1);
    a->cameraControl = true;
    a->cameraControlZoom = 30;
    SceneEffectInfo* b = Preset(1, "b", 1);
    b->cameraControl = true;
    b->cameraControlZoom = 8;
    b->cameraControlPitchAngle = 20;
    b->cameraControlYawAngle = 90;
    b->cameraControlOffset = engine::Vector3(0, 1.5f, 0);
    SceneEffectManager::ReisterEffect(a);
    SceneEffectManager::ReisterEffect(b);
    SceneEffectManager::SetCurrentGroup(1);
    SceneEffectManager::ApplyEffect("a", false);
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(tps->SmoothMode, assets::TPSCameraSmoothMode::Never);
    SceneEffectManager::ApplyEffect("b", false);
    EXPECT_EQ(b->lastSmoothMode, assets::TPSCameraSmoothMode::Threshold);
    EXPECT_EQ(tps->SmoothMode, assets::TPSCameraSmoothMode::Never);
    for (int i = 0; i < 40; ++i) Step();
    EXPECT_EQ(tps->SmoothMode, assets::TPSCameraSmoothMode::Threshold);
    EXPECT_FLOAT_EQ(tps->ZoomValue(), 8);
    EXPECT_FLOAT_EQ(tps->PitchAngle(), 20);
    EXPECT_FLOAT_EQ(tps->YawAngle(), 90);
    EXPECT_EQ(tps->FollowTargetOffset, engine::Vector3(0, 1.5f, 0));
}

TEST_F(SceneEffectTest, ClearingLeavesTheEndStateOrNoFog) {
    SceneEffectManager::SetCurrentGroup(1);
    RenderSettings::set_fog(true);
    SceneEffectManager::ClearEffect();
    EXPECT_FALSE(RenderSettings::fog());  // no preset

    SceneEffectInfo* dusk = Preset(1, "dusk", 2);
    dusk->fogColor = Color(0.2f, 0.2f, 0.2f, 1);
    dusk->light = true;
    dusk->lightColor = Color(0.5f, 0.5f, 0.5f, 1);
    SceneEffectManager::ReisterEffect(dusk);
    SceneEffectManager::SetCurrentGroup(1);
    int done = 0;
    SceneEffectManager::ApplyEffect("dusk", false, [&] { ++done; });
    for (int i = 0; i < 10; ++i) Step();
    // Mid-blend: the blend stops and the end is applied with the fog switched off first, so the
    // fog colour stays where the blend was while the switch and the ambient colour take their end.
    const Color fogMidway = RenderSettings::fogColor();
    SceneEffectManager::ClearEffect();
    EXPECT_TRUE(RenderSettings::fog());
    EXPECT_EQ(RenderSettings::fogColor(), fogMidway);
    Near(Global("g_AmbientColor"), Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(SceneEffectManager::Current(), nullptr);
    for (int i = 0; i < 70; ++i) Step();
    EXPECT_EQ(done, 0);
}

}  // namespace
}  // namespace avatarscenetest
