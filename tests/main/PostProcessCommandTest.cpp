// The client command on packed content with a post-process host on the main camera: the host
// reads its hidden shaders from the built-in resources, the frame loop records its passes at the
// camera events, and the scripts find, pause, add and switch effects.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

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
#include "render/PostProcessCore.h"
#include "render/PostProcessEffects.h"
#include "render/RenderPipelineCore.h"
#include "render/Shaders.h"
#include "render/ShaderIDs.h"
#include "services/LuaTimer.h"
#include "world/WorldServices.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

void PostWrite(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Everything a client run touches, put back (also before the run: a test before this one may
// have left some of it).
void PostReset() {
    render::RenderPipelineCore::ResetForTests();
    render::PostProcessCore::ResetForTests();
    render::RenderHooks::ResetForTests();
    render::Shaders::ResetForTests();
    engine::Shader::ResetForTests();
    GameWorld::WorldServices::ResetForTests();
    app::LuaHelper::ResetForTests();
    engine::RoutineScheduler::Main().StopEverything();
    engine::SceneManager::ResetForTests();
    engine::Resources::ResetForTests();
    engine::RenderPipelineManager::ResetForTests();
    engine::RenderDevice::ResetForTests();
    CoreFoundation::Launcher::ResetForTests();
    CoreFoundation::App::ResetForTests();
    net::NetManager::ResetForTests();
    CoreFoundation::TimerManager::ResetForTests();
    services::LuaTimer::ResetForTests();
    app::GameLoop::ResetForTests();
    app::GameApp::ResetForTests();
    app::InputHandler::ResetForTests();
    assets::SimpleBundleLoader::ResetForTests();
    assets::AssetManager::ResetForTests();
    engine::LuaFileUtils::Instance().ResetForTests();
    engine::Application::ResetForTests();
    engine::Time::ResetForTests();
}

const char* kPostScene = R"({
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
        {"type": "Camera", "fields": {"clearFlags": "SolidColor"}},
        {"type": "CameraManager", "fields": {"mainCamera": true}},
        {"type": "PostProcessCore", "fields": {"effects": ["AutoExposure", "HDR", "NoSuchEffect"]}}]},
      {"id": 5, "name": "UICamera", "components": [{"type": "Camera", "fields": {"depth": 10, "clearFlags": "Depth"}}]}]}
  ]})";

const char* kPostMain = R"(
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

TEST(PostProcessCommand, TheHostOnTheMainCameraRecordsItsEffectsInTheClientFrameLoop) {
    PostReset();
    fs::path root = fs::temp_directory_path() / ("vantor-postfx-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    PostWrite(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    PostWrite(content / "scenes/Game.scene.json", kPostScene);
    fs::path demo = fs::path(VANTOR_SOURCE_DIR) / "content/demo/Resources/Shaders";
    fs::create_directories(content / "Resources/Shaders");
    fs::copy(demo, content / "Resources/Shaders", fs::copy_options::recursive);
    PostWrite(content / "Lua/Main.lua", kPostMain);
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
    render::ScreenGlow::AddRef();  // a glowing object in the scene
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
    EXPECT_EQ(count("pp: host true"), 1);
    EXPECT_EQ(count("pp: glow true"), 1);
    EXPECT_EQ(count("pp: hdr kind true"), 1);
    EXPECT_EQ(count("pp: type ScreenRefract"), 1);
    EXPECT_EQ(count("pp: paused true"), 1);
    EXPECT_EQ(count("pp: pause 8 false"), 1);
    EXPECT_EQ(count("pp: blur kind true true"), 1);
    EXPECT_EQ(count("pp: off false"), 1);
    EXPECT_EQ(count("canot find shader"), 0);

    // The last frame: the glow pyramid, its combine, the radial blur and the exposure chain, through
    // the hidden shaders.
    EXPECT_EQ(count("PostProcessCore: \"NoSuchEffect\" is not a post-process effect"), 1);
    int glow = 0, blur = 0, exposure = 0;
    for (const engine::TraceRecord& r : engine::RenderDevice::trace().records()) {
        if (r.kind != engine::TraceKind::DrawMesh || !r.shader) continue;
        glow += r.shader->name() == "Hidden/PostProcess/S_PostProcess_ScreenGlow";
        blur += r.shader->name() == "Hidden/PostProcess/ScreenMotionBlur";
        exposure += r.shader->name() == "Hidden/PostProcess/AutoExposure";
    }
    EXPECT_EQ(glow, 12);
    EXPECT_EQ(blur, 1);
    EXPECT_EQ(exposure, 6);  // the authored exposure entry

    PostReset();
    fs::remove_all(root);
}

}  // namespace
