// The client command on packed content: a level whose scene preset registers as the scene loads
// and shows in the frame trace, and a timeline played from Lua whose shake moves the main
// camera's view and whose darkening tints the scene, both given back at the end.
#include "ClientRunSupport.h"

#include "assets/CameraManager.h"
#include "assets/SceneManager.h"
#include "avatar/scene/SceneEffectInfo.h"
#include "avatar/scene/SceneEffectManager.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Shader.h"
#include "engine/scene/Transform.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

// The script idles until the third update, then finds the director and plays it. From the next
// update on it samples the scene tint each time and latches dark once red is near 0.25 and blue
// near 0.5, the values the timeline's darkening sets. In the first update that finds the director
// stopped, that same sample must already be white again. The ended flag then stops the sampling,
// so the line the test counts is logged once.
const char* kScreenMain = R"(
    WorldInterface = {}
    local step, p, dark, ended = 0, nil, false, false
    function WorldInterface.OnUpdate()
        step = step + 1
        if step == 3 then
            p = GameObject.Find("Screen"):GetComponent("DirectorPlayer")
            p:Play()
        elseif p and not ended then
            local c = RenderPipelineCore.SceneTintColor
            if math.abs(c.r - 0.25) < 1e-4 and math.abs(c.b - 0.5) < 1e-4 then dark = true end
            if not p.IsPlaying then
                ended = true
                Debug.Log("screen: dark " .. tostring(dark) .. ", white after " ..
                          tostring(c.r == 1 and c.g == 1 and c.b == 1 and c.a == 1))
            end
        end
    end
    GameApp.EnterGame()
)";

// A shake and a darkening over the first 0.6 s of a 1 s timeline.
const char* kScreenTimeline = R"(
    {"id": 501, "name": "Screen", "components": [{"type": "DirectorPlayer", "fields": {
        "autoPlay": false, "duration": 1, "stopMethod": "Nothing"}}], "children": [
      {"id": 502, "name": "Global", "components": [{"type": "DirectorGlobalGroup"}], "children": [
        {"id": 503, "name": "Track", "components": [{"type": "DirectorGlobalTrack"}], "children": [
          {"id": 504, "name": "Shake", "components": [{"type": "CameraShake", "fields": {
              "firetime": 0, "duration": 0.6, "positionForce": [0, 2, 0]}}]},
          {"id": 505, "name": "Dark", "components": [{"type": "BlackSceneEffect", "fields": {
              "firetime": 0, "duration": 0.6, "colorA": [0.25, 0.25, 0.5, 1]}}]}
        ]}]}]})";

