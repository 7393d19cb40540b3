// The client command on packed content with a navigation mesh and ground colliders: the scripts
// pick the ground, cast into dynamic blocks, pick through the screen and walk a world object with
// its movement component, all in the booted client's frame loop.
#include "ClientRunSupport.h"

#include <nlohmann/json.hpp>

#include "engine/navmesh/NavMesh.h"
#include "world/GameObjectBase.h"
#include "world/LayerHelper.h"
#include "world/MovementComponent.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::Write;

// The demo's game scene, with the scene's navigation mesh and a hill on the terrain layer.
std::string GroundScene() {
    auto scene =
        nlohmann::json::parse(std::ifstream(fs::path(VANTOR_SOURCE_DIR) / "content/demo/scenes/Game.scene.json"));
    scene["objects"].push_back(nlohmann::json::parse(R"(
        {"id": 900, "name": "Ground", "components": [
          {"type": "NavMeshSurface", "fields": {"navMeshData": "Nav/Floor"}}]})"));
    scene["objects"].push_back(nlohmann::json::parse(R"(
        {"id": 901, "name": "hill", "layer": "Terrain", "transform": {"position": [3, 1, 4]},
         "components": [{"type": "BoxCollider", "fields": {"size": [4, 2, 4]}}]})"));
    return scene.dump(2);
}

const char* kGroundAndMoveMain = R"(
    ObjectInterface = {
        OnMoveStart = function(id) Debug.Log("move: start " .. tostring(id == me.InstanceID)) end,
        OnMoveComplete = function(id) Debug.Log("move: complete") end,
    }
    WorldInterface = {}
    function WorldInterface.OnUpdate()
        if walking and not mc:IsMoving() then
            walking = false
            Debug.Log(string.format("move: stood at %.1f %.1f", me.Position.x, me.Position.z))
        end
    end
    GameApp.EnterGame()

    local b = DynamicBlocks.New()
    b:AddBlockEx(1, -1, Vector2.New(0, 0), 2, 1)
    local hit, p = b:Raycast(Vector3.New(-5, 0, 0), Vector3.New(5, 0, 0))
    Debug.Log(string.format("ground: terrain %s nav %.1f block %s %.1f %s", GameObjectBase.PickTerrainY(3, 1, 4),
        GameObjectBase.PickNavmeshY(-6, 5, -6), tostring(hit), p.x,
        tostring(b:IsPassable(Vector3.New(-5, 0, 0), Vector3.New(5, 0, 0)))))

    local cam = Camera.main.transform
    cam.position = Vector3.New(3, 10, -6)
    cam:LookAt(Vector3.New(3, 3, 2))
    local g = InputHandler.ScreenToWorldPosition(Vector3.New(Screen.width / 2, Screen.height / 2, 0))
    Debug.Log(string.format("ground: screen %.2f", g.y))

    me = CSObjectMgr.CreateSceneObject(7, "player")
    me:Initialize(7, 0, "player", "walker", nil, nil)
    mc = MovementComponent.New(me)
    me:AttachComponent(mc)
    me:RegisterReadyCallBack(nil, function()
        mc:EnableCallbackToLua(true)
        Debug.Log("move: to " .. mc:MoveToPos(true, Vector3.New(0, 0, -4), 0, 3, 4))
        walking = true
    end)
    CSObjectMgr.AddSceneObject(me)
)";

TEST(GroundAndMoveCommand, ScriptsPickTheGroundAndWalkOverTheScenesNavigationMesh) {
    fs::path root = fs::temp_directory_path() / ("vantor-ground-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    Write(content / "settings.json",
          R"({"format": "vantor-settings", "version": 1, "startScene": "Game", "layers": {"12": "Terrain"}})");
    Write(content / "scenes/Game.scene.json", GroundScene());
    // A 20 x 20 m floor at height 0, wound clockwise seen from above.
    Write(content / "Resources/Nav/Floor.navmesh", R"({"format": "vantor-navmesh", "version": 1,
        "vertices": [[-10, 0, -10], [-10, 0, 10], [10, 0, 10], [10, 0, -10]],
        "triangles": [0, 1, 2, 0, 2, 3]})");
    Write(content / "Lua/Main.lua", kGroundAndMoveMain);

    clientrun::RunResult run = clientrun::RunPacked(root, 150);
    EXPECT_EQ(run.code, 0) << run.err;
    for (auto& e : run.log)
        if (e.type == engine::LogType::Exception || e.message.find("NavMeshSurface") != std::string::npos)
            ADD_FAILURE() << e.message;
    // The hill's top from the terrain pick; the floor from the mesh pick; the block stops the ray
    // at its near side and makes the way impassable.
    EXPECT_EQ(run.Count("ground: terrain 2 nav 0.1 block true -2.1 false"), 1);
    EXPECT_EQ(run.Count("ground: screen 2.00"), 1);  // the hill's top through the main camera
    // Starting the walk stops what the object was doing (each of those calls back "complete"),
    // then the way move starts, runs over frames and completes at the point asked for.
    std::vector<std::string> moves;
    for (auto& e : run.log)
        if (e.message.rfind("move:", 0) == 0) moves.push_back(e.message);
    ASSERT_GE(moves.size(), 4u);
    EXPECT_EQ(
        std::vector<std::string>(moves.end() - 4, moves.end()),
        (std::vector<std::string>{"move: start true", "move: to 0", "move: complete", "move: stood at 0.0 -4.0"}));
    EXPECT_EQ(engine::NavMesh::Active(), nullptr);  // went with the scene's resources

    fs::remove_all(root);
}

}  // namespace
