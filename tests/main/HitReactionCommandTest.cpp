// The client command on packed content with a navigation mesh: a script orders a juggle and a
// knock-up on a world object from its frame update, which the frame loop runs before the objects'
// own updates, and reports how high above the ground each one took the object.
#include "ClientRunSupport.h"

#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "world/GameObjectBase.h"
#include "world/MovementComponent.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

// The orders take their callback as a parameter because done is declared below the table and would
// not be visible inside it. The flying flag lets one order run at a time: OnUpdate takes the first
// entry, juggle and then knock-up, and done clears the flag for the next. The height is read
// relative to ground, which is set again before each order, and done samples the position once
// more before it logs, so the final step counts too.
const char* kReactionsMain = R"(
    ObjectInterface = {}
    WorldInterface = {}
    local me, y, flying
    local peak, ground = 0, 0
    local orders = {
        function(done) return y:AddFloat(1, 3, 49.8, {name = "juggle"}, done, done) end,
        function(done) return y:AddJiFeiWithTime(1, Vector3.New(2, 0, 0), 2, {name = "knock-up"}, done, nil, done) end,
    }
    local function done(t)
        peak = math.max(peak, me.Position.y)
        Debug.Log(string.format("hit: %s peak %.4f dt %.4f", t.name, peak - ground, Time.deltaTime))
        flying = false
    end
    function WorldInterface.OnUpdate()
        if not (me and me.IsObjectReady) then return end
        peak = math.max(peak, me.Position.y)
        if flying or #orders == 0 then return end
        flying = true
        me.Position = GameObjectBase.PickPos(me.Position)  -- on the mesh: heights count from there
        ground = me.Position.y
        peak = ground
        local added = table.remove(orders, 1)(done)
        Debug.Log("hit: added " .. tostring(added))
    end
    GameApp.EnterGame()
    me = CSObjectMgr.CreateSceneObject(3, "player")
    me:Initialize(3, 0, "player", "target", nil, nil)
    local mc = MovementComponent.New(me)
    me:AttachComponent(mc)
    y = YingZhiElement.New(me, mc, nil)
    me:AttachComponent(y)
    me:RegisterReadyCallBack(nil, function() end)
    CSObjectMgr.AddSceneObject(me)
)";

TEST(HitReactionCommand, AReactionAddedInTheScriptsUpdateKeepsToItsHeight) {
    // The process id in the name keeps test processes that run side by side out of each other's
    // content.
    fs::path root = fs::temp_directory_path() / ("vantor-hit-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    clientrun::Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    auto scene =
        nlohmann::json::parse(std::ifstream(fs::path(VANTOR_SOURCE_DIR) / "content/demo/scenes/Game.scene.json"));
    // The demo scene gets one extra object with the navigation surface, whose navMeshData names
    // the mesh file written below under Resources.
    scene["objects"].push_back(nlohmann::json::parse(R"(
        {"id": 900, "name": "Ground", "components": [
          {"type": "NavMeshSurface", "fields": {"navMeshData": "Nav/Floor"}}]})"));
    clientrun::Write(content / "scenes/Game.scene.json", scene.dump(2));
    // Two triangles share the diagonal from vertex 0 to vertex 2 and form a flat 20 by 20 square
    // at height 0.
    clientrun::Write(content / "Resources/Nav/Floor.navmesh", R"({"format": "vantor-navmesh", "version": 1,
        "vertices": [[-10, 0, -10], [-10, 0, 10], [10, 0, 10], [10, 0, -10]],
        "triangles": [0, 1, 2, 0, 2, 3]})");
    clientrun::Write(content / "Lua/Main.lua", kReactionsMain);

    clientrun::RunResult run = clientrun::RunPacked(root, 150);
    EXPECT_EQ(run.code, 0) << run.err;
    std::string all;
    for (auto& e : run.log) all += e.message + "\n";
    SCOPED_TRACE(all);
    EXPECT_EQ(run.Count("hit: added true"), 2);
    struct Expect {
        const char* name;
        float height;
    } expects[] = {{"juggle", 3}, {"knock-up", 2}};
    for (auto& x : expects) {
        SCOPED_TRACE(x.name);
        // Both values start at -1, so a reaction that did not finish fails the pace check. For
        // "hit: juggle peak 2.9800 dt 0.0333" the scan skips 5 characters of prefix and 6 of name.
        float peak = -1, dt = -1;
        for (auto& e : run.log)
            if (e.message.rfind(std::string("hit: ") + x.name + " peak", 0) == 0)
                std::sscanf(e.message.c_str() + 5 + std::strlen(x.name), " peak %f dt %f", &peak, &dt);
        EXPECT_NEAR(dt, 1.0 / 30, 1e-3);  // the client's default pace
        EXPECT_LE(peak, x.height + 1e-3f);
        // The script samples once per update, so the true top can fall between two samples; for
        // the juggle the accepted range is 2.95 to 3.001.
        EXPECT_GT(peak, x.height - 0.05f);
    }
    // The search text "rror" matches both "Error" and "error".
    for (auto& e : run.log)
        if (e.type == engine::LogType::Exception || e.message.find("rror") != std::string::npos)
            ADD_FAILURE() << e.message;

    fs::remove_all(root);
}

}  // namespace