// The Lua side reports the timeline's tint through the log, while the frame hook watches the
// native side: the camera's view, the preset's registration and the render trace. The hook stores
// what it sees in locals, which are judged after the run returns.
TEST(SceneEffectsCommand, APresetRegistersOnLoadAndATimelineShakesAndDarkensTheMainCamera) {
    fs::path root = fs::temp_directory_path() / ("vantor-scenefx-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // No comma is written between kAppNode and the next node, so that text has to bring its own.
    // The timeline is the last object and must not end in one.
    const std::string scene = R"({"format": "vantor-scene", "version": 1, "name": "Game", "objects": [
)" + std::string(clientrun::kAppNode) +
                              R"(
    {"id": 3, "name": "Cameras", "children": [
      {"id": 4, "name": "Camera", "tag": "MainCamera", "components": [
        {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}},
        {"type": "PostProcessCore"}]}]},
)" + kScreenTimeline + "]}";
    clientrun::Write(root / "content/settings.json",
                     R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    clientrun::Write(root / "content/scenes/Game.scene.json", scene);
    clientrun::Write(root / "content/scenes/Level.scene.json", R"({"format": "vantor-scene", "version": 1,
      "name": "Level", "objects": [{"id": 1, "name": "LevelRoot", "components": [{"type": "SceneRoot"}], "children": [
        {"id": 2, "name": "Presets", "children": [
          {"id": 3, "name": "Dusk", "components": [{"type": "SceneEffectInfo", "fields": {
              "group": 3, "id": "dusk", "fogColor": [0.2, 0.4, 0.6], "fogMode": "Exponential", "fogDensity": 0.05,
              "light": true, "lightColor": [0.5, 0.5, 0.5], "camera": true, "cameraBackground": [0, 0, 0.25]}}]}]}]}]})");
    clientrun::Write(root / "content/Lua/Main.lua", kScreenMain);

    // These start at values that fail the checks below, so a run in which the hook never finds a
    // main camera can't pass by default.
    int frame = 0, shakenFrames = 0;
    bool ownViewAtEnd = false, registered = false, applied = false;
    CoreFoundation::YieldHandle::Ptr level;
    engine::FogSettings traced;
    engine::Color tracedBackground, ambient;
    clientrun::RunResult run = clientrun::RunPacked(root, 70, [&] {
        ++frame;
        // This stands before the camera check, so a frame without a main camera can't skip the one
        // frame that starts the load.
        if (frame == 10) level = assets::SceneManager::LoadAsync("Level");
        engine::Camera* cam = assets::CameraManager::MainCamera();
        if (!cam) return;
        if (cam->hasCustomView()) {
            ++shakenFrames;
            // The shaken view is the node's own moved up in view space.
            engine::Vector3 at = cam->worldToCameraMatrix().MultiplyPoint3x4(cam->transform()->position());
            // The camera's own position maps to the view origin when nothing shakes it, so what is
            // left here is the shake's offset. With a positionForce of [0, 2, 0] it must stay
            // within 0 to 2 on y and near zero on x and z.
            if (std::fabs(at.x) > 1e-4f || std::fabs(at.z) > 1e-4f || at.y < 0 || at.y > 2.0001f)
                ADD_FAILURE() << "view offset " << at.x << " " << at.y << " " << at.z;
        }
        // Overwritten on each call rather than latched, so after the run it tells whether the last
        // frame with a main camera was back on the node's own view.
        ownViewAtEnd = !cam->hasCustomView();
        // Tried again each frame until ApplyEffect returns true. The group is switched to the
        // preset's group 3 before the preset is applied, and the trace is read from the following
        // frame on, when a frame has been drawn with it.
        if (level && level->IsCompleted() && !applied) {
            registered = avatar::SceneEffectManager::GetEffectInfoByID("dusk", 3) != nullptr;
            avatar::SceneEffectManager::SetCurrentGroup(3);
            applied = avatar::SceneEffectManager::ApplyEffect("dusk", true);
        } else if (applied) {
            // A later matching record replaces an earlier one, so the values checked at the end
            // come from the last camera set-up seen.
            for (const engine::TraceRecord& r : engine::RenderDevice::trace().records())
                if (r.kind == engine::TraceKind::SetupCamera && r.camera == cam) {
                    traced = r.fog;
                    tracedBackground = r.background;
                }
            engine::Vector4 a = engine::Shader::GetGlobalVector(engine::Shader::PropertyToID("g_AmbientColor"));
            ambient = engine::Color(a.x, a.y, a.z, a.w);
        }
    });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("screen: dark true, white after true"), 1);
    // The shake lasts 0.6 s, about 18 frames at 30 a second, so the bound leaves wide room for
    // where the timeline starts and stops.
    EXPECT_GT(shakenFrames, 3);
    EXPECT_TRUE(ownViewAtEnd);
    EXPECT_TRUE(registered);
    EXPECT_TRUE(applied);
    EXPECT_TRUE(traced.fog);
    EXPECT_EQ(traced.fogMode, engine::FogMode::Exponential);
    EXPECT_EQ(traced.fogColor, engine::Color(0.2f, 0.4f, 0.6f, 1));
    EXPECT_FLOAT_EQ(traced.fogDensity, 0.05f);
    EXPECT_EQ(tracedBackground, engine::Color(0, 0, 0.25f, 1));
    EXPECT_EQ(ambient, engine::Color(0.5f, 0.5f, 0.5f, 1));
    for (auto& e : run.log)
        if (e.message.find("rror") != std::string::npos || e.message.find("Can't find") != std::string::npos)
            ADD_FAILURE() << e.message;
    fs::remove_all(root);
}

}  // namespace
