// The client command on packed content with scene utility components: the loop group scrolls in
// the frame loop, the duplicator's copies reach the scripts, editing-only nodes are gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "app/GameApp.h"
#include "app/GameLoop.h"
#include "app/InputHandler.h"
#include "app/LuaHelper.h"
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
#include "framework/App.h"
#include "framework/Launcher.h"
#include "framework/TimerManager.h"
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

void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Everything a client run touches, put back (also before the run: a test before this one may
// have left some of it).
void ResetClientState() {
    render::RenderPipelineCore::ResetForTests();
    render::RenderHooks::ResetForTests();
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

const char* kScene = R"({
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
        {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]}]},
    {"id": 20, "name": "Clouds", "components": [
      {"type": "LoopGroupMover", "fields": {"moveRange": 4, "speed": 0.5, "objectList": [{"ref": 21}]}}],
     "children": [{"id": 21, "name": "Cloud", "transform": {"position": [0, 0, -1]}}]},
    {"id": 30, "name": "Row", "components": [
      {"type": "DuplicatorElement", "fields": {"templateObject": {"ref": 31}, "cloneCount": 3, "templateName": "Slot{0}}"}}]},
    {"id": 31, "name": "Item"},
    {"id": 40, "name": "Gizmo", "components": [{"type": "DestroyAtRuntime"}]}
  ]})";

const char* kMain = R"(
    WorldInterface = {}
    local step = 0
    local z0
    function WorldInterface.OnUpdate()
        step = step + 1
        if step == 1 then
            local dup = GameObject.Find('Row'):GetComponent('DuplicatorElement')
            local list = dup:GetCloneObjects()
            local names = {}
            for i = 1, #list do names[#names + 1] = list[i].name end
            Debug.Log("util: copies " .. table.concat(names, ",") .. " first " .. dup:GetCloneObject().name)
            Debug.Log("util: gizmo " .. tostring(GameObject.Find('Gizmo') == nil))
            z0 = GameObject.Find('Clouds/Cloud').transform.position.z
        elseif step == 3 then
            local z = GameObject.Find('Clouds/Cloud').transform.position.z
            Debug.Log("util: cloud " .. tostring(z ~= z0 and z >= -2 and z < 2))
        end
    end
    GameApp.EnterGame()
)";

TEST(SceneUtilityCommand, SceneUtilitiesWorkInTheClientFrameLoop) {
    ResetClientState();
    fs::path root = fs::temp_directory_path() / ("vantor-util-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    Write(content / "scenes/Game.scene.json", kScene);
    fs::create_directories(content / "Resources/Shaders/Core");
    fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "content/demo/Resources/Shaders/Core/RenderPipelineCore.asset",
                  content / "Resources/Shaders/Core/RenderPipelineCore.asset");
    Write(content / "Lua/Main.lua", kMain);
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
    std::vector<std::string> args = {"run", "--content", content.string(), "--streaming", (root / "streaming").string(),
                                     "--persistent", (root / "persistent").string(), "--frames", "20"};
    int code = cli::PlayerCommand::Main(args, out, err, &pacing);
    auto log = engine::Console::StopCapture();
    engine::Console::SetEcho(true);
    EXPECT_EQ(code, 0) << err.str();
    auto count = [&](const std::string& m) {
        int n = 0;
        for (auto& e : log) n += e.message.find(m) != std::string::npos;
        return n;
    };
    EXPECT_EQ(count("util: copies Slot0},Slot1},Slot2} first Slot0}"), 1);
    EXPECT_EQ(count("util: gizmo true"), 1);
    EXPECT_EQ(count("util: cloud true"), 1);
    for (auto& e : log)
        if (e.message.find("rror") != std::string::npos) ADD_FAILURE() << e.message;
    ResetClientState();
    fs::remove_all(root);
}

}  // namespace
