// The client command on packed content with the demo's trace timeline: a script plays, pauses,
// skips and stops its player, counts Finished and uses the timeline's variables through the
// "Director" store, all with the services the client installs itself.
#include "ClientRunSupport.h"

#include "director/DirectorPlayer.h"
#include "director/DirectorTrace.h"
#include "engine/scene/SceneManager.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

// Collects its findings in says and logs them as one line at step 4, so a single comparison checks
// both values and order. Steps are separate updates on purpose: Play at step 1 and Pause at step 2
// let the time move above zero, and step 3 can then tell a held time from a running one. Variable
// 2 is renamed, removed and read again within one expression, which relies on evaluation from left
// to right.
const char* kTimelineMain = R"(
    WorldInterface = {}
    local step, finished, held = 0, 0, nil
    local p
    local says = {}
    local function say(s) says[#says + 1] = s end
    function WorldInterface.OnUpdate()
        step = step + 1
        if step == 1 then
            p = GameObject.Find("Trace"):GetComponent("DirectorPlayer")
            p.Finished:Add(function(who) finished = finished + 1 end)
            say(p.DatabaseName .. " " .. p:GetVariableName(1) .. " " .. p:GetVariableName(2))
            p:SetVariableName(2, "points")
            say("renamed " .. p:GetVariableName(2) .. " removed " .. tostring(p:RemoveVariable(2)) .. " " .. p:GetVariableName(2))
            p.PlaybackSpeed = 2  -- written through the link into the store's "speed"
            local added = p:AddVariable(NamedVariableType.Float, "range")
            added:SetValue(7.5)
            say("vars " .. tostring(p:GetVariable("speed"):GetValue()) .. " " .. p:GetVariable(1):ToString() ..
                " " .. tostring(p:GetVariable("range"):GetValue()) .. " " .. #p:GetVariableList(NamedVariableType.Float))
            p:Play()
            say("playing " .. tostring(p.IsPlaying))
        elseif step == 2 then
            p:Pause()
            held = p.PlaybackTime
        elseif step == 3 then
            say("paused " .. tostring(p.IsPaused) .. " held " .. tostring(p.PlaybackTime == held and held > 0))
            p:Resume()
        elseif step == 4 then
            p:Skip()
            say("skipped " .. tostring(p.IsPlaying) .. " finished " .. finished)
            p:Play()
            p:Stop()
            say("stopped finished " .. finished)
            Debug.Log("timeline: " .. table.concat(says, "; "))
        end
    end
    GameApp.EnterGame()
)";

// The player is driven wholly from Lua; the C++ side looks at the director trace and at the speed
// variable, to confirm what the script reports.
TEST(TimelineCommand, AScriptDrivesATimelinePrefabsPlayerInTheClient) {
    fs::path root = fs::temp_directory_path() / ("vantor-timeline-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // The prefab's root object is spliced into the scene's object list, so it exists from the
    // scene's load and GameObject.Find("Trace") can reach it without loading a prefab.
    const std::string scene = R"({"format": "vantor-scene", "version": 1, "name": "Game", "objects": [
)" + std::string(clientrun::kAppNode) +
                              R"(
    {"id": 3, "name": "Cameras", "children": [
      {"id": 4, "name": "Camera", "tag": "MainCamera", "components": [
        {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]}]},
)" + clientrun::PrefabRoot(clientrun::ReadDemo("Assets/Prefabs/Timelines/Trace.prefab")) +
                              "]}";
    clientrun::Write(root / "content/settings.json",
                     R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    clientrun::Write(root / "content/scenes/Game.scene.json", scene);
    clientrun::Write(root / "content/Lua/Main.lua", kTimelineMain);
    std::vector<std::string> trace;
    float speed = 0;
    // Overwrites trace and speed after each frame, so the last values found remain for the checks
    // below. The null tests cover frames in which the object or its player does not exist; speed
    // then keeps its value, starting from 0.
    clientrun::RunResult run = clientrun::RunPacked(root, 40, [&] {
        trace = director::DirectorTrace::Lines();
        if (engine::GameObject* t = engine::GameObject::Find("Trace"))
            if (auto* p = t->GetComponent<director::DirectorPlayer>())
                if (auto v = std::dynamic_pointer_cast<CoreFoundation::NFloat>(p->GetVariable("speed")))
                    speed = v->Value();
    });
    EXPECT_EQ(run.code, 0) << run.err;
    // After the removal the name of variable 2 reads as empty, hence the space before the
    // semicolon. In "vars 2 2 7.5 2" the first two are the speed found by name and by index, 7.5
    // is the added range, and the last 2 counts the floats speed and range. Finished is raised
    // once by the skip and once more by the stop after the second Play, so the count goes from 1
    // to 2.
    EXPECT_EQ(run.Count("timeline: Director speed score; renamed points removed true ; vars 2 2 7.5 2; playing true; "
                        "paused true held true; "
                        "skipped false finished 1; stopped finished 2"),
              1);
    // An exact comparison is fine, since 2 has an exact float form. A failed lookup or cast would
    // leave 0 here.
    EXPECT_EQ(speed, 2.0f);
    // The skip ran the rest of the timeline and the stop restored what it touched.
    auto has = [&](const std::string& l) { return std::find(trace.begin(), trace.end(), l) != trace.end(); };
    EXPECT_TRUE(has("a:Exit"));
    EXPECT_TRUE(has("b:Trigger"));
    EXPECT_TRUE(has("b:Restoring"));
    // Leaving out the first letter matches both "Error" and "error".
    for (auto& e : run.log)
        if (e.message.find("rror") != std::string::npos || e.message.find("initialized") != std::string::npos)
            ADD_FAILURE() << e.message;
    fs::remove_all(root);
}

}  // namespace
