// The client command on packed content: a script plays a cutscene prefab whose actor carries a
// clip component and a state-machine animator made from a packed controller. The timeline plays a
// packed clip on the actor's layer 100, bakes the animator over its two seconds and, sent to times
// forwards and back with Goto, shows the recorded state at each (the script reads the state
// info); its stop removes the clip it added and puts the animator's state back.
#include "ClientRunSupport.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

const char* kCutscene = R"({"format": "vantor-prefab", "version": 1, "name": "Cutscene", "objects": [
  {"id": 501, "name": "Cutscene", "components": [{"type": "DirectorPlayer", "fields": {"autoPlay": false,
     "stopMethod": "Nothing", "duration": 2}}], "children": [
    {"id": 510, "name": "Actors", "components": [{"type": "DirectorActorGroup", "fields": {"targetAgent":
       {"uObject": {"ref": 530}}}}], "children": [
      {"id": 512, "name": "Clips", "components": [{"type": "AnimationTrack"}], "children": [
        {"id": 514, "name": "Wave", "components": [{"type": "PlayAnimation", "fields": {"duration": 2,
           "clip": "Anim/Wave"}}]}]},
      {"id": 516, "name": "States", "components": [{"type": "StatixTrack", "fields": {"rateCount": 30}}], "children": [
        {"id": 518, "name": "Run", "components": [{"type": "SetStatixBoolean", "fields": {"firetime": 0.5,
           "paramName": "Run", "boolValue": true}}]}]}]},
    {"id": 530, "name": "Hero", "components": [{"type": "Animation", "fields": {"playAutomatically": false}},
       {"type": "Animator", "fields": {"controller": "Anim/Hero"}}], "children": [{"id": 532, "name": "Hips"}]}]}]})";

const char* kWave = R"({"format": "vantor-anim", "version": 1, "name": "Wave", "length": 2,
  "curves": [{"path": "Hips", "property": "localPosition.y", "keys": [[0, 0, 1, 1], [2, 2, 1, 1]]}]})";

const char* kHeroController = R"({"format": "vantor-controller", "version": 1,
  "parameters": [{"name": "Run", "type": "Bool"}],
  "layers": [{"name": "Base Layer", "defaultState": "Idle", "states": [
    {"name": "Idle", "loop": true, "transitions": [{"to": "Run", "conditions": [{"parameter": "Run", "mode": "If"}]}]},
    {"name": "Run", "length": 0.5, "loop": true}]}]})";

const char* kStatixMain = R"(
    WorldInterface = {}
    local step, p, a, anim, hips = 0
    local plan = {0.2, 0.7, 1.4, 0.7, 0.2}
    local says = {}
    local function say(s) says[#says + 1] = s end
    local function name(info)
        if info.shortNameHash == Animator.StringToHash("Idle") then return "Idle" end
        if info.shortNameHash == Animator.StringToHash("Run") then return "Run" end
        return "?"
    end
    function WorldInterface.OnUpdate()
        step = step + 1
        if step == 1 then
            p = GameObject.Find("Cutscene"):GetComponent("DirectorPlayer")
            local hero = GameObject.Find("Hero")
            a = hero:GetComponent("Animator")
            anim = hero:GetComponent("Animation")
            hips = hero.transform:Find("Hips")
            p:Play()
            p:Bake()
            p.PlaybackSpeed = 0.0001  -- the times asked for hold while the script reads them
            say("baked " .. a.recordedFrameCount .. " " .. tostring(a.isPlayingBack))
            return
        end
        -- Each time is asked for twice, then read: the player may tick before or after this script.
        local i, phase = math.floor((step - 2) / 3) + 1, (step - 2) % 3
        if i <= #plan then
            if phase < 2 then
                p:Goto(plan[i])
                return
            end
            local info = a:GetCurrentAnimatorStateInfo(0)
            local st = anim:GetState("Wave")
            local y = hips.localPosition.y
            say(string.format("%.1f %s %.4f layer %d %s %s", plan[i], name(info), info.normalizedTime, st.layer,
                tostring(st.enabled), tostring(y >= plan[i] - 1e-3 and y < plan[i] + 0.2)))
        elseif i == #plan + 1 and phase == 0 then
            p:Stop()
            local info = a:GetCurrentAnimatorStateInfo(0)
            say("stopped " .. name(info) .. " " .. tostring(a.isPlayingBack) .. " wave " .. tostring(anim:GetState("Wave") ~= nil))
            Debug.Log("statix: " .. table.concat(says, "; "))
        end
    end
    GameApp.EnterGame()
)";

TEST(StatixTimelineCommand, ACutscenePlaysAClipOnItsLayerAndScrubsItsBakedAnimator) {
    fs::path root = fs::temp_directory_path() / ("vantor-statix-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    const std::string scene = R"({"format": "vantor-scene", "version": 1, "name": "Game", "objects": [
)" + std::string(clientrun::kAppNode) +
                              R"(
    {"id": 3, "name": "Camera", "tag": "MainCamera", "components": [
      {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]},
)" + clientrun::PrefabRoot(kCutscene) +
                              "]}";
    clientrun::Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    clientrun::Write(content / "scenes/Game.scene.json", scene);
    clientrun::Write(content / "Resources/Anim/Wave.anim", kWave);
    clientrun::Write(content / "Resources/Anim/Hero.controller", kHeroController);
    clientrun::Write(content / "Lua/Main.lua", kStatixMain);
    clientrun::RunResult run = clientrun::RunPacked(root, 80);
    fs::remove_all(root);
    EXPECT_EQ(run.code, 0) << run.err;
    std::string line;
    for (auto& e : run.log)
        if (e.message.rfind("statix: ", 0) == 0) line = e.message;
    std::string all;
    for (auto& e : run.log) all += e.message + "\n";
    ASSERT_FALSE(line.empty()) << run.err << all;
    // 2 s at 30 steps: 62 frames. Frame i holds the state after the step at i / 30 s: at 0.2 s Idle
    // has run 7 steps; Run starts in the step at 0.5 s (its length is 0.5 s). Back at a time, the
    // same frame shows.
    EXPECT_EQ(line,
              "statix: baked 62 true; 0.2 Idle 0.2333 layer 100 true true; 0.7 Run 0.4000 layer 100 true true; "
              "1.4 Run 1.8000 layer 100 true true; 0.7 Run 0.4000 layer 100 true true; "
              "0.2 Idle 0.2333 layer 100 true true; stopped Idle false wave false");
}

}  // namespace
