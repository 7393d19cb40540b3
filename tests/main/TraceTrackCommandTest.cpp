// The client command on packed content: a script moves a world object onto a point with a trace
// line and rides the camera along a packed track whose prefab names its clip asset.
#include "ClientRunSupport.h"

#include <sstream>

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::Write;

// OnUpdate calls through the local tick, so the function assigned to it at the end takes over from
// the empty one. The first animator, t, checks the properties, a Play before a path is loaded, and
// a load of a prefab that was not packed. The second, ride, takes the camera's home position
// before loading, then counts frames from the moment its "track" child exists. Positions are
// compared as text with three decimals, so smaller differences do not count as movement.
const char* kTrace = R"(
    local tick = function() end
    WorldInterface = {OnUpdate = function() tick() end}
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

    -- A packed path whose default clip (named by the prefab) moves its "track" along x over 1 s.
    local ride = AutoTrackAnimator.Create()
    local rcam = ride:BindCamera()
    local home = V(rcam.transform.position)
    local frames, done, told = 0, false, false
    ride:Load("Prefabs/Tracks/Ride.prefab", function()
        log("ride loaded " .. tostring(ride:GetChild("track") ~= nil))
        ride:Play(function() done = true end)
    end)
    tick = function()
        if not ride:GetChild("track") or told then return end
        if done then
            -- The camera goes back after the completion callback: look a frame later.
            told = true
            log("ride done back " .. tostring(V(rcam.transform.position) == home))
            return
        end
        frames = frames + 1
        if frames == 3 then log("riding " .. tostring(V(rcam.transform.position) ~= home)) end
    end
)";

// The child's name "track" ties three things together: the script's GetChild, the path in the
// clip's curve and this prefab. The asset path is relative to the content's Assets directory,
// where the test writes the clip.
const char* kRidePrefab = R"({"format": "vantor-prefab", "version": 1, "objects": [
  {"name": "Ride", "components": [
     {"type": "Animation", "fields": {"clip": {"asset": "Tracks/Ride.anim"}}}],
   "children": [{"name": "track"}]}]})";

// Moves x from 0 to 4 in 0.5 s. The ride has to be still going at the third counted frame, because
// the script logs "riding" there and skips that branch once done is set; a much shorter clip would
// lose the message.
const char* kRideClip = R"({"format": "vantor-anim", "version": 1, "name": "ride", "length": 0.5,
  "curves": [{"path": "track", "property": "localPosition.x", "keys": [[0, 0], [0.5, 4]]}]})";

// All checks read the run's log, so the script's "trace: " lines are the whole interface between
// the two sides.
TEST(TraceTrackCommand, AScriptTracesAWorldObjectOntoAPointAndDrivesATrackAnimator) {
    fs::path root = fs::temp_directory_path() / ("vantor-trace-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    // copy_file does not create directories, so the target's parent must exist first. It also
    // refuses to overwrite by default, which the emptied root rules out.
    fs::create_directories(content / "scenes");
    fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "content/demo/scenes/Game.scene.json",
                  content / "scenes/Game.scene.json");
    Write(content / "Lua/Main.lua", kTrace);
    Write(content / "Assets/Prefabs/Tracks/Ride.prefab", kRidePrefab);
    Write(content / "Assets/Tracks/Ride.anim", kRideClip);
    clientrun::RunResult run = clientrun::RunPacked(root, 30);
    EXPECT_EQ(run.code, 0) << run.err;
    std::ostringstream all;
    for (auto& e : run.log) all << e.message << "\n";
    // Attaches the whole log to each failure reported from here to the end of the test.
    SCOPED_TRACE(all.str());
    // All three coordinates, exactly, and one callback with the moved object.
    EXPECT_EQ(run.Count("trace: done 1 1.500 2.500 -3.500 true"), 1);
    // The script numbers its callbacks, so a second call for the same trace line would show up as
    // "done 2".
    EXPECT_EQ(run.Count("trace: done 2"), 0);
    EXPECT_EQ(run.Count("trace: camera true"), 1);
    // The values are read back through the getters before anything has played, so IsCompleted is
    // still false.
    EXPECT_EQ(run.Count("trace: track 1.000 2.000 3.000 2 false false"), 1);
    EXPECT_EQ(run.Count("trace: never"), 0);
    // A path that does not load still answers, with nothing under it.
    EXPECT_EQ(run.Count("trace: loaded nil"), 1);
    EXPECT_EQ(run.Count("effects (effect pool) is not built yet: CreateTraceLinePos"), 0);
    // The prefab's default clip came from its own asset: the camera rode the track and came back.
    EXPECT_EQ(run.Count("trace: ride loaded true"), 1);
    // Checked together with the return below: a camera that had not moved at all would also be
    // found at its home position.
    EXPECT_EQ(run.Count("trace: riding true"), 1);
    EXPECT_EQ(run.Count("trace: ride done back true"), 1);
    fs::remove_all(root);
}

}  // namespace
