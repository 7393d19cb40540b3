// The client on packed content: start-up makes the UI root's stretched "UIPanel", and a script's
// tweens, bound into one animation by a GlidoController, play forwards, backwards and restart, with
// their events reaching GlidoManager.OnEvents in order (the table defined after the first event);
// a panel's batch takes a texture request made with a texture callback and a raw image.
#include "ClientRunSupport.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/RectTransform.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

// A small state machine driven by the events themselves. Stage 0 waits for the first OnComplete
// and turns the animation back, stage 1 waits for OnRewind and restarts it, and stage 2 waits for
// a second OnComplete, which is why Has takes a count. SetAutoKill(false) keeps the finished
// tweens for the later passes, and InitCallbacks comes after the tweens it has to bind. Events are
// filtered by the node's instance id, so those of other objects do not enter the list.
const char* kTweenMain = R"(
    WorldInterface = {}
    local step, node, ctrl = 0, nil, nil
    local events, stage = {}, 0
    local function Has(name, n)
        local c = 0
        for _, e in ipairs(events) do if e == name then c = c + 1 end end
        return c >= n
    end
    function WorldInterface.OnUpdate()
        step = step + 1
        if step == 1 then
            node = GameObject.Create("Anim")
            local t = node.transform
            -- ending at 1, 2 and 3 s; the first starts earliest
            Tweens.LocalMoveX(t, 10, 1):SetAutoKill(false)
            Tweens.LocalMoveY(t, 10, 1.5):SetDelay(0.5):SetAutoKill(false)
            Tweens.LocalMoveZ(t, 10, 2):SetDelay(1):SetAutoKill(false)
            ctrl = node:AddComponent("GlidoController")
            Debug.Log("tween: init " .. tostring(ctrl:InitCallbacks(node)))
            -- a panel's batch: a texture asked for by a texture callback, and a raw image
            local panelNode = GameObject.Create("Panel")
            local panel = panelNode:AddComponent("UIPanel")
            local raw = panelNode:AddComponent("RawImage")
            panel:RequestLoadImageAsset("UI/Faces.emojiatlas", System_Action_engine_Texture(function(t)
                Debug.Log("panel: texture " .. tostring(t))
            end))
            panel:RequestLoad("UI/Faces.emojiatlas", raw)
            panel:BeginLoad(function() Debug.Log("panel: batch in") end)
        elseif step == 3 then
            GlidoManager = {}
            function GlidoManager.OnEvents(name, id)
                if id == node:GetInstanceID() then events[#events + 1] = name end
            end
        elseif stage == 0 and Has("OnComplete", 1) then
            stage = 1
            ctrl:PlayBackwards()
        elseif stage == 1 and Has("OnRewind", 1) then
            stage = 2
            local p = node.transform.localPosition
            Debug.Log(string.format("tween: rewound at %.1f %.1f %.1f", p.x, p.y, p.z))
            ctrl:Play()  -- backwards at the start: nothing to play
            ctrl:Restart()
        elseif stage == 2 and Has("OnComplete", 2) then
            stage = 3
            Debug.Log("tween: events " .. table.concat(events, ","))
        end
    end
    GameApp.EnterGame()
)";

// Covers three things in one run: the panel root made at start-up, watched from C++; the
// controller's events; and the panel's load batch. The last two are read from the log.
TEST(TweenCommand, StartupMakesThePanelRootAndAControllerReportsItsAnimationForwardsAndBackwards) {
    fs::path root = fs::temp_directory_path() / ("vantor-tween-run-" + std::to_string(::getpid()));
    fs::remove_all(root);
    clientrun::Write(root / "content/settings.json",
                     R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    clientrun::Write(root / "content/scenes/Game.scene.json", R"({
      "format": "vantor-scene", "version": 1, "name": "Game",
      "objects": [)" + std::string(clientrun::kAppNode) + R"(
        {"id": 3, "name": "Camera", "tag": "MainCamera", "components": [
          {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]}]})");
    // The script needs three passes of the animation, forwards, backwards and forwards again, at 3
    // s each, so the run has to last for more than 9 s of game time.
    clientrun::Write(root / "content/Lua/Main.lua", kTweenMain);
    // An asset that is no texture.
    clientrun::Write(root / "content/Assets/UI/Faces.emojiatlas", R"({"format": "vantor-emojiatlas", "version": 1,
      "id": 1, "texture": {"name": "Faces", "size": [16, 16]}, "frames": [{"id": 0, "tag": "smile", "rect": [0, 0, 16, 16]}]})");

    // Once set it stays set, so it is enough that the panel was found in the right shape after one
    // of the frames.
    bool stretchedPanelRoot = false;
    clientrun::RunResult run = clientrun::RunPacked(root, 480, [&] {
        engine::GameObject* panel = engine::GameObject::Find("App/UIRoot/UIPanel");
        // The cast gives null for a plain Transform, so a node without a RectTransform does not
        // pass.
        auto* rt = panel ? dynamic_cast<engine::RectTransform*>(panel->transform()) : nullptr;
        // Anchors at (0, 0) and (1, 1) with a zero size delta make the rect as large as its
        // parent's, whatever the parent's size.
        if (rt && rt->anchorMin() == engine::Vector2(0, 0) && rt->anchorMax() == engine::Vector2(1, 1) &&
            rt->sizeDelta() == engine::Vector2(0, 0))
            stretchedPanelRoot = true;
    });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(stretchedPanelRoot);
    EXPECT_EQ(run.Count("tween: init true"), 1);
    // The callback must still run when the asset gives no texture, with nil as its argument.
    EXPECT_EQ(run.Count("panel: texture nil"), 1);
    // The batch ends once even though neither of its requests names a real texture; a panel
    // waiting on it would otherwise hang.
    EXPECT_EQ(run.Count("panel: batch in"), 1);
    // Going backwards is going into playing (OnPlay); the restart starts again (OnStart, OnPlay).
    // Missing at the first events: said once, looked up again until the table came.
    EXPECT_EQ(run.Count("GlidoManager.OnEvents is missing"), 1);
    // One decimal is printed, so small rounding left over from the way back does not matter.
    EXPECT_EQ(run.Count("tween: rewound at 0.0 0.0 0.0"), 1);
    // The list begins with OnComplete because the table is made at step 3, after the first OnStart
    // and OnPlay have passed. PlayBackwards then adds OnPlay and OnRewind, the Play at the start
    // adds nothing, and Restart adds OnStart, OnPlay and the final OnComplete.
    EXPECT_EQ(run.Count("tween: events OnComplete,OnPlay,OnRewind,OnStart,OnPlay,OnComplete"), 1);
    // A message that names the script's file or contains "failed" fails the test, even when all
    // the counts above are right.
    for (auto& e : run.log)
        if (e.message.find("Main.lua") != std::string::npos || e.message.find("failed") != std::string::npos)
            ADD_FAILURE() << e.message;
    fs::remove_all(root);
}

}  // namespace
