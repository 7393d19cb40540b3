/*
 * Runs the debug overlays in whole player frames and checks them through injected touches, pressed
 * controls and notes left by Lua scripts. Run queues the touches, advances the clock and lets the
 * player run one frame, whose hooks update the recogniser and do a GUI pass. Tests therefore press
 * or type first and call Run before they look at the result. DebugOverlayGate decides whether the
 * overlays work at all, from the debug build flag and the application arguments; SetUp opens it,
 * and the gate tests close it again. A separate test at the end looks the overlay and input types
 * up by name.
 */
#include <gtest/gtest.h>

#include "InputScriptFixture.h"
#include "app/AppStates.h"
#include "app/overlays/DebugConsole.h"
#include "app/overlays/DebugOverlayGate.h"
#include "app/overlays/GMGUI.h"
#include "app/loop/GameApp.h"
#include "app/overlays/InfoHud.h"
#include "engine/core/RuntimeState.h"
#include "engine/gui/Gui.h"
#include "framework/FrameworkStates.h"
#include "engine/runtime/Console.h"
#include "engine/player/Player.h"
#include "engine/scene/GameObject.h"

using namespace vantor;
using namespace vantor::engine;
using vantor::app::DebugConsole;
using vantor::app::DebugOverlayGate;
using vantor::app::GMGUI;
using vantor::app::InfoHud;
using vantor::app::Lua;
using vantor::testing_input::Finger;

namespace {

// Screen 1000 x 1000: the centre of each quadrant.
Vector2 Quadrant(int q) {
    // Quadrant 1 has both coordinates high, 2 high x and low y, 3 both low, 4 low x and high y.
    // Any other number, such as the 0 used in the paths, gives the screen centre, which lies on
    // both dividing lines.
    switch (q) {
        case 1: return {750, 750};
        case 2: return {750, 250};
        case 3: return {250, 250};
        case 4: return {250, 750};
        default: return {500, 500};
    }
}

class DebugOverlayTest : public vantor::testing_input::InputScriptFixture {
protected:
    void SetUp() override {
        InputScriptFixture::SetUp();
        DebugOverlayGate::debugBuild() =
            true;  // the overlays under test, in Release builds too; the gate has its own test
        player.onInput = [] { CoreFoundation::Inputs::InputManager::Update(); };
        player.onRender = [] { Gui::RunPass(); };
    }
    void TearDown() override { InputScriptFixture::TearDown(); }
    void Run(double dt, std::vector<InputEvent> events = {}) {
        // Touches are queued before RunFrame so that this same frame sees them. dt is in seconds,
        // and the holding times in the tests are sums of these steps.
        if (!events.empty()) Input::InjectFrame(0, std::move(events));
        clock->Advance(dt);
        player.RunFrame();
    }
    DebugConsole* MakeConsole() {
        auto* c = GameObject::Create("console")->AddComponent<DebugConsole>();
        // Set before the first frame because Start runs in that frame and should find the switch
        // on.
        c->LogSwitch = true;
        Run(0.02);  // Start
        return c;
    }
    // One touch through the quadrants; `path` is the sequence of quadrants after the press.
    void Gesture(int first, const std::vector<int>& path) {
        Vector2 p = Quadrant(first);
        Run(0.02, {Finger(0, TouchPhase::Began, p.x, p.y)});
        Run(0.12);  // held: the drag's first move
        for (int q : path) {
            // Real quadrants are shifted by 3 units and stay well inside, so 1 becomes (753, 750).
            // The centre is not shifted and stays exactly on the dividing lines.
            p = Quadrant(q) + Vector2(float(q == 0 ? 0 : 3), 0);
            Run(0.02, {Finger(0, TouchPhase::Moved, p.x, p.y)});
        }
    }
    // Keeps plain log entries only, so warnings and errors raised during a capture do not disturb
    // the expected lines.
    static std::vector<std::string> EngineLines(const std::vector<Console::Entry>& entries) {
        std::vector<std::string> out;
        for (auto& e : entries)
            if (e.type == LogType::Log) out.push_back(e.message);
        return out;
    }
    Player player;
};

TEST_F(DebugOverlayTest, GestureOpensConsoleAndGMWindowCallsScripts) {
    DebugConsole* c = MakeConsole();
    EXPECT_FALSE(c->enabled());
    Console::StartCapture();
    // The finger goes down in quadrant 3 and then makes eight moves, which give eight log lines.
    // The first is 到下一个 (on to the next) and the last 转完 (turn complete). The console is expected
    // to be on at that point, before the finger lifts.
    Gesture(3, {1, 4, 2, 3, 2, 4, 1, 1});
    auto lines = EngineLines(Console::StopCapture());
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines.front(), "到下一个");
    EXPECT_EQ(lines.back(), "转完");
    EXPECT_TRUE(c->enabled());
    Run(0.02, {Finger(0, TouchPhase::Ended, 750, 750)});
    EXPECT_NE(Gui::Find(GuiControlKind::Window, "Debug"), nullptr);
    EXPECT_NE(Gui::Find(GuiControlKind::Button, "日志"), nullptr);
    EXPECT_EQ(Gui::Find(GuiControlKind::Window, "GMWindow"), nullptr);

