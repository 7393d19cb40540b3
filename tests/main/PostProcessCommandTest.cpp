// The client command on packed content with a post-process host on the main camera: the host
// reads its hidden shaders from the built-in resources, the frame loop records its passes at the
// camera events, and the scripts find, pause, add and switch effects.
#include "ClientRunSupport.h"

#include "engine/render/RenderDevice.h"
#include "engine/scene/Behaviour.h"

#include "render/PostProcessCore.h"
#include "render/PostProcessEffects.h"
#include "render/Shaders.h"
#include "support/TestTypes.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

// A glowing object in the scene: takes a reference on the glow effect, which goes with the run.
class GlowHolder : public engine::Behaviour {
    VANTOR_OBJECT(GlowHolder, engine::Behaviour)
protected:
    // The scene's host doesn't list the glow effect, so this reference is what lets the script
    // find it at step 1 without asking for it to be added.
    void Awake() override { render::ScreenGlow::AddRef(); }
};

}  // namespace

// The scene's "Glow" node uses this string as its component type, so the two must stay the same.
VANTOR_DEFINE_TYPE(GlowHolder, "PostProcessCommandGlowHolder")
void GlowHolder::Bind(engine::ClassBuilder<GlowHolder>&) {}
VANTOR_TEST_TYPES(GlowHolder);

namespace {

using clientrun::Write;

// The effect list mixes three cases: AutoExposure, which must draw; HDR, for which the script gets
// no effect object; and a name that doesn't exist, which must be reported without stopping the
// run. A second camera with a greater depth draws alongside the one carrying the host.
const std::string kPostProcessScene = R"({
  "format": "vantor-scene", "version": 1, "name": "Game",
  "objects": [
)" + std::string(clientrun::kAppNode) +
                                      R"(
    {"id": 3, "name": "Cameras", "children": [
      {"id": 4, "name": "Camera", "tag": "MainCamera", "components": [
        {"type": "Camera", "fields": {"clearFlags": "SolidColor"}},
        {"type": "CameraManager", "fields": {"mainCamera": true}},
        {"type": "PostProcessCore", "fields": {"effects": ["AutoExposure", "HDR", "NoSuchEffect"]}}]},
      {"id": 5, "name": "UICamera", "components": [{"type": "Camera", "fields": {"depth": 10, "clearFlags": "Depth"}}]}]},
    {"id": 6, "name": "Glow", "components": [{"type": "PostProcessCommandGlowHolder"}]}
  ]})";

// Each step leaves the host ready for the next, and the last one leaves everything on for the draw
// counts. Step 1 pauses the glow and step 2 resumes it. Step 2 also adds the motion blur by name
// and turns the host off; step 3 checks that nothing is recorded at that camera event, then turns
// the host on again. Leave out either restoring call and the counts at the end fail.
const char* kPostProcessMain = R"(
    WorldInterface = {}
    local step = 0
    function WorldInterface.OnUpdate()
        step = step + 1
        local core = PostProcessCore.Instance
        if step == 1 then
            Debug.Log("pp: host " .. tostring(core ~= nil))
            Debug.Log("pp: glow " .. tostring(core:GetEffect(ePostProcessEffect.ScreenGlow, false) ~= nil))
            Debug.Log("pp: hdr kind " .. tostring(core:GetEffect(ePostProcessEffect.HDR, true) == nil))
            Debug.Log("pp: type " .. tostring(PostProcessCore.GetEffectType(ePostProcessEffect.ScreenRefract)))
            core:PausedEffect(ePostProcessEffect.ScreenGlow, true)
            Debug.Log("pp: paused " .. tostring(core:IsEffectPaused(ePostProcessEffect.ScreenGlow)))
            local ok = pcall(function() core:PausedEffect(8, true) end)
            Debug.Log("pp: pause 8 " .. tostring(ok))
        elseif step == 2 then
            core:PausedEffect(ePostProcessEffect.ScreenGlow, false)
            local blur = core:GetEffect("ScreenMotionBlur", true)
            Debug.Log("pp: blur kind " .. tostring(blur:GetEffectType() == ePostProcessEffect.ScreenMotionBlur) .. " " .. tostring(blur.Core == core))
            core.Enabled = false
        elseif step == 3 then
            Debug.Log("pp: off " .. tostring(core:HasCameraEventRender(6)))
            core.Enabled = true
        end
    end
    GameApp.EnterGame()
)";

// Two kinds of evidence are checked: the script's "pp: " lines for how the host answers, and the
// render device's trace for what was really drawn.
TEST(PostProcessCommand, TheHostOnTheMainCameraRecordsItsEffectsInTheClientFrameLoop) {
    fs::path root = fs::temp_directory_path() / ("vantor-postfx-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    Write(content / "scenes/Game.scene.json", kPostProcessScene);
    fs::path demo = fs::path(VANTOR_SOURCE_DIR) / "content/demo/Resources/Shaders";
    fs::create_directories(content / "Resources/Shaders");
    // The demo's real hidden shaders are copied in before the run, since the content is packed
    // from this folder and the host looks them up in its resources.
    fs::copy(demo, content / "Resources/Shaders", fs::copy_options::recursive);
    Write(content / "Lua/Main.lua", kPostProcessMain);
    // The last frame: the glow pyramid, its combine, the radial blur and the exposure chain, through
    // the hidden shaders.
    int glow = 0, blur = 0, exposure = 0;
    clientrun::RunResult run = clientrun::RunPacked(root, 40, [&] {
        // Reset on every frame, so what remains after the run is the count for the last frame,
        // well after the script's three steps.
        glow = blur = exposure = 0;
        for (const engine::TraceRecord& r : engine::RenderDevice::trace().records()) {
            // Records without a shader are skipped before their name is read. Each comparison
            // below adds 1 or 0.
            if (r.kind != engine::TraceKind::DrawMesh || !r.shader) continue;
            glow += r.shader->name() == "Hidden/PostProcess/S_PostProcess_ScreenGlow";
            blur += r.shader->name() == "Hidden/PostProcess/ScreenMotionBlur";
            exposure += r.shader->name() == "Hidden/PostProcess/AutoExposure";
        }
    });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("pp: host true"), 1);
    EXPECT_EQ(run.Count("pp: glow true"), 1);
    // True here means the lookup gave nil, even though the script asked for the effect to be
    // added.
    EXPECT_EQ(run.Count("pp: hdr kind true"), 1);
    EXPECT_EQ(run.Count("pp: type ScreenRefract"), 1);
    EXPECT_EQ(run.Count("pp: paused true"), 1);
    // False is what pcall returns when the call raised an error, so pausing kind 8 is refused, not
    // ignored.
    EXPECT_EQ(run.Count("pp: pause 8 false"), 1);
    // The effect was asked for by name; it must report the matching kind and point back to the
    // host that made it.
    EXPECT_EQ(run.Count("pp: blur kind true true"), 1);
    EXPECT_EQ(run.Count("pp: off false"), 1);
    // The text is matched exactly as spelt. A change to the logged wording would make this zero
    // count hold by itself, so change both together.
    EXPECT_EQ(run.Count("canot find shader"), 0);

    // Exactly one report: the unknown name is not complained about again on later frames.
    EXPECT_EQ(run.Count("PostProcessCore: \"NoSuchEffect\" is not a post-process effect"), 1);
    // Counts mesh draws, not effects: the glow takes several passes through one shader. A change
    // to its number of passes changes this figure.
    EXPECT_EQ(glow, 12);
    EXPECT_EQ(blur, 1);
    EXPECT_EQ(exposure, 6);  // the authored exposure entry

    fs::remove_all(root);
}

}  // namespace
