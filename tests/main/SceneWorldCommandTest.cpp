// The client command on packed content whose scripts drive the world through the scene module:
// the area of interest (admission under the cap with a must-request id, a new object shown or
// refused by its type's show limit, the frame loop's show pass re-deciding by distance, each
// decision reaching "ObjectInterface.OnRequestShow"), and a local player that takes a hit
// reaction and walks over the tile map's unsafe band into a ground trigger.
#include "ClientRunSupport.h"
#include "world/PosTriggerMgr.h"
#include "world/TileHelper.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

// The camera of the demo's game scene stands at the origin and looks along +z.
const char* kSceneWorldMain = R"(
    ObjectInterface = {
        OnRequestShow = function(id, show) Debug.Log("aoi: show " .. id .. " " .. tostring(show)) end,
    }
    WorldInterface = {}
    local function make(id, x, z)
        local o = CSObjectMgr.CreateSceneObject(id, id == 1 and "player" or "npc")
        o:Initialize(id, 0, id == 1 and "player" or "npc", "o" .. id, nil, nil)
        o:AttachComponent(MovementComponent.New(o))
        o:RegisterReadyCallBack(nil, function() end)
        o.DataPosition = Vector3.New(x, 0, z)
        o.IsObjectScriptReady = true
        CSObjectMgr.AddSceneObject(o)
        return o
    end
    local me, far, near
    local asked = false
    function WorldInterface.OnUpdate()
        if asked or not (me.IsObjectReady and far.IsObjectReady and near.IsObjectReady) then return end
        asked = true
        Debug.Log("aoi: onadd " .. tostring(Scene.HandleLimitShowOnAdd(far)) .. " "
                  .. tostring(Scene.HandleLimitShowOnAdd(near)))
    end
    GameApp.EnterGame()
    CSObjectMgr.SetLocalPlayerID(1)
    Scene.InitAoi(2)
    Scene.InitGameIdTypeRanges(0, 1000, 2000)
    Scene.SetObjectCountLimits(-1, -1, 4, 0)
    Scene.SetObjectCountLimits(0, 1, -1, 30)
    Scene.StartAoi(1)
    for id = 1001, 1006 do Scene.AddAoiInfoRequest(id, id == 1006 and 1 or 0) end
    local admitted = {}
    for id = 1001, 1006 do admitted[#admitted + 1] = tostring(Scene.AddAoiID(id)) end
    Debug.Log("aoi: admitted " .. table.concat(admitted, ","))
    me = make(1, 0, 0)
    far, near = make(1001, 0, 20), make(1002, 0, 10)
    make(1003, 50, 5)  -- off screen to the right
    make(1006, 1, 30)  -- must-request
)";

TEST(SceneWorldCommand, ScriptsAdmitAndShowObjectsThroughTheFrameLoop) {
    fs::path root = fs::temp_directory_path() / ("vantor-sceneworld-aoi-" + std::to_string(::getpid()));
    fs::remove_all(root);
    clientrun::Write(root / "content/settings.json",
                     R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    fs::create_directories(root / "content/scenes");
    fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "content/demo/scenes/Game.scene.json",
                  root / "content/scenes/Game.scene.json");
    clientrun::Write(root / "content/Lua/Main.lua", kSceneWorldMain);
    clientrun::RunResult run = clientrun::RunPacked(root, 150);  // 5 s at 30 frames a second
    EXPECT_EQ(run.code, 0) << run.err;
    std::string all;
    for (auto& e : run.log) all += e.message + "\n";
    SCOPED_TRACE(all);
    // The cap of 4 refuses 1005; the must-request 1006 passes it.
    EXPECT_EQ(run.Count("aoi: admitted true,true,true,true,false,true"), 1);
    EXPECT_EQ(run.Count("aoi: onadd true false"), 1);  // show limit 1 for npcs
    std::vector<std::string> shows;
    for (auto& e : run.log)
        if (e.message.rfind("aoi: show ", 0) == 0) shows.push_back(e.message.substr(10));
    // The show pass after 3 s: the nearest npc takes the place, the other goes, the must-request
    // one is shown anyway, the off-screen one stays hidden.
    EXPECT_EQ(shows, (std::vector<std::string>{"1001 true", "1002 true", "1001 false", "1006 true"}));
    for (auto& e : run.log)
        if (e.message.find("rror") != std::string::npos) ADD_FAILURE() << e.message;
    fs::remove_all(root);
}

