// The client command on packed content with main and UI cameras and a main light: the launcher
// installs the forward pipeline from the built-in resources, the frame loop draws through it, the
// light renders the shadow map, and the scripts switch shadows, tint the scene and capture it.
#include "ClientRunSupport.h"

#include "engine/render/RenderDevice.h"
#include "engine/render/Shader.h"
#include "render/ShaderIDs.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::Write;

const std::string kRenderScene = R"({
  "format": "vantor-scene", "version": 1, "name": "Game",
  "objects": [
)" + std::string(clientrun::kAppNode) +
                                 R"(
    {"id": 3, "name": "Cameras", "children": [
      {"id": 4, "name": "Camera", "tag": "MainCamera", "components": [
        {"type": "Camera", "fields": {"clearFlags": "SolidColor", "backgroundColor": [1, 0.8, 0.6, 1]}},
        {"type": "CameraManager", "fields": {"mainCamera": true}}]},
      {"id": 5, "name": "UICamera", "components": [{"type": "Camera", "fields": {"depth": 10, "clearFlags": "Depth"}}]}]},
    {"id": 6, "name": "Sun", "components": [{"id": 7, "type": "Light"}, {"type": "MainLight", "fields": {"mainLight": {"ref": 7}}}]}
  ]})";

const char* kRenderMain = R"(
    WorldInterface = {}
    local step = 0
    function WorldInterface.OnUpdate()
        step = step + 1
        local P = RenderPipelineCore
        if step == 1 then
            Debug.Log("render: instance " .. tostring(P.Instance ~= nil))
            P.ShadowMapMode = eShadowMapMode.Low
            P.SceneTintColor = Color.New(0.5, 0.5, 0.5, 1)
            P.Instance:CaptureScreen(function(rt) Debug.Log("render: first capture") end)
            P.Instance:CaptureScreen(function(rt)
                Debug.Log("render: capture " .. rt.width .. "x" .. rt.height)
                P.Instance:ReleaseCaptureTexture(rt)
            end)
        elseif step == 2 then
            P.ShadowMapMode = eShadowMapMode.Low  -- the same value: nothing switches
            Debug.Log("render: low " .. tostring(P.ShadowMapMode == eShadowMapMode.Low) .. " size " .. P.ShadowMapSize)
        elseif step == 6 then
            P.ShadowMapMode = eShadowMapMode.Disable
        end
    end
    GameApp.EnterGame()
)";

TEST(RenderCommand, TheLauncherInstallsTheForwardPipelineAndScriptsDriveItInTheFrameLoop) {
    fs::path root = fs::temp_directory_path() / ("vantor-render-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    Write(content / "scenes/Game.scene.json", kRenderScene);
    Write(content / "Lua/Main.lua", kRenderMain);
    using engine::Shader;
    engine::Vector4 shadowSize, shadowParams;
    bool shadowOn = true, shadowLow = false, lightmapOn = false;
    int tinted = 0, toScreen = 0;
    clientrun::RunResult run = clientrun::RunPacked(root, 40, [&] {
        shadowSize = Shader::GetGlobalVector(render::ShaderIDs::ShadowTextureSize);
        shadowParams = Shader::GetGlobalVector(render::ShaderIDs::ShadowParams);
        shadowOn = Shader::IsKeywordEnabled("SHADOW_ON");
        shadowLow = Shader::IsKeywordEnabled("USE_SHADOW_LOW");
        lightmapOn = Shader::IsKeywordEnabled("LIGHTMAP_ON");
        tinted = toScreen = 0;
        for (const engine::TraceRecord& r : engine::RenderDevice::trace().records()) {
            tinted += r.kind == engine::TraceKind::Clear && r.clearColor &&
                      r.clearColorValue == engine::Color(0.5f, 0.4f, 0.3f, 1);
            toScreen += r.kind == engine::TraceKind::Blit && r.colors[0].id == 0;
        }
    });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("render: instance true"), 1);
    EXPECT_EQ(run.Count("render: low true size 1024"), 1);
    EXPECT_EQ(run.Count("render: first capture"), 0);
    EXPECT_EQ(run.Count("render: capture 1280x720"), 1);

    // The light rendered the shadow map while the mode was Low (half of 1024), and published its
    // parameters; Disable then switched only "SHADOW_ON" off.
    EXPECT_EQ(shadowSize, engine::Vector4(512, 512, 1.0f / 512, 1.0f / 512));
    EXPECT_EQ(shadowParams, engine::Vector4(0.38f, 14, 5, 6));
    EXPECT_FALSE(shadowOn);
    EXPECT_TRUE(shadowLow);
    EXPECT_TRUE(lightmapOn);
    // The last frame: the main camera cleared to its background times the tint, then both
    // cameras copied the shared main target to the screen.
    EXPECT_EQ(tinted, 1);
    EXPECT_EQ(toScreen, 2);
    EXPECT_EQ(engine::GraphicsSettings::renderPipelineAsset(), nullptr);  // the run's service let it go

    fs::remove_all(root);
}

}  // namespace
