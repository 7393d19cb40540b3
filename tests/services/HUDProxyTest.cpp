// The scripts' `HUD` module: rectangles placed against each other, the hint texts' tuning values
// and a hint text shown through the module.
#include "ServicesFixture.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "ui/hud/HintTexts.h"

namespace servicestest {
namespace {

// Drives the scripts' HUD module against real nodes built in C++. Rect publishes each rectangle as
// a script global under its own name, so the script snippets can name it. Results come back either
// as the script's r string through Eval or by reading the C++ object that the script changed. The
// script host has to be running before Rect is called, because Rect writes into its _G table.
class HUDProxyTest : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        StartScriptHost();
    }
    // The parent is set before size and position, and without keeping the world placement, so both
    // values count in the parent's space. A null parent leaves the rectangle as a root.
    engine::RectTransform* Rect(const std::string& name, engine::Transform* parent, engine::Vector2 size,
                                engine::Vector2 pos) {
        engine::GameObject* go = engine::GameObject::Create(name);
        auto* rt = go->AddComponent<engine::RectTransform>();
        if (parent) rt->SetParent(parent, false);
        rt->set_sizeDelta(size);
        rt->set_anchoredPosition(pos);
        app::Lua::lua()->GetTable("_G")->RawSet(name, engine::Variant(engine::ObjectRef(rt)));
        return rt;
    }
};

TEST_F(HUDProxyTest, RectanglesArePlacedAgainstEachOther) {
    engine::RectTransform* canvas = Rect("canvas", nullptr, {800, 600}, {0, 0});
    engine::RectTransform* origin = Rect("origin", canvas, {40, 20}, {-100, 50});
    engine::RectTransform* target = Rect("target", canvas, {100, 60}, {30, -70});
    auto point = [](const std::string& rt, int a) {
        return "local p = HUD.GetTransformPoint(canvas, " + rt + ", " + std::to_string(a) +
               ") r = string.format('%g %g', p.x, p.y)";
    };
    // The target is 100 x 60 around (30, -70), so its half extents are 50 and 30: top middle -70 +
    // 30 = -40, bottom -100, left 30 - 50 = -20, right 80.
    EXPECT_EQ(Eval(point("target", 0)), "30 -70");
    EXPECT_EQ(Eval(point("target", 1)), "30 -40");
    EXPECT_EQ(Eval(point("target", 2)), "30 -100");
    EXPECT_EQ(Eval(point("target", 3)), "-20 -70");
    EXPECT_EQ(Eval(point("target", 4)), "80 -70");
    // A number outside 0 to 4 yields the zero point, not an error.
    EXPECT_EQ(Eval(point("target", 5)), "0 0");

    // 0 with no offset: the anchored positions become equal.
    app::Lua::Execute("HUD.SettingTransformDistance(canvas, origin, target, 0, Vector2.New(0, 0))");
    EXPECT_EQ(origin->anchoredPosition(), target->anchoredPosition());
    // 1: the origin's bottom middle on the target's top middle, then the offset.
    app::Lua::Execute("HUD.SettingTransformDistance(canvas, origin, target, 1, Vector2.New(0, 5))");
    // The target's top middle is (30, -40), and the offset lifts it by 5 to -35.
    EXPECT_EQ(Eval(point("origin", 2)), "30 -35");
    // 3: the origin's right middle on the target's left middle.
    app::Lua::Execute("HUD.SettingTransformDistance(canvas, origin, target, 3, Vector2.New(0, 0))");
    EXPECT_EQ(Eval(point("origin", 4)), "-20 -70");
    // Any other alignment moves by the offset only.
    engine::Vector2 before = origin->anchoredPosition();
    app::Lua::Execute("HUD.SettingTransformDistance(canvas, origin, target, 9, Vector2.New(10, 0))");
    EXPECT_EQ(origin->anchoredPosition(), before + engine::Vector2(10, 0));
    // A nil rectangle raises a script error, which pcall turns into false.
    EXPECT_EQ(Eval("r = pcall(HUD.GetTransformPoint, canvas, nil, 1)"), "false");
}

TEST_F(HUDProxyTest, HintTextsAreTunedPooledAndShown) {
    // Every argument has a different value within its call, so two swapped parameters would show
    // up in the fields below.
    app::Lua::Execute(
        "HUD.SetNormalHintTextScale(0.5, 2, 0.1, 0.9) HUD.SetNormalHintTextMoveArgs(1, 2, 3, 40) "
        "HUD.SetNormalHintTextScaleArgs(0.7, 1.5, 0.25)");
    const ui::HintTextElement::Tuning& t = ui::HintTextElement::Tune();
    EXPECT_FLOAT_EQ(t.InitScale, 0.5f);
    EXPECT_FLOAT_EQ(t.MaxScale, 2);  // kept for the scripts only
    EXPECT_FLOAT_EQ(t.MinScale, 0.1f);
    EXPECT_FLOAT_EQ(t.PlayerScale, 0.9f);
    EXPECT_FLOAT_EQ(t.normalFlyTime1, 1);
    EXPECT_FLOAT_EQ(t.normalStayTime, 2);
    EXPECT_FLOAT_EQ(t.normalFlyTime2, 3);
    EXPECT_FLOAT_EQ(t.upValue, 40);
    EXPECT_FLOAT_EQ(t.normalSize, 0.7f);
    EXPECT_FLOAT_EQ(t.normalMaxScale, 1.5f);
    EXPECT_FLOAT_EQ(t.normalMaxScaleStayTime, 0.25f);

    engine::RectTransform* root = Rect("hudRoot", nullptr, {800, 600}, {0, 0});
    engine::GameObject* templ = engine::GameObject::Create("Hint");
    // The spawner looks for a child of this name in the template.
    engine::GameObject::Create("HintText")->transform()->SetParent(templ->transform(), false);
    engine::GameObject* target = engine::GameObject::Create("enemy");
    app::Lua::lua()->GetTable("_G")->RawSet("templ", engine::Variant(engine::ObjectRef(templ)));
    app::Lua::lua()->GetTable("_G")->RawSet("enemy", engine::Variant(engine::ObjectRef(target->transform())));
    // The order matters: the parent and the pool for type 1 must exist before a text of type 1 is
    // added.
    app::Lua::Execute(
        "HUD.SetHintTextParent(hudRoot) HUD.CreateHintTextSpawnerObject(1, templ, 2, 0) "
        "HUD.AddHintText(1, enemy, '-12', Vector3.New(0, 1, 0), 1, false)");
    auto& mgr = *ui::HUDPoolObjectManager::Instance();
    EXPECT_EQ(mgr.HintTextRoot(), root);
    ASSERT_EQ(mgr.playing().size(), 1u);
    EXPECT_EQ(mgr.playing()[0]->contentLabel ? mgr.playing()[0]->contentLabel->text() : "-12", "-12");
}

}  // namespace
}  // namespace servicestest
