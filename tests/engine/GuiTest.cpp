#include <gtest/gtest.h>

#include "engine/gui/Gui.h"

using namespace vantor::engine;

namespace {

class GuiTest : public ::testing::Test {};

TEST_F(GuiTest, PassRecordsControlsWithLayoutAndWindow) {
    int token = Gui::AddDrawer([] {
        Gui::Window(
            7, Rect(200, 0, 800, 600),
            [](int) {
                Gui::Space(35);
                Gui::BeginHorizontal();
                Gui::Button("A", GuiLayout::Size(80, 40));
                Gui::Button("B", GuiLayout::Size(60, 40));
                Gui::EndHorizontal();
                Gui::Label("after");
            },
            "Debug");
        Gui::Label(Rect(10, 20, 30, 40), "fixed");
    });
    Gui::RunPass();
    const auto& c = Gui::Controls();
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[0].kind, GuiControlKind::Window);
    EXPECT_EQ(c[0].text, "Debug");
    const GuiControl* a = Gui::Find(GuiControlKind::Button, "A");
    const GuiControl* b = Gui::Find(GuiControlKind::Button, "B");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->window, 7);
    EXPECT_FLOAT_EQ(a->rect.x, 200);
    EXPECT_FLOAT_EQ(a->rect.y, 35);
    EXPECT_FLOAT_EQ(b->rect.x, 280);  // right of A in the row
    EXPECT_FLOAT_EQ(b->rect.width, 60);
    EXPECT_FLOAT_EQ(Gui::Find(GuiControlKind::Label, "after")->rect.y, 75);  // below the row
    EXPECT_EQ(Gui::Find(GuiControlKind::Label, "fixed")->window, -1);
    Gui::RemoveDrawer(token);
    Gui::RunPass();
    EXPECT_TRUE(Gui::Controls().empty());
}

TEST_F(GuiTest, PressesAndTypingReachTheNextPassOnly) {
    int clicks = 0;
    bool toggle = false;
    std::string field = "1";
    Gui::AddDrawer([&] {
        if (Gui::Button("Go")) ++clicks;
        toggle = Gui::Toggle(toggle, "T");
        field = Gui::TextField("count", field);
    });
    Gui::Press("Go");
    Gui::Press("Missing");  // no such control: dropped with the pass
    Gui::Press("T");
    Gui::Type("count", "42");
    Gui::RunPass();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(toggle);
    EXPECT_EQ(field, "42");
    EXPECT_EQ(Gui::FindField("count")->text, "42");
    Gui::RunPass();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(toggle);
    EXPECT_EQ(field, "42");
}

TEST_F(GuiTest, OnePressClicksOneButtonOfThatCaption) {
    int first = 0, second = 0;
    Gui::AddDrawer([&] {
        if (Gui::Button("Same")) ++first;
        if (Gui::Button("Same")) ++second;
    });
    Gui::Press("Same");
    Gui::RunPass();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST_F(GuiTest, WordWrappedHeightGrowsWithText) {
    GuiStyle s;
    s.fontSize = 20;
    s.wordWrap = true;
    float one = Gui::CalcHeight("short", s, 200);
    float many = Gui::CalcHeight(std::string(100, 'x'), s, 200);
    EXPECT_FLOAT_EQ(one, 24);
    EXPECT_FLOAT_EQ(many, 5 * 24);  // 20 characters per line
}

}  // namespace