// A 500 x 500 tile map (50 cm tiles from -125 m), all safe but for tiles 254 to 258 of row 250:
// x from 2 m to 4.25 m on the line z = 0.
std::string TileFile() {
    // struct.pack('<IHHHxxiii', 250000, 7, 500, 500, 50, -3, 4)
    const uint8_t header[24] = {0x90, 0xd0, 0x03, 0x00, 0x07, 0x00, 0xf4, 0x01, 0xf4, 0x01, 0x00, 0x00,
                                0x32, 0x00, 0x00, 0x00, 0xfd, 0xff, 0xff, 0xff, 0x04, 0x00, 0x00, 0x00};
    std::string f(reinterpret_cast<const char*>(header), 24);
    f.append(250000, char(16));
    for (int x = 254; x <= 258; ++x) f[24 + 250 * 500 + x] = 0;
    return f;
}

const char* kWalk = R"(
    ObjectInterface = {}
    WorldInterface = {}
    local me, y
    local step = 0
    function OnSafeAreaChange(safe) Debug.Log("tiles: safe " .. tostring(safe) .. " at " .. me.DataPosition.x) end
    function WorldInterface.OnUpdate()
        if not (me and me.IsObjectReady) then return end
        step = step + 1
        if step == 1 then
            y:Add(0, 0.5, {name = "hurt"}, function(t) Debug.Log("reaction: " .. t.name .. " ended") end,
                  function(t) Debug.Log("reaction: " .. t.name .. " removed") end)
        elseif step <= 9 then
            me.DataPosition = Vector3.New(step - 3, 0, 0)  -- x from -1 to 6
        end
    end
    GameApp.EnterGame()
    CSObjectMgr.SetLocalPlayerID(1)
    Debug.Log("tiles: loaded " .. tostring(Scene.LoadBlockDataFile("Config/tiles.bytes")))
    me = CSObjectMgr.CreateSceneObject(1, "player")
    me:Initialize(1, 0, "player", "me", nil, nil)
    local mc = MovementComponent.New(me)
    me:AttachComponent(mc)
    y = YingZhiElement.New(me, mc, nil)
    me:AttachComponent(y)
    me:RegisterReadyCallBack(nil, function() end)
    CSObjectMgr.AddSceneObject(me)
    Scene.AddCircleTrigger(function(p, id, guid) Debug.Log("trigger: " .. p.name .. " " .. guid .. " at " .. me.DataPosition.x) end,
                           {name = "gate"}, Vector2.New(5, 0), 0.5, false)
)";

TEST(SceneWorldCommand, TheLocalPlayerTakesAReactionAndWalksOverTilesIntoATrigger) {
    fs::path root = fs::temp_directory_path() / ("vantor-sceneworld-walk-" + std::to_string(::getpid()));
    fs::remove_all(root);
    clientrun::Write(root / "content/settings.json",
                     R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    fs::create_directories(root / "content/scenes");
    fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "content/demo/scenes/Game.scene.json",
                  root / "content/scenes/Game.scene.json");
    clientrun::Write(root / "content/Assets/Config/tiles.bytes", TileFile());
    clientrun::Write(root / "content/Lua/Main.lua", kWalk);
    clientrun::RunResult run = clientrun::RunPacked(root, 60);
    EXPECT_EQ(run.code, 0) << run.err;
    std::string all;
    for (auto& e : run.log) all += e.message + "\n";
    SCOPED_TRACE(all);
    EXPECT_EQ(run.Count("tiles: loaded true"), 1);
    EXPECT_EQ(run.Count("tiles: safe false at 2"), 1);
    EXPECT_EQ(run.Count("tiles: safe true at 5"), 1);
    EXPECT_EQ(run.Count("tiles: safe"), 2);
    EXPECT_EQ(run.Count("trigger: gate 1 at 5"), 1);
    EXPECT_EQ(run.Count("trigger:"), 1);
    EXPECT_EQ(run.Count("reaction: hurt ended"), 1);
    EXPECT_EQ(run.Count("reaction: hurt removed"), 0);
    for (auto& e : run.log)
        if (e.message.find("rror") != std::string::npos) ADD_FAILURE() << e.message;
    fs::remove_all(root);
}

}  // namespace
