// The client command on packed content with main and UI cameras and a main light: the launcher
// installs the forward pipeline from the built-in resources, the frame loop draws through it, the
// light renders the shadow map, and the scripts switch shadows, tint the scene and capture it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "ClientRunSupport.h"
#include "app/loop/GameApp.h"
#include "app/loop/GameLoop.h"
#include "app/input/InputHandler.h"
#include "app/host/LuaHelper.h"
#include "assets/AssetManager.h"
#include "assets/BundlePacker.h"
#include "assets/CameraManager.h"
#include "assets/SimpleBundleLoader.h"
#include "engine/assets/Resources.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "engine/scene/SceneManager.h"
#include "engine/script/LuaFileUtils.h"
#include "framework/application/App.h"
#include "framework/boot/Launcher.h"
#include "framework/timing/TimerManager.h"
#include "main/PlayerCommand.h"
#include "net/NetManager.h"
#include "render/RenderHooks.h"
#include "render/RenderPipelineCore.h"
#include "render/ShaderIDs.h"
#include "services/LuaTimer.h"
#include "world/WorldServices.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::ResetClientState;
using clientrun::Write;

const char* kRenderScene = R"({
  "format": "vantor-scene", "version": 1, "name": "Game",
  "objects": [
    {"id": 1, "name": "App", "components": [
      {"type": "Launcher", "fields": {"renderPipelineMode": 1, "defaultSetting": {"ref": 10}, "platformList": [13], "settingList": [{"ref": 11}]}},
      {"id": 10, "type": "PlatformSetting", "fields": {"debugLevel": 3, "argsKey": ["ChannelName"], "argsVal": ["demo"]}},
      {"id": 11, "type": "PlatformSetting", "fields": {"platformName": "linux-demo"}},
      {"type": "AppEntryDefine"}],
     "children": [{"id": 2, "name": "UIRoot"}]},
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
    ResetClientState();
    fs::path root = fs::temp_directory_path() / ("vantor-render-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    Write(content / "scenes/Game.scene.json", kRenderScene);
    fs::create_directories(content / "Resources/Shaders/Core");
    fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "content/demo/Resources/Shaders/Core/RenderPipelineCore.asset",
                  content / "Resources/Shaders/Core/RenderPipelineCore.asset");
    Write(content / "Lua/Main.lua", kRenderMain);
    fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "src/engine/script/lua/VantorBase.lua", content / "Lua/VantorBase.lua");
    assets::BundlePacker::Options po;
    po.contentDir = content.string();
    po.outDir = (root / "streaming").string();
    po.version = "1.0.0.0";
    EXPECT_TRUE(assets::BundlePacker::Pack(po).skipped.empty());

    auto clock = std::make_shared<engine::ManualClock>();
    cli::PlayerCommand::Pacing pacing;
    pacing.clock = clock;
    pacing.waitUntil = [&](double t) {
        if (t > clock->Now()) clock->Set(t);
    };
    engine::Console::SetEcho(false);
    engine::Console::StartCapture();
    std::ostringstream out, err;
    std::vector<std::string> args = {"run",
                                     "--content",
                                     content.string(),
                                     "--streaming",
                                     (root / "streaming").string(),
                                     "--persistent",
                                     (root / "persistent").string(),
                                     "--frames",
                                     "40"};
    int code = cli::PlayerCommand::Main(args, out, err, &pacing);
    auto log = engine::Console::StopCapture();
    engine::Console::SetEcho(true);
    EXPECT_EQ(code, 0) << err.str();
    auto count = [&](const std::string& m) {
        int n = 0;
        for (auto& e : log) n += e.message.find(m) != std::string::npos;
        return n;
    };
    EXPECT_EQ(count("render: instance true"), 1);
    EXPECT_EQ(count("render: low true size 1024"), 1);
    EXPECT_EQ(count("render: first capture"), 0);
    EXPECT_EQ(count("render: capture 1280x720"), 1);

    // The light rendered the shadow map while the mode was Low (half of 1024), and published its
    // parameters; Disable then switched only "SHADOW_ON" off.
    using engine::Shader;
    EXPECT_EQ(Shader::GetGlobalVector(render::ShaderIDs::ShadowTextureSize),
              engine::Vector4(512, 512, 1.0f / 512, 1.0f / 512));
    EXPECT_EQ(Shader::GetGlobalVector(render::ShaderIDs::ShadowParams), engine::Vector4(0.38f, 14, 5, 6));
    EXPECT_FALSE(Shader::IsKeywordEnabled("SHADOW_ON"));
    EXPECT_TRUE(Shader::IsKeywordEnabled("USE_SHADOW_LOW"));
    EXPECT_TRUE(Shader::IsKeywordEnabled("LIGHTMAP_ON"));
    // The last frame: the main camera cleared to its background times the tint, then both
    // cameras copied the shared main target to the screen.
    int tinted = 0, toScreen = 0;
    for (const engine::TraceRecord& r : engine::RenderDevice::trace().records()) {
        tinted += r.kind == engine::TraceKind::Clear && r.clearColor &&
                  r.clearColorValue == engine::Color(0.5f, 0.4f, 0.3f, 1);
        toScreen += r.kind == engine::TraceKind::Blit && r.colors[0].id == 0;
    }
    EXPECT_EQ(tinted, 1);
    EXPECT_EQ(toScreen, 2);
    EXPECT_EQ(engine::GraphicsSettings::renderPipelineAsset(), nullptr);  // the run's service let it go

    ResetClientState();
    fs::remove_all(root);
}

}  // namespace
