// The client command on packed content whose scripts reach the world through the modules the
// start-up registers: `CSObjectMgr` makes, admits and removes world objects, holds the local
// player's id and node and puts dynamic blocks in a walker's way; `Scene` answers the navigation
// mesh, builds node paths, sets display limits, reads tiles and fires a trigger on a walk;
// `IDPolicy` composes task ids. Each run's lines are checked against a table.
#include "ClientRunSupport.h"

#include <nlohmann/json.hpp>

#include "world/GameObjectBase.h"
#include "world/MovementComponent.h"
#include "world/PosTriggerMgr.h"
#include "world/TileHelper.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

// The demo's game scene with a 20 x 20 m floor mesh and a node carrying a clip component.
std::string FloorAndGateScene() {
    // Building on the demo's scene gives the run that scene's own application node and camera, so
    // only the two nodes the scripts ask for are added here.
    auto scene =
        nlohmann::json::parse(std::ifstream(fs::path(VANTOR_SOURCE_DIR) / "content/demo/scenes/Game.scene.json"));
    // The mesh is named by its path under Resources without the extension; RunModulesOnFloor
    // writes the matching Resources/Nav/Floor.navmesh.
    scene["objects"].push_back(nlohmann::json::parse(R"(
        {"id": 900, "name": "Ground", "components": [
          {"type": "NavMeshSurface", "fields": {"navMeshData": "Nav/Floor"}}]})"));
    // The component starts without clips. The scene script adds "open" itself, so that "open"
    // plays and "shut" fails on the same node.
    scene["objects"].push_back(nlohmann::json::parse(R"(
        {"id": 901, "name": "Gate", "components": [{"type": "Animation"}]})"));
    return scene.dump(2);
}

// Packs `main` with the floor scene (and `extra` content files) and runs it.
clientrun::RunResult RunModulesOnFloor(const std::string& tag, const std::string& main, int frames,
                                       const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    // The tag keeps the runs of one process apart and the process id keeps parallel test processes
    // apart. The directory is cleared first because a run that was cut short may have left files
    // under the same name.
    fs::path root = fs::temp_directory_path() / ("vantor-scenemod-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    clientrun::Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    clientrun::Write(content / "scenes/Game.scene.json", FloorAndGateScene());
    // Wound clockwise seen from above.
    clientrun::Write(content / "Resources/Nav/Floor.navmesh", R"({"format": "vantor-navmesh", "version": 1,
        "vertices": [[-10, 0, -10], [-10, 0, 10], [10, 0, 10], [10, 0, -10]],
        "triangles": [0, 1, 2, 0, 2, 3]})");
    // Paths in extra are relative to the content directory, so a file that the scripts load
    // through the asset path needs the "Assets/" prefix here.
    for (auto& [path, text] : extra) clientrun::Write(content / path, text);
    clientrun::Write(content / "Lua/Main.lua", main);
    clientrun::RunResult run = clientrun::RunPacked(root, frames);
    // The content is gone before the caller looks at the result, so checks can rest only on what
    // the RunResult carries, such as the log and the exit code.
    fs::remove_all(root);
    return run;
}

// Joins the log with one message to a line, for use as the trace text shown beside a failed check.
std::string RunLines(const clientrun::RunResult& run) {
    std::string all;
    for (auto& e : run.log) all += e.message + "\n";
    return all;
}

// The part below OnUpdate runs first, as the script loads: it makes the player, three npcs and a
// ghost that is never admitted while alive. OnUpdate then takes one step a frame, since removal
// and destruction show their effect only in a later frame: the flags are read in frame 2, what is
// still shown and the pool in frame 3. The walk starts in frame 4 and is polled from frame 5 on.
// When it stops, the player is destroyed, and its node is asked for two frames later.
const char* kObjectsModuleMain = R"(
    ObjectInterface = {}
    WorldInterface = {}
    local function say(s) Debug.Log("objs: " .. s) end
    local function make(id, kind, x)
        local o = CSObjectMgr.CreateSceneObject(id, kind)
        o:Initialize(id, 0, kind, kind .. id, nil, nil)
        local mc = MovementComponent.New(o)
        o:AttachComponent(mc)
        o.DataPosition = Vector3.New(x, 0, -5)
        o.IsObjectScriptReady = true
        o.Active = true
        return o, mc
    end
    local frame, ready = 0, {}
    local a, b, c, me, mc, walking, ghost, destroyedAt
    function WorldInterface.OnUpdate()
        frame = frame + 1
        if frame == 1 then
            ghost:Destroy()
        elseif frame == 2 then
            -- Nil and destroyed objects change nothing.
            CSObjectMgr.AddSceneObject(ghost)
            CSObjectMgr.SetLocalPlayerGraph(nil)
            say("graph kept " .. tostring(CSObjectMgr.GetLocalPlayerGraph() == me.Transform))
            CSObjectMgr.RemoveSceneObject(a)
            say("after remove " .. tostring(a.RemoveFlag) .. " " .. tostring(b.RemoveFlag))
            CSObjectMgr.RemoveSceneObjectByGameID(2002)
            CSObjectMgr.RemoveSceneObjectByGameID(999999)  -- nobody holds it
            CSObjectMgr.RemoveSceneObjectGameIdx(2003)
            say("flags " .. tostring(b.RemoveFlag) .. " " .. tostring(c.RemoveFlag) .. " " .. tostring(c.HasGameID))
        elseif frame == 3 then
            say("shown " .. tostring(a.Active) .. " " .. tostring(b.Active) .. " " .. tostring(c.Active))
            local again = CSObjectMgr.CreateSceneObject(2004, "npc")
            say("pooled " .. tostring(again == a or again == b))
        elseif frame == 4 then
            -- A wall 1 m thick across the walk at x 2.5 to 3.5.
            local blocks = DynamicBlocks.New()
            blocks:AddBlockEx(1, -1, Vector2.New(3, 0), 0.5, 5)
            CSObjectMgr.SetDynamicBlockHandler(me, blocks)
            mc:MoveToPos(true, Vector3.New(6, 0, 0), 0, 3, 4)
            walking = true
        elseif walking and not mc:IsMoving() then
            walking = false
            say(string.format("stood at %.1f", me.Position.x))
            -- The node handed out while it lived reads as nil once it is destroyed.
            me:Destroy()
            destroyedAt = frame
        elseif destroyedAt and frame == destroyedAt + 2 then
            say("graph after destroy " .. tostring(CSObjectMgr.GetLocalPlayerGraph()))
        end
    end
    GameApp.EnterGame()
    CSObjectMgr.SetLocalPlayerID(7)
    CSObjectMgr.SetMoveSendInterval(0.5)
    say("local id " .. CSObjectMgr.GetLocalPlayerID())
    me, mc = make(7, "player", 0)
    me.DataPosition = Vector3.New(0, 0, 0)
    me:RegisterReadyCallBack(nil, function() ready[#ready + 1] = "me" end)
    CSObjectMgr.AddSceneObject(me)
    CSObjectMgr.SetLocalPlayerGraph(me)
    say("graph " .. tostring(CSObjectMgr.GetLocalPlayerGraph() == me.Transform))
    a, b, c = make(2001, "npc", -2), make(2002, "npc", 0), make(2003, "npc", 2)
    for _, o in ipairs({a, b, c}) do
        o:RegisterReadyCallBack(nil, function() say("ready " .. o.ObjectGuid .. " at frame " .. frame) end)
        CSObjectMgr.AddSceneObject(o)
    end
    say("ready at once " .. tostring(a.IsObjectReady))
    ghost = make(2009, "npc", 4)
    say("task " .. IDPolicy.GenTaskID(3, 7) .. " " .. IDPolicy.GenTaskID(1, 65536) .. " " .. IDPolicy.GenTaskID(1, 0)
        .. " " .. IDPolicy.GenTaskID(-1, 5))
)";

// The script only logs; the verdict is made here from its lines, so a changed message in the
// script needs the same change in the table.
TEST(SceneModulesCommand, ScriptsMakeRemoveAndBlockWorldObjectsThroughTheObjectsModule) {
    clientrun::RunResult run = RunModulesOnFloor("objects", kObjectsModuleMain, 60);
    EXPECT_EQ(run.code, 0) << run.err;
    // Puts the whole log beside each failed check below, which shows how far the script came when
    // a line is missing.
    SCOPED_TRACE(RunLines(run));
    // Count matches part of a message, which is why the task row can leave out the "objs: "
    // prefix. In that row GenTaskID(3, 7) gives 3 * 65536 + 7 = 196615 and GenTaskID(-1, 5) gives
    // -65536 + 5 = -65531. A second number of 65536 adds nothing: GenTaskID(1, 65536) equals
    // GenTaskID(1, 0), not the plain sum 131072. The wall is centred on x 3 with a half width of
    // 0.5, which puts its near side at 2.5.
    const struct {
        const char* line;
        int count;
    } expected[] = {
        {"objs: local id 7", 1},
        {"objs: graph true", 1},
        {"objs: graph kept true", 1},
        // Admitted at the registry's next update, not by AddSceneObject itself.
        {"objs: ready at once false", 1},
        {"objs: ready 2001 at frame 1", 1},
        {"objs: ready 2003 at frame 1", 1},
        // One removed each; unbinding the id keeps the object registered and shown.
        {"objs: after remove true false", 1},
        {"objs: flags true false false", 1},
        {"objs: shown false false true", 1},
        {"objs: pooled true", 1},
        // The walk to x 6 stops just short of the wall's near side (2.5).
        {"objs: stood at 2.4", 1},
        {"objs: graph after destroy nil", 1},
        {"task 196615 65536 65536 -65531", 1},
        {"CSObjectMgr.AddSceneObject: no world object (nil or destroyed), nothing done", 1},
        {"CSObjectMgr.SetLocalPlayerGraph: no world object (nil or destroyed), nothing done", 1},
    };
    for (const auto& e : expected) EXPECT_EQ(run.Count(e.line), e.count) << e.line;
    // The quoted text reports the removal of an object that was not ready. The script removes its
    // npcs in frame 2, after they became ready in frame 1, so the message would mean that this
    // order broke.
    for (auto& e : run.log)
        if (e.type == engine::LogType::Exception || e.message.find("删除未准备好的对象") != std::string::npos)
            ADD_FAILURE() << e.message;
}

// A 500 x 500 tile map (50 cm tiles from -125 m), all safe but the tile under (0, 0).
std::string UnsafeTileFile() {
    // struct.pack('<IHHHxxiii', 250000, 7, 500, 500, 50, -3, 4)
    const uint8_t header[24] = {0x90, 0xd0, 0x03, 0x00, 0x07, 0x00, 0xf4, 0x01, 0xf4, 0x01, 0x00, 0x00,
                                0x32, 0x00, 0x00, 0x00, 0xfd, 0xff, 0xff, 0xff, 0x04, 0x00, 0x00, 0x00};
    // The length is given because the header holds zero bytes, at which a plain C string would
    // end.
    std::string f(reinterpret_cast<const char*>(header), 24);
    // One byte for each tile, row after row: 500 * 500 = 250000.
    f.append(250000, char(16));
    // Column 250 of row 250. Tiles are 0.5 m wide from -125 m, so this one covers 0 to 0.5 m on
    // both axes: (0.1 + 125) / 0.5 = 250.2. The script's point at 0.1 falls in it, while its point
    // at x 3 lies in column 256 and stays safe.
    f[24 + 250 * 500 + 250] = 0;
    return f;
}

// All but the walk runs in one go while the script loads. Calls that are meant to raise go through
// try, whose pcall turns the error into a log line and lets the script go on. The mesh edge is
// read from the built triangulation instead of being taken as 10, so the points 0.2 outside and
// 0.05 inside it fit whatever edge the build left. The walk starts in the ready callback, so the
// trigger added further down is in place before the player moves.
const char* kSceneModuleMain = R"(
    ObjectInterface = {}
    WorldInterface = {}
    local function say(s) Debug.Log("scene: " .. s) end
    local function try(f, ...)
        local ok, err = pcall(f, ...)
        say("error " .. tostring(not ok) .. " " .. tostring(err))
    end
    GameApp.EnterGame()

    -- Reachability over the floor, and to a point 0.2 past the mesh's edge.
    NavMeshHelper.Initialize()
    local edge = -1000
    for _, v in ipairs(NavMeshHelper.NavMeshTriangulation.vertices) do edge = math.max(edge, v.x) end
    say("reach " .. tostring(Scene.IsReachable(Vector3.New(-3, 0, -3), Vector3.New(4, 0, 5))) .. " "
        .. tostring(Scene.IsReachable(Vector3.New(0, 0, 0), Vector3.New(edge + 0.2, 0, 0))) .. " "
        .. tostring(Scene.IsReachable(Vector3.New(0, 0, 0), Vector3.New(edge - 0.05, 0, 0))))

    -- Node paths: built once, the same with backslashes, then found.
    local x = GameObject.Create("x").transform
    x.localPosition = Vector3.New(1, 2, 3)
    say("parent " .. tostring(Scene.SetTransformParent(x, "Root/A/B")) .. " " .. x.parent.gameObject.name .. " "
        .. x.parent.parent.gameObject.name .. " " .. tostring(x.localPosition == Vector3.zero))
    local b = x.parent
    local y = GameObject.Create("y").transform
    Scene.SetTransformParent(y, "Root\\A\\B")
    local z = GameObject.Create("z").transform
    Scene.SetTransformParent(z, "Root/A/B")
    local root = Scene.FindObjectTrans("Root")
    say("same " .. tostring(y.parent == b) .. " " .. tostring(z.parent == b) .. " " .. root.childCount .. " "
        .. root:GetChild(0).childCount .. " " .. b.childCount .. " "
        .. root.gameObject.scene.name)
    say("find " .. tostring(Scene.FindInChildren(root, "B") == b) .. " " .. tostring(Scene.FindInChildren(root, "C")))
    say("no transform " .. tostring(Scene.SetTransformParent(nil, "Root")))

    -- Display limits: the overall cap, and the slots past InitAoi.
    say("limit " .. tostring(Scene.SetObjectCountLimits(0, 1, 2, 3)))
    try(Scene.InitGameIdTypeRanges, 0, 1000, 2000)
    Scene.InitAoi(2)
    Scene.InitGameIdTypeRanges(0, 0, 1000)
    Scene.InitGameIdTypeRanges(1, 1000, 2000)
    -- Type 1 may request one object; the cap on all objects goes from its default 100 to none.
    Scene.SetObjectCountLimits(1, 3, 1, 10)
    local capped = Scene.SetObjectCountLimits(-1, 5, -1, 10)
    local admitted = 0
    for id = 1, 150 do admitted = admitted + (Scene.AddAoiID(id) and 1 or 0) end
    say("limits " .. tostring(capped) .. " " .. admitted .. " " .. tostring(Scene.AddAoiID(1001)) .. " "
        .. tostring(Scene.AddAoiID(1002)))
    say("slot " .. tostring(Scene.SetObjectCountLimits(1, -1, 7, 10)) .. " " .. tostring(Scene.AddAoiID(1002)) .. " "
        .. tostring(Scene.SetObjectCountLimits(2, 1, 1, 1)))
    try(Scene.InitGameIdTypeRanges, 2, 2000, 3000)
    Scene.HandleLimitShowAddForceShow(nil)

    -- Tiles: the height is not counted.
    local here, high = Vector3.New(0.1, 0, 0.1), Vector3.New(0.1, 40, 0.1)
    say("tiles " .. tostring(Scene.LoadBlockDataFile("Config/tiles.bytes")) .. " " .. Scene.GetPosAreaNo(here) .. " "
        .. Scene.GetPosAreaNo(high) .. " " .. tostring(Scene.IsPosSafeArea(here)) .. " "
        .. tostring(Scene.IsPosSafeArea(high)) .. " " .. tostring(Scene.IsPosSafeArea(Vector3.New(3, 0, 0))) .. " "
        .. tostring(Scene.IsSafeArea(250, 250)) .. " " .. Scene.GetAreaNo(-1, 0) .. " " .. Scene.GetPosWeatherNo(here))

    -- Clips on a named node.
    local gate = GameObject.Find("Gate"):GetComponent("Animation")
    gate:AddClip("open", 2)
    say("clip " .. tostring(Scene.NodePlayAnimation("Gate", "open")) .. " " .. tostring(Scene.NodePlayAnimation("Gate", "shut"))
        .. " " .. tostring(Scene.NodePlayAnimation("Nowhere", "open")) .. " " .. tostring(Scene.NodePlayAnimation("Ground", "open")))
    say("box " .. tostring(Scene.GetNodeBoxRect("Nowhere")) .. " " .. #Scene.GetNodeBoxRect("Gate"))

    local t0 = os.clock()
    Scene.Sleep(1000)
    say("slept " .. tostring(os.clock() - t0 < 0.5))

    -- The local player walks through a circle.
    CSObjectMgr.SetLocalPlayerID(7)
    me = CSObjectMgr.CreateSceneObject(7, "player")
    me:Initialize(7, 0, "player", "me", nil, nil)
    local mc = MovementComponent.New(me)
    me:AttachComponent(mc)
    me.IsObjectScriptReady = true
    me:RegisterReadyCallBack(nil, function() mc:MoveToPos(true, Vector3.New(6, 0, 0), 0, 3, 4) end)
    CSObjectMgr.AddSceneObject(me)
    Scene.AddCircleTrigger(function(p, id, guid) say("trigger " .. p.name .. " " .. guid .. " " .. tostring(me.DataPosition.x > 2)) end,
                           {name = "ring"}, Vector2.New(3, 0), 0.5, false)
    Scene.FixObjectPosOnNavMesh(nil, 1)
    local lost = CSObjectMgr.CreateSceneObject(9, "npc")
    lost:Initialize(9, 0, "npc", "lost", nil, nil)
    lost.DataPosition = Vector3.New(1, 3, 1)
    Scene.FixObjectPosOnNavMesh(lost, 5)
    local p = lost.Position
    say(string.format("fixed %.1f %.1f %.1f", p.x, p.y, p.z))
    lost.DataPosition = Vector3.New(50, 0, 50)
    Scene.FixObjectPosOnNavMesh(lost, 1)
)";

// The script passes nil, unknown names and slots out of range on purpose, so many of the expected
// lines are error reports; each must appear the stated number of times while the script runs on to
// its end.
TEST(SceneModulesCommand, ScriptsQueryTheMeshBuildNodePathsAndSetLimitsThroughTheSceneModule) {
    // The script loads "Config/tiles.bytes", which is resolved under the content's Assets
    // directory. The 90 frames, 3 s at 30 a second, give the player time to walk into the circle
    // after the script has loaded.
    clientrun::RunResult run =
        RunModulesOnFloor("scene", kSceneModuleMain, 90, {{"Assets/Config/tiles.bytes", UnsafeTileFile()}});
    EXPECT_EQ(run.code, 0) << run.err;
    SCOPED_TRACE(RunLines(run));
    // InitAoi(2) gives slots 0 and 1, so setting up slot 2 raises, as does the call before
    // InitAoi: two error lines. Ids 1 to 150 are type 0 and all pass, because the overall cap of
    // 100 was lifted with -1. Type 1 may request one object, so 1001 passes and 1002 is refused
    // until that limit becomes 7. The ring at x 3 with radius 0.5 is entered at about 2.5, hence
    // the walker's x above 2. The last point, (50, 0, 50), is far outside the 10 m floor, so
    // sampling within 1 m fails.
    const struct {
        const char* line;
        int count;
    } expected[] = {
        {"scene: reach true false true", 1},
        // Root in the persistent scene, A and B made once, the transform reset under B.
        {"scene: parent true B A true", 1},
        {"scene: same true true 1 1 3 Persist", 1},
        {"scene: find true nil", 1},
        {"SetTransformParent, Transform错误, null", 1},
        {"scene: no transform false", 1},
        // No slot before InitAoi; the overall cap leaves the slots as they were.
        {"scene: limit false", 1},
        {"scene: error true", 2},
        {"no display limits before InitAoi", 1},
        {"scene: limits true 150 true false", 1},
        {"scene: slot true true false", 1},
        {"InitGameIdTypeRanges 指定类型超界", 1},
        {"Scene.HandleLimitShowAddForceShow: no world object (nil or destroyed), nothing done", 1},
        {"scene: tiles true 0 0 false false true false -1 0", 1},
        {"scene: clip true false false false", 1},
        {"场景中指定节点播放动作失败:Gate + shut", 1},
        {"场景不包含指定的节点:Nowhere", 2},  // also inside the box rectangle's text
        {"场景中指定节点不包含Animation组件:Ground", 1},
        {"GetNodeBoxRect 场景不包含指定的节点:Nowhere", 1},
        {"scene: box nil 5", 1},
        {"不能使用 Sleep", 1},
        {"scene: slept true", 1},
        {"scene: trigger ring 7 true", 1},  // the walker's game id
        {"Scene.FixObjectPosOnNavMesh: no world object (nil or destroyed), nothing done", 1},
        {"scene: fixed 1.0 0.1 1.0", 1},  // the built mesh lies a cell above the floor
        {"位置取样错误:(50.00, 0.00, 50.00)", 1},
    };
    // Checks the exact count, so a line logged twice fails just as a missing one does; the row's
    // text names it in the report.
    for (const auto& e : expected) EXPECT_EQ(run.Count(e.line), e.count) << e.line;
    // Only exceptions fail the run here. A search for error texts, as other tests do, would trip
    // over the reports the script provokes.
    for (auto& e : run.log)
        if (e.type == engine::LogType::Exception) ADD_FAILURE() << e.message;
}

}  // namespace