    Gui::Press("ShowGM");
    Run(0.02);
    // The second press must reuse the window's component; the count below stays at one.
    Gui::Press("ShowGM");
    Run(0.02);
    std::vector<GMGUI*> gms;
    c->gameObject()->GetComponents(gms);
    EXPECT_EQ(gms.size(), 1u);
    EXPECT_NE(Gui::Find(GuiControlKind::Window, "GMWindow"), nullptr);

    // The scripts load their game-master functions on demand.
    Lua::Execute(R"(
        function RequireGMWindow(on)
            Note('require ' .. tostring(on))
            function GMGetItem(id, n) Note('item ' .. id .. ' x' .. n) end
            function GMUpLevel(l) Note('level ' .. l) end
        end
    )");
    // No GMGetItem exists at the first press, so RequireGMWindow(true) runs, defines it, and the
    // call then goes through with the typed id 42 and the preset count 9999. The later level call
    // finds GMUpLevel already defined, so its log has no second "require".
    Gui::Type("ItemId", "42");
    Gui::Press("获取道具");
    Run(0.02);
    EXPECT_EQ(TakeLog(), "require true;item 42 x9999;");
    Gui::Type("Level", "7x");  // not a number: the level stays
    Run(0.02);
    Gui::Type("Level", "12");
    Gui::Press("升级");
    Run(0.02);
    EXPECT_EQ(TakeLog(), "level 12;");
    EXPECT_EQ(gms[0]->Level, 12);
    // A function the scripts never define: asked for, then nothing.
    Gui::Press("刷机器人");
    Run(0.02);
    EXPECT_EQ(TakeLog(), "require true;");

    Gui::Press("Close");
    Run(0.02);
    EXPECT_FALSE(c->enabled());
    EXPECT_FALSE(gms[0]->enabled());
    // One more frame draws with both components disabled; the list of controls is checked only
    // after that pass.
    Run(0.02);
    EXPECT_TRUE(Gui::Controls().empty());
}

