// The client command on packed content: a script moves a world object onto a point with a trace
// line and drives a track animator through its script surface.
#include "ClientRunSupport.h"

#include <sstream>

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::Write;

const char* kTrace = R"(
    WorldInterface = {OnUpdate = function() end}
    GameApp.EnterGame()
    local function log(s) Debug.Log("trace: " .. s) end
    local function V(v) return string.format("%.3f %.3f %.3f", v.x, v.y, v.z) end
    local o = CSObjectMgr.CreateSceneObject(801, "npc")
    o:Initialize(801, 0, "npc", "mover", nil, nil)
    CSObjectMgr.AddSceneObject(o)
    local calls = 0
    TraceAnimator.CreateTraceLinePos(o, Vector3.New(1.5, 2.5, -3.5), 0.2, function(obj)
        calls = calls + 1
        log("done " .. calls .. " " .. V(obj.Transform.position) .. " " .. tostring(obj == o))
    end)
    local t = AutoTrackAnimator.Create()
    local cam = t:BindCamera()
    log("camera " .. tostring(cam ~= nil))
    t.Position = Vector3.New(1, 2, 3)
    t.Scale = 2
    t.ResetAtPlayCompleted = false
    log("track " .. V(t.Position) .. " " .. t.Scale .. " " .. tostring(t.ResetAtPlayCompleted) .. " " .. tostring(t:IsCompleted()))
    t:Play(function() log("never: no path loaded") end)
    t:Load("Prefabs/Tracks/None.prefab", function() log("loaded " .. tostring(t:GetChild("track"))) end)
)";

TEST(TraceTrackCommand, AScriptTracesAWorldObjectOntoAPointAndDrivesATrackAnimator) {
    fs::path root = fs::temp_directory_path() / ("vantor-trace-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    fs::create_directories(content / "scenes");
    fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "content/demo/scenes/Game.scene.json",
                  content / "scenes/Game.scene.json");
    Write(content / "Lua/Main.lua", kTrace);
    clientrun::RunResult run = clientrun::RunPacked(root, 30);
    EXPECT_EQ(run.code, 0) << run.err;
    std::ostringstream all;
    for (auto& e : run.log) all << e.message << "\n";
    SCOPED_TRACE(all.str());
    // All three coordinates, exactly, and one callback with the moved object.
    EXPECT_EQ(run.Count("trace: done 1 1.500 2.500 -3.500 true"), 1);
    EXPECT_EQ(run.Count("trace: done 2"), 0);
    EXPECT_EQ(run.Count("trace: camera true"), 1);
    EXPECT_EQ(run.Count("trace: track 1.000 2.000 3.000 2 false false"), 1);
    EXPECT_EQ(run.Count("trace: never"), 0);
    // A path that does not load still answers, with nothing under it.
    EXPECT_EQ(run.Count("trace: loaded nil"), 1);
    EXPECT_EQ(run.Count("effects (effect pool) is not built yet: CreateTraceLinePos"), 0);
    fs::remove_all(root);
}

}  // namespace
