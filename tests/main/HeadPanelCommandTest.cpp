/*
 * Runs the packed client with a script that binds a head panel to a world object and pops a hint
 * text over it, then judges the result by the lines the script logs. The set-up places the object
 * ten units in front of the main camera, creates the panel and registers a hint template under id
 * 1. A per-frame function then moves the object and adds the hint at frame 3, checks both at frame
 * 6, and afterwards waits for the hint to shrink to zero scale. The order matters: the panel's
 * starting position has to be read before the object moves.
 */
#include "ClientRunSupport.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::Write;

// The client command on packed content: a head panel bound to a world object follows it through
// the registry's frame step, and a hint text pops over it and goes back to its pool.
TEST(HeadPanelCommand, APanelFollowsItsObjectAndAHintTextPopsAndReturnsToItsPool) {
    fs::path root = fs::temp_directory_path() / ("vantor-heads-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    fs::create_directories(content / "scenes");
    fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "content/demo/scenes/Game.scene.json",
                  content / "scenes/Game.scene.json");
    // The plate's "Name" child is what the script asks the panel for, which proves that the prefab
    // was really loaded into it.
    Write(content / "Assets/Prefabs/Plate.prefab", R"({"format": "vantor-prefab", "version": 1, "name": "Plate",
        "objects": [{"id": 1, "name": "Plate", "children": [{"id": 2, "name": "Name"}]}]})");
    // OnUpdate exists before the game is entered and does nothing until Tick is defined at the end
    // of the set-up. The pcall covers that set-up only and turns an error there into a log line.
    // The hint is found as the child of the pop-up root not named "ui_head_panel". Its return time
    // is logged as "its animation" between 0.95 and 1.2 seconds, otherwise as the bare number,
    // which then misses the expected text. Clearing hint keeps that line from being logged again.
    Write(content / "Lua/Main.lua", R"(
        WorldInterface = {OnUpdate = function() if Tick then Tick() end end}
        local ok, err = pcall(function()
        GameApp.EnterGame()
        UIRootUtils.Initilize()
        UIRootUtils.scale = Vector3.New(1280, 720, 1)
        local cam = Camera.main.transform
        npc = CSObjectMgr.CreateSceneObject(9101, "npc")
        npc:Initialize(9101, 0, "npc", "plate-npc", nil, nil)
        CSObjectMgr.AddSceneObject(npc)
        npc.Graph.transform.position = cam.position + cam.forward * 10
        panel = UIHeadPanel.Create(npc, "Prefabs/Plate.prefab")
        panel:LoadUI()

        hud = HUDPoolObjectManager.Instance
        hud.HintTextRoot = UIRootUtils.uiPopPanelsTransform
        local t = GameObject.Create("Hint")
        t:AddComponent("RectTransform")
        local label = GameObject.Create("HintText")
        label:AddComponent("RectTransform")
        label:AddComponent("Text")
        label.transform:SetParent(t.transform, false)
        hud:CreateHintTextPoolObject(1, t, 1, 1)

        local frame, x0, hint = 0, nil, nil
        function Tick()
            frame = frame + 1
            if frame == 3 then
                x0 = panel.transform.localPosition.x
                npc.Graph.transform.position = npc.Graph.transform.position + cam.right * 3
                hud:AddHintText(1, npc.Graph.transform, "42", Vector3.New(0, 30, 0), 1, false)
                popped = Time.time
                local pool = UIRootUtils.uiPopPanelsTransform
                for i = 0, pool.childCount - 1 do
                    local c = pool:GetChild(i)
                    if c.gameObject.name ~= "ui_head_panel" then hint = c:Find("HintText") end
                end
            elseif frame == 6 then
                Debug.Log("heads: panel follows " .. tostring(panel.transform.localPosition.x > x0) ..
                          " under " .. panel.transform.parent.gameObject.name .. ", plate " .. panel:GetChild("Name").name)
                Debug.Log("heads: hint playing " .. tostring(hint.localScale.x > 0) .. " " ..
                          tostring(hint.localPosition.y > 0))
            elseif frame > 6 and hint and hint.localScale.x == 0 then
                local t = Time.time - popped
                Debug.Log("heads: hint back after " .. (t >= 0.95 and t < 1.2 and "its animation" or t) .. ", at " ..
                          hint.localPosition.y)
                hint = nil
            end
        end
        end)
        if not ok then Debug.Log("heads: error " .. tostring(err)) end
    )");
    // The run has to outlast the hint's animation of about one second, which starts only at the
    // script's third frame.
    clientrun::RunResult run = clientrun::RunPacked(root, 150);
    // The whole log goes into each failure message, so an error caught by the script's pcall shows
    // up beside the missing line.
    std::string lines;
    for (auto& e : run.log) lines += e.message + "\n";
    EXPECT_EQ(run.code, 0) << run.err << lines;
    EXPECT_EQ(run.Count("heads: panel follows true under UIHeadPanels, plate Name"), 1) << lines;
    EXPECT_EQ(run.Count("heads: hint playing true true"), 1) << lines;
    EXPECT_EQ(run.Count("heads: hint back after its animation, at 0"), 1) << lines;

    fs::remove_all(root);
}

}  // namespace
