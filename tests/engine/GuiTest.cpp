/*
 * Exercises an immediate-mode GUI whose controls exist only while a pass runs. A callback
 * registered with AddDrawer issues control calls, and RunPass runs it and records what it drew, to
 * be looked up by kind and text or by field name. Presses, typed text and keys are queued
 * beforehand and reach the matching control during the next pass, which hands them back through
 * its return value. The order is therefore register, queue, run, then inspect, with lookups
 * repeated after a new pass.
 */
#include <gtest/gtest.h>

#include "engine/gui/Gui.h"

using namespace vantor::engine;

namespace {

class GuiTest : public ::testing::Test {};

TEST_F(GuiTest, PassRecordsControlsWithLayoutAndWindow) {
    int token = Gui::AddDrawer([] {
        // The window sits at x 200, y 0, and the controls inside it are recorded with that offset.
        // Space(35) pushes the row to y 35, A takes x 200 to 280, and the 40-high row puts the
        // label at 75.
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
    // The window itself is recorded too, ahead of its contents: window, A, B, "after" and "fixed"
    // make five.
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
    // A control drawn outside a window callback carries window -1.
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
    // The record holds the text after typing was applied, not the "1" passed in.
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
    // A line is 1.2 times the font size, so 24 here, and 200 units hold 20 characters. The 100 x's
    // thus need five lines, 120 in all.
    s.fontSize = 20;
    s.wordWrap = true;
    float one = Gui::CalcHeight("short", s, 200);
    float many = Gui::CalcHeight(std::string(100, 'x'), s, 200);
    EXPECT_FLOAT_EQ(one, 24);
    EXPECT_FLOAT_EQ(many, 5 * 24);  // 20 characters per line
}

}  // namespace

namespace {

// Fixed-rect controls: names, focus and Return, colours, and a scroll view held at the bottom.
TEST(GuiFixedRect, NamedFieldsFocusKeysColoursAndABottomScroll) {
    std::string text = "a";
    bool clicked = false, returned = false;
    int lines = 3;
    int token = Gui::AddDrawer([&] {
        Gui::SetNextControlName("Cmd");
        text = Gui::TextField(Rect(10, 10, 200, 20), text);
        returned = Gui::KeyDown(KeyCode::Return) && Gui::GetNameOfFocusedControl() == "Cmd";
        // The colour stays in force for later controls until it is set again, hence the reset to
        // white before the box.
        Gui::set_color(Color(1, 0, 0, 1));
        clicked = Gui::Button(Rect(10, 40, 200, 30), "OK");
        Gui::set_color(Color(1, 1, 1, 1));
        Rect box(0, 100, 100, 50);
        Gui::Box(box, "log");
        // The huge y offset is cut back to content height minus view height, which keeps the
        // newest lines in view.
        Gui::BeginScrollView(box, Vector2(0, 1e9f));
        std::string log;
        for (int i = 0; i < lines; ++i) log += "line\n";
        GuiStyle wrap;
        wrap.wordWrap = true;
        Gui::Label(log, wrap, GuiLayout::MaxWidth(100));
        Gui::EndScrollView();
        Gui::Label(Rect(0, 0, 10, 10), "after");  // unnamed: the name was used by the field
    });
    Gui::RunPass();
    const GuiControl* field = Gui::FindField("Cmd");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->rect, Rect(10, 10, 200, 20));
    EXPECT_EQ(Gui::Find(GuiControlKind::Button, "OK")->color, Color(1, 0, 0, 1));
    EXPECT_EQ(Gui::Find(GuiControlKind::Box, "log")->color, Color(1, 1, 1, 1));
    EXPECT_EQ(Gui::Find(GuiControlKind::Label, "after")->name, "");
    EXPECT_EQ(Gui::Find(GuiControlKind::ScrollView, "")->scroll.y, 0);  // 3 lines fit

    Gui::Type("Cmd", "gc()");  // typing focuses the field
    Gui::PressKey(KeyCode::Return);
    Gui::Press("OK");
    lines = 10;  // 10 × 16.8 = 168 high: the next pass scrolls to 118
    Gui::RunPass();
    EXPECT_EQ(text, "gc()");
    EXPECT_TRUE(returned);
    EXPECT_TRUE(clicked);
    // No input is queued here, so Return reads as up, while the ten-line log is laid out a second
    // time before its scroll offset is checked.
    Gui::RunPass();
    EXPECT_FALSE(returned);  // a key-down lasts one pass
    EXPECT_NEAR(Gui::Find(GuiControlKind::ScrollView, "")->scroll.y, 168 - 50, 1e-3);
    // With focus cleared, Return still goes down but the focused name no longer equals "Cmd".
    Gui::FocusControl("");
    Gui::PressKey(KeyCode::Return);
    Gui::RunPass();
    EXPECT_FALSE(returned);
    Gui::RemoveDrawer(token);
}

}  // namespace
