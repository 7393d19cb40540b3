#include "ClientRunSupport.h"

#include "support/WorldStandIn.h"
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
    testsupport::RegisterWorldStandIn();
    clientrun::RunResult run = clientrun::RunPacked(root, 30);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("world: pending 9001"), 1);
    EXPECT_EQ(run.Count("world: admitted 9001 under npc"), 1);
    // The run's runtime dropped the registry with the rest of its state when Main returned.
    EXPECT_EQ(GameWorld::ObjectManager::Instance().AdmittedCount(), 0u);

    fs::remove_all(root);
}

}  // namespace
