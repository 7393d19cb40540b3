// Head panels driven by scripts over world objects, placed and sorted by the real frame loop.
#include "ServicesFixture.h"
#include "engine/player/Player.h"
#include "engine/render/Camera.h"
#include "ui/hud/HeadPanels.h"
#include "ui/hud/HintTexts.h"

namespace servicestest {
namespace {

using vantor::ui::UIHeadPanel;

// Tests head panels, hint texts and pop texts through the scripts that use them, in a booted demo
// client stepped frame by frame. The HeadPanels fixture boots the client and defines script
// helpers; HintTexts builds on it and adds a root and a template maker for the hint texts. A test
// changes state with Eval, runs frames so that the frame loop places, sorts or animates, and then
// compares script strings or the C++ counters. Script globals such as near or target carry objects
// from one Eval to the next, so the order of the calls matters.
constexpr const char* kBarPrefab = R"({
  "format": "vantor-prefab", "version": 1, "name": "HeadBar",
  "objects": [{"id": 1, "name": "HeadBar", "children": [
    {"id": 2, "name": "Box", "children": [{"id": 3, "name": "Value"}]},
    {"id": 4, "name": "Name"}]}]
})";

class HeadPanels : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        // The prefab has to be in the content folder before the demo is mounted, or the Bar path
        // used by the tests would not resolve.
        WriteFile(root / "content/Assets/Prefabs/HeadBar.prefab", kBarPrefab);
        MountDemoWithMain("booted = true");
        player = std::make_unique<engine::Player>();
        // The script host appears only after some frames. The cap of 200 makes a failed boot end
        // at the assertion below instead of looping forever.
        for (int i = 0; i < 200 && !app::Lua::lua(); ++i) Frame();
        for (int i = 0; i < 10; ++i) Frame();
        ASSERT_NE(app::Lua::lua(), nullptr);
        // The helper script reads Camera.main.transform at once and keeps it for Ahead, so without
        // a camera it would fail there.
        ASSERT_NE(engine::Camera::main(), nullptr);
        // Objects at a distance d straight ahead of the main camera (negative: behind it).
        Eval(R"(
            GameApp.EnterGame()
            UIRootUtils.Initilize()
            UIRootUtils.scale = Vector3.New(1000, 500, 1)
            UIRootUtils.offsetX = -500
            UIRootUtils.offsetY = -250
            local cam = Camera.main.transform
            function Ahead(d) return cam.position + cam.forward * d end
            nextId = 5000
            function Spawn(d)
                nextId = nextId + 1
                local o = CSObjectMgr.CreateSceneObject(nextId, "npc")
                o:Initialize(nextId, 0, "npc", "npc" .. nextId, nil, nil)
                CSObjectMgr.AddSceneObject(o)
                o.Graph.transform.position = Ahead(d)
                return o
            end
            Bar = "Prefabs/HeadBar.prefab"
        )");
    }
    // The player is shut down before the base fixture takes down what it set up. The null check
    // covers a SetUp that stopped before the player was made.
    void TearDown() override {
        if (player) player->Shutdown();
        player.reset();
        ServicesFixture::TearDown();
    }
    // The clock moves after the frame has run, so the dt given here is seen by the next frame, not
    // by this one.
    void Frame(double dt = 0.02) {
        player->RunFrame();
        clock->Advance(dt);
    }

    std::unique_ptr<engine::Player> player;
};