TEST_F(DebugOverlayTest, GestureStopsOnWrongQuadrantsAndStalls) {
    struct Case {
        const char* name;
        int first;
        std::vector<int> path;
        double stallSeconds;  // time held in the first quadrant before moving on
        std::vector<std::string> lines;
    };
    // In the first case the move to 1 is right and logs 到下一个, but 2 comes where the full gesture
    // has 4, so 转错 (wrong turn) is logged. The gesture has stopped by then, and the final move to
    // 4 logs nothing.
    const std::vector<Case> cases = {
        {"wrong quadrant", 3, {1, 2, 4}, 0, {"到下一个", "转错"}},
        {"centre line", 3, {0, 1}, 0, {"转错"}},
        {"press outside the first quadrant never starts", 1, {1, 4, 2}, 0, {}},
        {"more than 5 s in one quadrant stops silently", 3, {1}, 5.5, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Every case closes the running set-up before opening its own. With the framework's SetUp
        // in front and its TearDown behind, the calls stay paired.
        TearDown();
        // A new recogniser, handler and interpreter for each case; the engine's clock and scene stay.
        vantor::engine::Runtime fresh{CoreFoundation::FrameworkStates(), app::AppStates()};
        SetUp();
        DebugConsole* c = MakeConsole();
        Console::StartCapture();
        Vector2 p = Quadrant(k.first);
        Run(0.02, {Finger(0, TouchPhase::Began, p.x, p.y)});
        Run(0.12);
        // A stall of 5.5 is spent as 22 frames of 0.25 s, which passes the 5 s limit while frames
        // keep running. With 0 the loop does not run.
        for (double t = 0; t < k.stallSeconds; t += 0.25) Run(0.25);
        for (int q : k.path) {
            p = Quadrant(q) + Vector2(q == 0 ? 0.0f : 3.0f, 0);
            Run(0.02, {Finger(0, TouchPhase::Moved, p.x, p.y)});
        }
        EXPECT_EQ(EngineLines(Console::StopCapture()), k.lines);
        EXPECT_FALSE(c->enabled());
        EXPECT_FALSE(c->Turning());
    }
}

TEST_F(DebugOverlayTest, ConsoleKeepsNewestWarningsAndErrorsOnly) {
    DebugConsole* c = MakeConsole();
    Console::Log("plain");
    // The list holds 30 entries, so the 31st warning pushes out w0 and w1 becomes the front. The
    // plain log line above never enters the list.
    for (int i = 0; i < 31; ++i) Console::Warning("w" + std::to_string(i));
    ASSERT_EQ(c->messages().size(), 30u);
    EXPECT_EQ(c->messages().front(), "w1");
    Console::Error("boom");
    EXPECT_EQ(c->messages().back(), "boom");
    EXPECT_EQ(c->colors().back(), c->error);
    EXPECT_EQ(c->colors().front(), c->warning);
    // An invisible console keeps everything until it is shown.
    DebugConsole::set_isVisible(false);
    // The 30 kept entries and these five make 35, since nothing is trimmed while the console is
    // invisible; showing it cuts the list back to 30. Unlike Console::Log, DebugConsole::Log adds
    // to the list directly.
    for (int i = 0; i < 5; ++i) DebugConsole::Log("n");
    EXPECT_EQ(c->messages().size(), 35u);
    DebugConsole::set_isVisible(true);
    EXPECT_EQ(c->messages().size(), 30u);
    // A colour name the console does not know falls back to the normal colour.
    DebugConsole::Log("x", "purple");
    EXPECT_EQ(c->colors().back(), c->normal);
    DebugConsole::Clear();
    EXPECT_TRUE(c->messages().empty());
}

TEST_F(DebugOverlayTest, LogListScrollsToItsEnd) {
    DebugConsole* c = MakeConsole();
    c->set_enabled(true);
    // One very long message, so that the end of the list lies far enough down for the scroll
    // offset to pass 40.
    DebugConsole::Log(std::string(200, 'a'));
    Gui::Press("日志");
    Run(0.02);
    EXPECT_TRUE(c->isShowLog());
    EXPECT_NE(Gui::Find(GuiControlKind::ScrollView, ""), nullptr);
    float y = c->scrollPos().y;
    EXPECT_GT(y, 40);
    Run(0.02);
    EXPECT_FLOAT_EQ(c->scrollPos().y, y);  // moved once per new message
}

TEST_F(DebugOverlayTest, InstanceIsFoundOrMade) {
    DebugConsole* made = DebugConsole::instance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->gameObject()->name(), "DebugConsoleController");
    EXPECT_EQ(DebugConsole::instance(), made);
}

TEST_F(DebugOverlayTest, GateKeepsOverlaysOffInReleaseBuildsWithoutTheArgument) {
    DebugOverlayGate::debugBuild() = false;
    std::string arg;
    // The lambda reads arg by reference, so a later assignment to arg changes the answer without
    // installing a new reader. DebugTools always reads as empty here, which leaves DebugOverlay as
    // the only argument that can open the gate.
    DebugOverlayGate::readAppArg() = [&](const std::string& key) {
        EXPECT_TRUE(key == "DebugOverlay" || key == "DebugTools") << key;
        return key == "DebugOverlay" ? arg : std::string();
    };
    DebugConsole* c = MakeConsole();
    auto* hud = c->gameObject()->AddComponent<InfoHud>();
    Console::Warning("w");
    EXPECT_TRUE(c->messages().empty());  // not listening
    Console::StartCapture();
    // This is the same path that opens the console in the first test, so the silence is the gate's
    // doing.
    Gesture(3, {1, 4, 2, 3, 2, 4, 1, 1});
    EXPECT_TRUE(EngineLines(Console::StopCapture()).empty());
    EXPECT_FALSE(c->enabled());
    // Even when enabled by hand nothing draws, and no game-master call is offered.
    c->set_enabled(true);
    c->gameObject()->AddComponent<GMGUI>()->set_enabled(true);
    Run(0.02);
    EXPECT_TRUE(Gui::Controls().empty());
    (void)hud;

    // The gate is asked again while running: the components enabled by hand above start to draw in
    // the next frame, with no restart.
    arg = "true";
    Run(0.02);
    EXPECT_NE(Gui::Find(GuiControlKind::Window, "Debug"), nullptr);
    EXPECT_NE(Gui::Find(GuiControlKind::Window, "GMWindow"), nullptr);
}

