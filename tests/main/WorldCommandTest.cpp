#include "ClientRunSupport.h"

#include "world/ObjectManager.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::Write;

// The client command on packed content whose main script makes a world object.
TEST(WorldCommand, AScriptCreatesAnObjectAndTheRegistryAdmitsItInTheFrameLoop) {
    fs::path root = fs::temp_directory_path() / ("vantor-world-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    fs::create_directories(content / "scenes");
    fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "content/demo/scenes/Game.scene.json",
                  content / "scenes/Game.scene.json");
    Write(content / "Lua/Main.lua", R"(
        WorldInterface = {}
        GameApp.EnterGame()
        npc = CSObjectMgr.CreateSceneObject(9001, "npc")
        npc:Initialize(9001, 0, "npc", "command-npc", nil, nil)
        npc:AttachComponent(MovementComponent.New(npc))
        npc:RegisterReadyCallBack(nil, function()
            Debug.Log("world: admitted " .. npc.ObjectGuid .. " under " .. npc.Transform.parent.gameObject.name)
        end)
        CSObjectMgr.AddSceneObject(npc)
        if not npc.IsObjectReady then Debug.Log("world: pending " .. npc.ObjectGuid) end
    )");
    clientrun::RunResult run = clientrun::RunPacked(root, 30);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("world: pending 9001"), 1);
    EXPECT_EQ(run.Count("world: admitted 9001 under npc"), 1);
    // The run's runtime dropped the registry with the rest of its state when Main returned.
    EXPECT_EQ(GameWorld::ObjectManager::Instance().AdmittedCount(), 0u);

    fs::remove_all(root);
}

// The client installs the registry's peers: in a run whose script enters the game and registers an
// object, the frame loop reaches the avatar and head-panel peers and the game's start the timeline
// peer; the head panels and the timeline are built, so neither says it stands in.
TEST(WorldCommand, TheRegistryCallsThePeersTheClientInstalled) {
    fs::path root = fs::temp_directory_path() / ("vantor-world-peers-" + std::to_string(::getpid()));
    fs::remove_all(root);
    Write(root / "content/settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    fs::create_directories(root / "content/scenes");
    fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "content/demo/scenes/Game.scene.json",
                  root / "content/scenes/Game.scene.json");
    Write(root / "content/Lua/Main.lua", R"(
        GameApp.EnterGame()
        local npc = CSObjectMgr.CreateSceneObject(9002, "npc")
        npc:Initialize(9002, 0, "npc", "peer-npc", nil, nil)
        CSObjectMgr.AddSceneObject(npc)
    )");
    clientrun::RunResult run = clientrun::RunPacked(root, 10);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("[Services] head panels is not built yet"), 0);
    EXPECT_EQ(run.Count("[Services] timeline is not built yet"), 0);

    fs::remove_all(root);
}

}  // namespace