// Of the three distances, 10 is shown while 40 and -5 are hidden with scale 0. A nil object gives
// no panel at all.
TEST_F(HeadPanels, APanelFollowsItsObjectAndHidesBeyondFortyUnitsOrBehindTheCamera) {
    Eval(R"(
        near = UIHeadPanel.Create(Spawn(10), Bar)
        far = UIHeadPanel.Create(Spawn(40), Bar)
        behind = UIHeadPanel.Create(Spawn(-5), Bar)
        nilPanel = UIHeadPanel.Create(nil, Bar)
    )");
    // Placement happens in the frame loop, so nothing can be read before this frame. With the
    // scale (1000, 500) and the offsets (-500, -250) set up above, the middle of the view (0.5,
    // 0.5) maps to (0, 0). The panel's local z carries the distance, here 10.
    Frame();
    // The expected point: the object's head (2 units up) through the main camera, snapped up.
    EXPECT_EQ(Eval(R"(
        local p = near.BindObject.Graph.transform.position
        local v = Camera.main:WorldToViewportPoint(Vector3.New(p.x, p.y + 2, p.z))
        local l = near.transform.localPosition
        r = string.format("%g %g %g %g|%g %g", l.x, l.y, near.transform.localScale.x, math.floor(l.z + 0.5),
                          math.ceil(math.ceil(v.x * 1000) - 500), math.ceil(math.ceil(v.y * 500) - 250)))"),
              Eval(R"(
        local p = near.BindObject.Graph.transform.position
        local v = Camera.main:WorldToViewportPoint(Vector3.New(p.x, p.y + 2, p.z))
        r = string.format("%g %g 1 10|%g %g", math.ceil(math.ceil(v.x * 1000) - 500),
                          math.ceil(math.ceil(v.y * 500) - 250), math.ceil(math.ceil(v.x * 1000) - 500),
                          math.ceil(math.ceil(v.y * 500) - 250)))"));
    // Panels in use share one parent node; released ones move to a separate pool node.
    EXPECT_EQ(Eval("r = near.transform.parent.gameObject.name .. ' ' .. near.transform.gameObject.name"),
              "UIHeadPanels ui_head_panel");
    // Hidden by scale, never deactivated.
    EXPECT_EQ(Eval("r = string.format('%g %g %s %s %s', far.transform.localScale.x, behind.transform.localScale.x, "
                   "tostring(far.transform.gameObject.activeSelf), tostring(behind.transform.gameObject.activeSelf), "
                   "tostring(nilPanel))"),
              "0 0 true true nil");
    // Moving the object moves its panel in the next frame.
    Eval(
        "before = near.transform.localPosition.x near.BindObject.Graph.transform.position = Ahead(10) + "
        "Camera.main.transform.right * 2");
    // The object now stands 2 units to the camera's right, so the panel's x must grow once the
    // frame has run.
    Frame();
    EXPECT_EQ(Eval("r = tostring(near.transform.localPosition.x > before)"), "true");

    // The loaded template starts hidden; Visible shows it once the object is active.
    Eval("near:LoadUI() near:LoadUI() near.BindObject.Active = true");
    // LoadUI was called twice, yet there is one child: the second call adds nothing. GetChild
    // takes a slash-separated path and returns nil when nothing matches.
    EXPECT_EQ(Eval("r = near:GetChild('Box/Value').name .. ' ' .. tostring(near:GetChild('Nope')) .. ' ' .. "
                   "tostring(near.Visible) .. ' ' .. near.transform.childCount"),
              "Value nil false 1");
    Eval("near.Visible = true");
    EXPECT_EQ(Eval("r = tostring(near.Visible)"), "true");
    // Create accepts a missing template, and only LoadUI raises the error. Searching with rfind
    // from position 0 can match only at the start, so a result of 0 means the string begins with
    // "false " whatever the message says.
    EXPECT_EQ(Eval("local p = UIHeadPanel.Create(Spawn(5), 'Prefabs/Missing.prefab') "
                   "local ok, e = pcall(function() p:LoadUI() end) r = tostring(ok) .. ' ' .. tostring(e)")
                  .rfind("false ", 0),
              0u);

    // Without a main camera the panel keeps its last placement.
    Eval("at = near.transform.localPosition.x near.BindObject.Graph.transform.position = Ahead(60)");
    // The object was just moved to 60 units, where a placement pass would hide its panel. Scale 1
    // and an unchanged x therefore show that no placement ran. The camera is switched off only now
    // because Ahead and the move came first.
    engine::Camera::main()->gameObject()->SetActive(false);
    Frame();
    EXPECT_EQ(Eval("r = tostring(near.transform.localPosition.x == at) .. ' ' .. near.transform.localScale.x"),
              "true 1");
}

TEST_F(HeadPanels, PanelsArePooledByTemplateInReleaseOrderAndAParkedOneIsNeverParkedTwice) {
    Eval(R"(
        o = Spawn(10)
        a1 = UIHeadPanel.Create(o, Bar)
        a2 = UIHeadPanel.Create(o, Bar)
        a1:LoadUI()
        UIHeadPanel.Release(a1)
        UIHeadPanel.Release(a2)
        UIHeadPanel.Release(a1)
        UIHeadPanel.Release(nil)
        parked = a1.transform.parent.gameObject.name .. ' ' .. tostring(a1.transform.gameObject.activeSelf) .. ' ' ..
                 tostring(a1.BindObject)
        b1 = UIHeadPanel.Create(o, Bar)
        b2 = UIHeadPanel.Create(o, Bar)
        c = UIHeadPanel.Create(o, "Prefabs/Marker.prefab")
        r1 = tostring(b1 == a1) .. ' ' .. tostring(b2 == a2) .. ' ' .. tostring(c == a1 or c == a2)
        kept = b1.transform.childCount .. ' ' .. tostring(b1.BindObject == o)
    )");
    // This string was captured before the panels were created again, since b1 is the same panel as
    // a1 and is back in use by now.
    EXPECT_EQ(Eval("r = parked"), "UIHeadPanelsPool false nil");
    // The second release of a1 is refused with a log entry. Were it parked twice, two later Create
    // calls would hand out the same panel to two owners.
    EXPECT_EQ(Logged("is already parked"), 1u);
    // Panels come back in the order they were released, a1 before a2, and only for the same
    // template path. The child count of 1 shows that a1 kept its loaded template while parked; its
    // bound object was cleared on release and is set again by Create.
    EXPECT_EQ(Eval("r = r1 .. ' ' .. kept"), "true true false 1 true");
    // Two reused panels and the one made for the other template give three.
    EXPECT_EQ(UIHeadPanel::AllCount(), 3u);
    EXPECT_EQ(UIHeadPanel::ParkedCount(), 0u);

    // Five panels, two parked: DestoryAll destroys only those two.
    Eval(R"(
        d = UIHeadPanel.Create(o, Bar)
        e = UIHeadPanel.Create(o, Bar)
        dRoot = d.transform.gameObject
        UIHeadPanel.Release(d)
        UIHeadPanel.Release(e)
        UIHeadPanel.DestoryAll()
    )");
    // The frame passes before IsNull is asked, so a destroy that waits for the end of a frame has
    // happened too.
    Frame();
    // Three in use plus d and e made five; with the two parked ones destroyed, three remain, all
    // in use.
    EXPECT_EQ(UIHeadPanel::AllCount(), 3u);
    EXPECT_EQ(UIHeadPanel::ParkedCount(), 0u);
    EXPECT_EQ(UIHeadPanel::InUseCount(), 3u);
    EXPECT_EQ(Eval("r = tostring(IsNull(dRoot)) .. ' ' .. tostring(IsNull(b1.transform))"), "true false");
    // A new panel of the template is made, not the destroyed one.
    EXPECT_EQ(Eval("local n = UIHeadPanel.Create(o, Bar) r = tostring(n == d or n == e)"), "false");
}

TEST_F(HeadPanels, TheSortDrawsNearerPanelsOverFartherOnesOncePerIntervalAndOffIsCreationOrder) {
    Eval(R"(
        UIHeadPanel.SortHeadPanel = false
        p = { UIHeadPanel.Create(Spawn(5), Bar), UIHeadPanel.Create(Spawn(20), Bar), UIHeadPanel.Create(Spawn(12), Bar) }
        function Order()
            local t = {}
            for i, q in ipairs(p) do t[i] = q.transform:GetSiblingIndex() end
            return table.concat(t, ' ')
        end
    )");
    // 80 frames of 20 ms are 1.6 s, and with sorting off the sibling order stays as created
    // although the distances are 5, 20 and 12.
    for (int i = 0; i < 80; ++i) Frame();
    const std::string created = Eval("r = Order()");
    EXPECT_EQ(created, "0 1 2");
    Eval("UIHeadPanel.SortHeadPanel = true UIHeadPanel.SortHeadPanelInterval = 0.5");
    // 60 frames are 1.2 s, longer than two intervals of 0.5 s, so at least one sort falls in this
    // stretch.
    for (int i = 0; i < 60; ++i) Frame();
    // Later siblings draw on top, so the farthest panel (20) gets index 0, the one at 12 gets 1
    // and the nearest (5) gets 2.
    EXPECT_EQ(Eval("r = Order()"), "2 0 1");
    EXPECT_EQ(Eval("r = tostring(UIHeadPanel.SortHeadPanel) .. ' ' .. UIHeadPanel.SortHeadPanelInterval"), "true 0.5");

    // OffsetHeight: a shared read, each panel's own height.
    Eval("o = Spawn(8) high = UIHeadPanel.Create(o, Bar) low = UIHeadPanel.Create(o, Bar) high.OffsetHeight = 3");
    // Both panels follow the same object, so only the height can set them apart. Just high was
    // assigned 3, and low reads 3 as well, yet low is still placed beneath it.
    Frame();
    EXPECT_EQ(Eval("r = low.OffsetHeight .. ' ' .. high.OffsetHeight .. ' ' .. "
                   "tostring(high.transform.localPosition.y > low.transform.localPosition.y)"),
              "3 3 true");
}

}  // namespace
}  // namespace servicestest

