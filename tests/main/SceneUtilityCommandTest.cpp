// The client command on packed content with scene utility components: the loop group scrolls in
// the frame loop, the duplicator's copies reach the scripts, editing-only nodes are gone.
#include "ClientRunSupport.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

// References such as {"ref": 21} name nodes by their id in this scene. The cloud starts at z -1
// and the move range of 4 is centred on its group, so it has to stay from -2 up to 2. The template
// name "Slot{0}}" carries one brace too many on purpose: only "{0}" is replaced by the copy's
// index.
const std::string kUtilityScene = R"({
  "format": "vantor-scene", "version": 1, "name": "Game",
  "objects": [
)" + std::string(clientrun::kAppNode) +
                                  R"(
    {"id": 3, "name": "Cameras", "children": [
      {"id": 4, "name": "Camera", "tag": "MainCamera", "components": [
        {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]}]},
    {"id": 20, "name": "Clouds", "components": [
      {"type": "LoopGroupMover", "fields": {"moveRange": 4, "speed": 0.5, "objectList": [{"ref": 21}]}}],
     "children": [{"id": 21, "name": "Cloud", "transform": {"position": [0, 0, -1]}}]},
    {"id": 30, "name": "Row", "components": [
      {"type": "DuplicatorElement", "fields": {"templateObject": {"ref": 31}, "cloneCount": 3, "templateName": "Slot{0}}"}}]},
    {"id": 31, "name": "Item"},
    {"id": 40, "name": "Gizmo", "components": [{"type": "DestroyAtRuntime"}]},
    {"id": 50, "name": "Pond", "components": [{"type": "MeshFilter"}, {"type": "MeshRenderer"},
      {"type": "PhysicsWater", "fields": {"gridXSize": 4, "gridZSize": 2}}]},
    {"id": 60, "name": "Sign", "transform": {"position": [0, 0, 5]}, "components": [
      {"type": "MeshFilter"}, {"type": "MeshRenderer"},
      {"type": "AdvanceBillboard", "fields": {"billboardOption": "HorizontalBillboard"}}]}
  ]})";

// The first update already expects the copies to exist and the gizmo to be gone. It also stores
// the cloud's z, so that the third update can tell that the group has scrolled in between. The
// sign is looked at in the third update as well, once earlier frames have been drawn and have
// turned it.
const char* kUtilityMain = R"(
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
            Debug.Log("util: sign up " .. tostring(GameObject.Find('Sign').transform.forward.y > 0.999))
        end
    end
    GameApp.EnterGame()
)";

// The script is done after its third update, so 20 frames are more than enough.
TEST(SceneUtilityCommand, SceneUtilitiesWorkInTheClientFrameLoop) {
    fs::path root = fs::temp_directory_path() / ("vantor-util-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    clientrun::Write(root / "content/settings.json",
                     R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    clientrun::Write(root / "content/scenes/Game.scene.json", kUtilityScene);
    clientrun::Write(root / "content/Lua/Main.lua", kUtilityMain);
    clientrun::RunResult run = clientrun::RunPacked(root, 20);
    EXPECT_EQ(run.code, 0) << run.err;
    // The copies are numbered from 0 although the Lua list starts at 1, and the spare brace of the
    // template name stays in each name.
    EXPECT_EQ(run.Count("util: copies Slot0},Slot1},Slot2} first Slot0}"), 1);
    EXPECT_EQ(run.Count("util: gizmo true"), 1);
    EXPECT_EQ(run.Count("util: cloud true"), 1);
    EXPECT_EQ(run.Count("util: sign up true"), 1);  // turned by the pipeline's culling
    // Leaving out the first letter matches both "Error" and "error".
    for (auto& e : run.log)
        if (e.message.find("rror") != std::string::npos) ADD_FAILURE() << e.message;
    fs::remove_all(root);
}

}  // namespace
