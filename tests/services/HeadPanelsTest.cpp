// Head panels driven by scripts over world objects, placed and sorted by the real frame loop.
#include "ServicesFixture.h"
#include "engine/player/Player.h"
#include "engine/render/Camera.h"
#include "ui/hud/HeadPanels.h"

namespace servicestest {
namespace {

using vantor::ui::UIHeadPanel;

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
        WriteFile(root / "content/Assets/Prefabs/HeadBar.prefab", kBarPrefab);
        MountDemoWithMain("booted = true");
        player = std::make_unique<engine::Player>();
        for (int i = 0; i < 200 && !app::Lua::lua(); ++i) Frame();
        for (int i = 0; i < 10; ++i) Frame();
        ASSERT_NE(app::Lua::lua(), nullptr);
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
    void TearDown() override {
        if (player) player->Shutdown();
        player.reset();
        ServicesFixture::TearDown();
    }
    void Frame(double dt = 0.02) {
        player->RunFrame();
        clock->Advance(dt);
    }

    std::unique_ptr<engine::Player> player;
};

TEST_F(HeadPanels, APanelFollowsItsObjectAndHidesBeyondFortyUnitsOrBehindTheCamera) {
    Eval(R"(
        near = UIHeadPanel.Create(Spawn(10), Bar)
        far = UIHeadPanel.Create(Spawn(40), Bar)
        behind = UIHeadPanel.Create(Spawn(-5), Bar)
        nilPanel = UIHeadPanel.Create(nil, Bar)
    )");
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
    Frame();
    EXPECT_EQ(Eval("r = tostring(near.transform.localPosition.x > before)"), "true");

    // The loaded template starts hidden; Visible shows it once the object is active.
    Eval("near:LoadUI() near:LoadUI() near.BindObject.Active = true");
    EXPECT_EQ(Eval("r = near:GetChild('Box/Value').name .. ' ' .. tostring(near:GetChild('Nope')) .. ' ' .. "
                   "tostring(near.Visible) .. ' ' .. near.transform.childCount"),
              "Value nil false 1");
    Eval("near.Visible = true");
    EXPECT_EQ(Eval("r = tostring(near.Visible)"), "true");
    EXPECT_EQ(Eval("local p = UIHeadPanel.Create(Spawn(5), 'Prefabs/Missing.prefab') "
                   "local ok, e = pcall(function() p:LoadUI() end) r = tostring(ok) .. ' ' .. tostring(e)")
                  .rfind("false ", 0),
              0u);

    // Without a main camera the panel keeps its last placement.
    Eval("at = near.transform.localPosition.x near.BindObject.Graph.transform.position = Ahead(60)");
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
    EXPECT_EQ(Eval("r = parked"), "UIHeadPanelsPool false nil");
    EXPECT_EQ(Logged("is already parked"), 1u);
    EXPECT_EQ(Eval("r = r1 .. ' ' .. kept"), "true true false 1 true");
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
    Frame();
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
    for (int i = 0; i < 80; ++i) Frame();
    const std::string created = Eval("r = Order()");
    EXPECT_EQ(created, "0 1 2");
    Eval("UIHeadPanel.SortHeadPanel = true UIHeadPanel.SortHeadPanelInterval = 0.5");
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(Eval("r = Order()"), "2 0 1");
    EXPECT_EQ(Eval("r = tostring(UIHeadPanel.SortHeadPanel) .. ' ' .. UIHeadPanel.SortHeadPanelInterval"), "true 0.5");

    // OffsetHeight: a shared read, each panel's own height.
    Eval("o = Spawn(8) high = UIHeadPanel.Create(o, Bar) low = UIHeadPanel.Create(o, Bar) high.OffsetHeight = 3");
    Frame();
    EXPECT_EQ(Eval("r = low.OffsetHeight .. ' ' .. high.OffsetHeight .. ' ' .. "
                   "tostring(high.transform.localPosition.y > low.transform.localPosition.y)"),
              "3 3 true");
}

}  // namespace
}  // namespace servicestest