namespace servicestest {
namespace {

using vantor::ui::HUDPoolObjectManager;

// Hint texts over world objects: pools by popup type, the three animations, re-anchoring.
class HintTexts : public HeadPanels {
protected:
    // The base SetUp must come first, since it boots the client and initialises UIRootUtils, whose
    // pop panel transform becomes the root here. HintTemplate(false) leaves out the HintText child
    // on purpose, for the refused pool.
    void SetUp() override {
        HeadPanels::SetUp();
        Eval(R"(
            hud = HUDPoolObjectManager.Instance
            hud.HintTextRoot = UIRootUtils.uiPopPanelsTransform
            function HintTemplate(withChild)
                local t = GameObject.Create("Hint")
                t:AddComponent("RectTransform")
                if withChild then
                    local c = GameObject.Create("HintText")
                    c:AddComponent("RectTransform")
                    c:AddComponent("Text")
                    c.transform:SetParent(t.transform, false)
                end
                return t
            end
        )");
    }
    size_t Playing() { return HUDPoolObjectManager::Instance()->playing().size(); }
    // Frames of 20 ms for `seconds`.
    void Run(double seconds) {
        // Adding 0.5 rounds to the nearest whole frame, so a quotient that falls just below an
        // integer loses no frame: 0.7 s gives 35.
        for (int i = 0; i < int(seconds / 0.02 + 0.5); ++i) Frame();
    }
};

// Seven texts are requested and four play: "123", "456", "crit" and "mine". A nil target, a type
// whose pool was refused and a destroyed target each add nothing.
TEST_F(HintTexts, EachKindPlaysItsLengthAndGoesBackToItsPool) {
    Eval(R"(
        local t = HintTemplate(true)
        hud:CreateHintTextPoolObject(1, t, 1, 1)
        hud:CreateHintTextPoolObject(1, HintTemplate(true), 4, 1)
        hud:CreateHintTextPoolObject(2, t, 1, 1)
        hud:CreateHintTextPoolObject(5, t, 1, 1)
        hud:CreateHintTextPoolObject(7, HintTemplate(false), 1, 1)
        target = Spawn(10).Graph.transform
        hud:AddHintText(1, target, "123", Vector3.New(0, 20, 0), 3, false)
        hud:AddHintText(1, target, "456", Vector3.New(0, 20, 0), 3, false)
        hud:AddHintText(2, target, "crit", Vector3.zero, 3, false)
        hud:AddHintText(5, target, "mine", Vector3.zero, 3, true)
        hud:AddHintText(1, nil, "none", Vector3.zero, 3, false)
        hud:AddHintText(7, target, "refused", Vector3.zero, 3, false)
        gone = Spawn(10)
        goneNode = gone.Graph.transform
        GameObject.DestroyImmediate(gone.Graph)
        hud:AddHintText(1, goneNode, "destroyed", Vector3.zero, 3, false)
    )");
    // The second pool for type 1, asked for with size 4, is refused and the first stays, as the
    // capacity of 2 below confirms.
    EXPECT_EQ(Logged("A Same Key in Spawner Map -->1"), 1u);
    EXPECT_EQ(Logged("Hint can not find child width name HintText"), 1u);
    // The pool of type 1 holds one text and grows by one for the second.
    ASSERT_EQ(Playing(), 4u);
    auto* normal = HUDPoolObjectManager::Instance()->PoolOf(1);
    ASSERT_NE(normal, nullptr);
    // One element at the start plus one grown when the second text found the pool empty.
    EXPECT_EQ(normal->Capacity(), 2);
    EXPECT_EQ(HUDPoolObjectManager::Instance()->playing()[0]->contentLabel->text(), "123");
    EXPECT_EQ(HUDPoolObjectManager::Instance()->playing()[0]->root->transform()->parent()->gameObject()->name(),
              "UIHeadPanels");

    // The runs add up. At 0.7 s even the shortest animation, 0.8 s, is still going.
    Run(0.7);
    EXPECT_EQ(Playing(), 4u);
    Run(0.2);  // 0.9 s: the critical text (0.8 s) is done
    EXPECT_EQ(Playing(), 3u);
    Run(0.2);  // 1.1 s: the normal ones (1.0 s)
    EXPECT_EQ(Playing(), 1u);
    EXPECT_TRUE(HUDPoolObjectManager::Instance()->playing()[0]->contentLabel->text() == "mine");
    Run(0.2);  // 1.3 s: the local player's (1.2 s)
    EXPECT_EQ(Playing(), 0u);
    // Both elements are idle again, so the free count equals the capacity.
    EXPECT_EQ(normal->ResidueCount(), 2);
    EXPECT_EQ(HUDPoolObjectManager::Instance()->PoolOf(5)->ResidueCount(), 1);
    // Back in the pool: invisible by scale, its root still active.
    normal->Foreach([](const vantor::ui::HintTextElement::Ptr& e, bool) {
        // Scale 0 hides the element without deactivating it, and y is back at 0, so the rise of
        // the last animation is not carried into the next use.
        EXPECT_EQ(e->animTrans->localScale().x, 0);
        EXPECT_EQ(e->animTrans->localPosition().y, 0);
        EXPECT_TRUE(e->root->activeSelf());
        return false;
    });
    Eval("hud:AddHintText(1, target, 'again', Vector3.zero, 3, false)");
    // The new text took an idle element; the pool grows only when none is free.
    EXPECT_EQ(normal->Capacity(), 2);
}

TEST_F(HintTexts, ATextAtTheTopEdgeStartsAtNinetyPercentAndStaysOverItsWorldPoint) {
    Eval(R"(
        hud:CreateHintTextPoolObject(1, HintTemplate(true), 3, 1)
        local cam = Camera.main
        local function node(p) local o = Spawn(10) o.Graph.transform.position = p return o.Graph.transform end
        hud:AddHintText(1, node(cam:ViewportToWorldPoint(Vector3.New(0.5, 1.3, 10))), "top", Vector3.zero, 1, false)
        hud:AddHintText(1, node(cam:ViewportToWorldPoint(Vector3.New(0.5, 0.9, 10))), "edge", Vector3.zero, 1, false)
        hud:AddHintText(1, node(cam:ViewportToWorldPoint(Vector3.New(0.5, 0.5, 10))), "mid", Vector3.zero, 1, false)
    )");
    // Texts appear in playing() in the order they were added, so the indices 0, 1 and 2 below are
    // "top", "edge" and "mid".
    Frame();
    const auto& p = HUDPoolObjectManager::Instance()->playing();
    ASSERT_EQ(p.size(), 3u);
    // The point at viewport height 1.3 lies above the view and is pulled down to 0.9, which is
    // where "edge" already is, so both end up at the same height.
    EXPECT_NEAR(p[0]->rectTrans->anchoredPosition().y, p[1]->rectTrans->anchoredPosition().y, 1e-2f);
    EXPECT_LT(p[2]->rectTrans->anchoredPosition().y, p[1]->rectTrans->anchoredPosition().y);
    // The camera moves up: the texts go down the view with their world points.
    const float before = p[2]->rectTrans->anchoredPosition().y;
    Eval("Camera.main.transform.position = Camera.main.transform.position + Camera.main.transform.up");
    // The world points did not move, only the camera by one unit, so a lower position shows that
    // the anchor is worked out again while the text plays.
    Frame();
    EXPECT_LT(p[2]->rectTrans->anchoredPosition().y, before);
}

TEST_F(HintTexts, PopTextsCycleTheirRingAndSearchDepthFirst) {
    Eval(R"(
        UIPopText.AddTemplate("Prefabs/Marker.prefab", 1)
        UIPopText.InitTemplate(9, 3)
        seen = {}
        UIPopText.SetTemplateInitCallback(function(text, id)
            seen[#seen + 1] = id
            if #seen == 2 then error("init failed") end
        end)
        UIPopText.InitTemplate(1, 3)
        a = UIPopText.Create(1, "1", nil)
        b = UIPopText.Create(1, "2", nil)
        c = UIPopText.Create(1, "3", nil)
        d = UIPopText.Create(1, "4", nil)
        missing = UIPopText.Create(9, "x", nil)
        UIPopText.AddTemplate("Prefabs/Marker.prefab", 2)
        UIPopText.InitTemplate(2, 0)
        empty = UIPopText.Create(2, "x", nil)
        local function child(name, parent)
            local g = GameObject.Create(name)
            g:AddComponent("RectTransform")
            g.transform:SetParent(parent, false)
            return g.transform
        end
        local box = child("Box", a.transform)
        child("Value", box).gameObject.layer = 3
        child("Value", a.transform)
        found = a:GetChild("Value", nil)
    )");
    // Once from InitTemplate before any template 9 was added, and once from Create.
    EXPECT_EQ(Logged("UIPopText template id : 9 dont exist!"), 2u);
    // The callback fails on its second call. The error is logged and the third element is still
    // made, which is why seen counts 3 below.
    EXPECT_EQ(Logged("init failed"), 1u);
    // Template 2 exists but was initialised with size 0, so Create has nothing to hand out and
    // returns nil.
    EXPECT_EQ(Logged("UIPopText template id : 2 pool is empty!"), 1u);
    // The ring for template 1 has three texts, so the fourth Create comes round to the first again
    // although it was never released: d is a, while b is another text.
    EXPECT_EQ(Eval("r = #seen .. ' ' .. tostring(d == a) .. ' ' .. tostring(b == a) .. ' ' .. tostring(missing) .. "
                   "' ' .. tostring(empty)"),
              "3 true false nil nil");
    // Two nodes are called Value, one inside Box and one directly under the text. The search goes
    // down into Box before it reaches the later sibling, so it finds the one on layer 3.
    EXPECT_EQ(Eval("r = found.parent.gameObject.name .. ' ' .. found.gameObject.layer .. ' ' .. "
                   "a.transform.parent.gameObject.name .. ' ' .. tostring(a.visible)"),
              "Box 3 UIHeadPanels true");
    Eval("UIPopText.Release(a)");
    // Release moves the text to the same pool node that parked head panels use and makes it
    // invisible.
    EXPECT_EQ(Eval("r = a.transform.parent.gameObject.name .. ' ' .. tostring(a.visible)"), "UIHeadPanelsPool false");
}

}  // namespace
}  // namespace servicestest
