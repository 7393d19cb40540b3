// The client command on packed content with a crowd: the instancing core on the main camera's node
// draws the crowd's members from their prefab-authored components in instanced batches each frame.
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
#include "render/RenderInstancing.h"
#include "render/RenderInstancingCore.h"
#include "render/RenderPipelineCore.h"
#include "render/ShaderIDs.h"
#include "services/LuaTimer.h"
#include "world/WorldServices.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

void CrowdWrite(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Everything a client run touches, put back (also before the run: a test before this one may
// have left some of it).
void CrowdReset() {
    render::RenderPipelineCore::ResetForTests();
    render::RenderHooks::ResetForTests();
    render::RenderInstancingCore::ResetForTests();
    render::RenderInstancing::ResetForTests();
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

// 45 visible members along the view, and three left out: inactive, component disabled, aside.
std::string CrowdScene() {
    std::string objects;
    int id = 100;
    for (int i = 0; i < 48; ++i) {
        int renderer = id++, self = id++;
        float x = i == 47 ? 500.0f : 0.0f;
        std::string active = i == 45 ? R"(, "active": false)" : "";
        std::string enabled = i == 46 ? R"(, "enabled": false)" : "";  // a field of the component
        objects += R"(,
    {"id": )" + std::to_string(self) +
                   R"(, "name": "member)" + std::to_string(i) + R"(")" + active + R"(, "transform": {"position": [)" +
                   std::to_string(x) + R"(, 0, )" + std::to_string(5 + i) + R"(]}, "components": [
      {"type": "MeshFilter", "fields": {"meshName": "Cube"}},
      {"id": )" + std::to_string(renderer) +
                   R"(, "type": "MeshRenderer", "fields": {"materialName": "Materials/Crowd"}},
      {"type": "RenderInstancing", "fields": {"meshRenderer": {"ref": )" +
                   std::to_string(renderer) + R"(}, "resHashCode": 7, "bounds": [0, 0, 0, 1, 1, 1])" + enabled +
                   R"(}}]})";
    }
    return R"({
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
        {"type": "RenderInstancingCore"}]},
      {"id": 5, "name": "UICamera", "components": [{"type": "Camera", "fields": {"depth": 10, "clearFlags": "Depth", "cullingMask": 32}}]}]})" +
           objects + R"(
  ]})";
}

const char* kCrowdMain = R"(
    WorldInterface = {}
    function WorldInterface.OnUpdate() end
    GameApp.EnterGame()
)";

TEST(CrowdCommand, TheMainCamerasCoreDrawsTheCrowdInBatchesOfTwentyInTheFrameLoop) {
    CrowdReset();
    fs::path root = fs::temp_directory_path() / ("vantor-crowd-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    CrowdWrite(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    CrowdWrite(content / "scenes/Game.scene.json", CrowdScene());
    fs::create_directories(content / "Resources/Shaders/Core");
    fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "content/demo/Resources/Shaders/Core/RenderPipelineCore.asset",
                  content / "Resources/Shaders/Core/RenderPipelineCore.asset");
    CrowdWrite(content / "Resources/Materials/Crowd.mat", R"({"renderQueue": 2000})");
    CrowdWrite(content / "Lua/Main.lua", kCrowdMain);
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
                                     "10"};
    int code = cli::PlayerCommand::Main(args, out, err, &pacing);
    auto log = engine::Console::StopCapture();
    engine::Console::SetEcho(true);
    EXPECT_EQ(code, 0) << err.str();
    for (auto& e : log)
        if (e.message.find("RenderInstancing") != std::string::npos) ADD_FAILURE() << e.message;
    // The last frame: three instanced draws from the main camera only (the UI camera's mask
    // leaves the crowd's layer out); the inactive, disabled and aside members are not in them.
    std::vector<int> counts;
    for (const engine::TraceRecord& r : engine::RenderDevice::trace().records())
        if (r.kind == engine::TraceKind::DrawMeshInstanced) counts.push_back(r.instanceCount);
    EXPECT_EQ(counts, (std::vector<int>{20, 20, 5}));
    EXPECT_EQ(render::RenderInstancingCore::Instance(), nullptr);  // went with the scene

    CrowdReset();
    fs::remove_all(root);
}

}  // namespace