// The game application opens the developer tools under the same gate as the overlays.
TEST_F(DebugOverlayTest, GameApplicationToolsFollowTheOverlayGate) {
    DebugOverlayGate::debugBuild() = false;
    std::string arg;
    DebugOverlayGate::readAppArg() = [&](const std::string&) { return arg; };
    // The loop checks only that both answers agree for each value, not which values open the gate;
    // the fixed cases below do that.
    for (const char* v : {"", "0", "1", "true", "TRUE", "yes"}) {
        arg = v;
        EXPECT_EQ(app::GameApp::DebugToolsEnabled(), DebugOverlayGate::Enabled()) << v;
    }
    arg = "1";
    EXPECT_TRUE(app::GameApp::DebugToolsEnabled());
    // The tools' own argument opens the same gate.
    DebugOverlayGate::readAppArg() = [](const std::string& key) { return key == "DebugTools" ? "1" : ""; };
    EXPECT_TRUE(app::GameApp::DebugToolsEnabled());
    DebugOverlayGate::readAppArg() = [](const std::string& key) { return key == "DebugTools" ? "0" : ""; };
    EXPECT_FALSE(app::GameApp::DebugToolsEnabled());
    // The debug build opens the gate by itself, although the reader installed last still answers
    // "0" for DebugTools.
    DebugOverlayGate::debugBuild() = true;
    arg = "";
    EXPECT_TRUE(app::GameApp::DebugToolsEnabled());
}

TEST_F(DebugOverlayTest, InfoHudShowsFramesPerSecondAfterHalfASecond) {
    auto* hud = GameObject::Create("hud")->AddComponent<InfoHud>();
    Run(0.1);
    const GuiControl* label = nullptr;
    // Start falls in the first frame, so these four frames reach 0.4 s after it. That is short of
    // half a second, and the label must still show 0.00.
    for (int i = 0; i < 4; ++i) {
        Run(0.1);
        label = Gui::Find(GuiControlKind::Label, " 0.00");
        ASSERT_NE(label, nullptr) << i;
    }
    // That is 100 units in from the far edge of the 1000-unit screen.
    EXPECT_FLOAT_EQ(label->rect.x, 900);
    EXPECT_EQ(label->style.fontSize, 20);
    Run(0.1);
    Run(0.1);
    // Seven updates (the first frame's included) in the 0.6 s since the start.
    EXPECT_NEAR(hud->fps(), 7 / 0.6, 0.01);
    EXPECT_NE(Gui::Find(GuiControlKind::Label, " 11.67"), nullptr);
}

}  // namespace

#include "app/AppTypes.h"

namespace {

TEST(InputTypes, OverlayComponentsAreFoundByName) {
    vantor::app::RegisterAppTypes();
    auto& reg = TypeRegistry::Instance();
    for (const char* name : {"DebugConsole", "GMGUI", "InfoHud", "InputHandler", "InputManager", "InputData",
                             "List_CoreFoundation_Inputs_InputData", "JoystickData", "SingleTouchData", "KeyData"})
        EXPECT_NE(reg.Find(name), nullptr) << name;
    // Create hands back an owned object through a base type, so the cast checks that the name
    // leads to the real class and not merely to an entry.
    auto made = reg.Create("DebugConsole");
    EXPECT_NE(dynamic_cast<DebugConsole*>(made.get()), nullptr);
}

}  // namespace
