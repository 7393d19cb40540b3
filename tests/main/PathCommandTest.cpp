// The client command on packed content with the demo's path timeline: a script plays its player and
// sends it forwards and back with Goto; the path clip moves the runner through the authored points
// both ways and the path's node stays active.
#include "ClientRunSupport.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

// One Goto a frame, ticked at once and read back.
const char* kPathMain = R"(
    WorldInterface = {}
    local step = 0
    local p, runner, node
    local says = {}
    local function at(label)
        local v = runner.transform.position
        says[#says + 1] = string.format("%s %.2f %.2f %.2f", label, v.x, v.y, v.z)
    end
    local go = {1, 1.75, 1, 0.5, 0}
    function WorldInterface.OnUpdate()
        step = step + 1
        if step == 1 then
            p = GameObject.Find("Path"):GetComponent("DirectorPlayer")
            runner = GameObject.Find("Runner")
            node = GameObject.Find("Run")
            p:Play()
        elseif step <= #go + 1 then
            local t = go[step - 1]
            p:Goto(t)
            p:Tick(0)
            at(tostring(t))
        elseif step == #go + 2 then
            says[#says + 1] = "active " .. tostring(node.activeSelf)
            Debug.Log("path: " .. table.concat(says, "; "))
        end
    end
    GameApp.EnterGame()
)";

TEST(PathCommand, ATimelinePathClipMovesItsRunnerBothWaysInTheClient) {
    fs::path root = fs::temp_directory_path() / ("vantor-path-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const std::string scene = R"({"format": "vantor-scene", "version": 1, "name": "Game", "objects": [
)" + std::string(clientrun::kAppNode) +
                              R"(
    {"id": 3, "name": "Cameras", "children": [
      {"id": 4, "name": "Camera", "tag": "MainCamera", "components": [
        {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]}]},
)" + clientrun::PrefabRoot(clientrun::ReadDemo("Assets/Prefabs/Timelines/Path.prefab")) +
                              "]}";
    clientrun::Write(root / "content/settings.json",
                     R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    clientrun::Write(root / "content/scenes/Game.scene.json", scene);
    clientrun::Write(root / "content/Lua/Main.lua", kPathMain);
    clientrun::RunResult run = clientrun::RunPacked(root, 40);
    EXPECT_EQ(run.code, 0) << run.err;
    std::string said;
    for (auto& e : run.log) {
        if (auto at = e.message.find("path: "); at != std::string::npos) said = e.message.substr(at);
        if (e.message.find("rror") != std::string::npos) ADD_FAILURE() << e.message;
    }
    // Through the bend (2, 0, 2) at 1 s going out and coming back, to the start at 0.
    EXPECT_EQ(said,
              "path: 1 2.00 0.00 2.00; 1.75 3.50 0.00 0.59; 1 2.00 0.00 2.00; 0.5 0.75 0.00 1.00; "
              "0 0.00 0.00 0.00; active true");
    fs::remove_all(root);
}

}  // namespace
