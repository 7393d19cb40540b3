#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "app/loop/GameApp.h"
#include "app/loop/GameLoop.h"
#include "app/input/InputHandler.h"
#include "assets/AssetManager.h"
#include "assets/BundlePacker.h"
#include "assets/SimpleBundleLoader.h"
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
#include "app/host/LuaHelper.h"
#include "net/NetManager.h"
#include "services/LuaTimer.h"
#include "support/WorldStandIn.h"
#include "world/ObjectManager.h"
#include "world/WorldServices.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

void WorldWrite(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The client command on packed content whose main script makes a world object.
TEST(WorldCommand, AScriptCreatesAnObjectAndTheRegistryAdmitsItInTheFrameLoop) {
    fs::path root = fs::temp_directory_path() / ("vantor-world-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    WorldWrite(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    fs::create_directories(content / "scenes");
    fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "content/demo/scenes/Game.scene.json",
                  content / "scenes/Game.scene.json");
    WorldWrite(content / "Lua/Main.lua", R"(
        WorldInterface = {}
        function WorldInterface.OnUpdate()
            if not said and CSObjectMgr.GetObject(npc.InstanceID) == npc then
                said = true
                Debug.Log("world: admitted " .. npc.ObjectGuid .. " under " .. npc.Transform.parent.gameObject.name)
            end
        end
        GameApp.EnterGame()
        npc = CSObjectMgr.Create(9001, "npc")
        npc:Initialize(9001, 0, "npc", "command-npc", nil, nil)
        CSObjectMgr.Add(npc)
        if CSObjectMgr.GetObject(npc.InstanceID) == nil then Debug.Log("world: pending " .. npc.ObjectGuid) end
    )");
    fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "src/engine/script/lua/VantorBase.lua", content / "Lua/VantorBase.lua");
    assets::BundlePacker::Options po;
    po.contentDir = content.string();
    po.outDir = (root / "streaming").string();
    po.version = "1.0.0.0";
    assets::BundlePacker::Pack(po);

    testsupport::RegisterWorldStandIn();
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
                                     "30"};
    int code = cli::PlayerCommand::Main(args, out, err, &pacing);
    auto log = engine::Console::StopCapture();
    engine::Console::SetEcho(true);
    EXPECT_EQ(code, 0) << err.str();
    auto has = [&](const std::string& m) {
        for (auto& e : log)
            if (e.message.find(m) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("world: pending 9001"));
    EXPECT_TRUE(has("world: admitted 9001 under npc"));
    // The run's runtime dropped the registry with the rest of its state when Main returned.
    EXPECT_EQ(GameWorld::ObjectManager::Instance().AdmittedCount(), 0u);

    GameWorld::WorldServices::ResetForTests();
    app::LuaHelper::ResetForTests();
    engine::RoutineScheduler::Main().StopEverything();
    engine::SceneManager::ResetForTests();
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
    fs::remove_all(root);
}

}  // namespace
