/*
 * Plays scripted input through InputManager one frame at a time and compares the gestures it
 * raises. The fixture installs a manual clock and subscribes a recorder to seven gesture events;
 * the recorder appends short tokens to one string, so the order of events within a frame is
 * checked as well. A table of timelines covers clicks, holds, slides, the mouse and the valid
 * rectangle. Further tests look at the recorded positions and times, the pick selector, throwing
 * handlers, debug output and a negative history length.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/RuntimeState.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "framework/FrameworkStates.h"
#include "framework/input/InputManager.h"
#include "framework/log/Log.h"
#include "support/TestTypes.h"

using namespace vantor;
using namespace vantor::engine;
using vantor::CoreFoundation::Inputs::InputDataList;
using vantor::CoreFoundation::Inputs::InputManager;
using E = InputEvent;

namespace {

// One frame of a timeline: how long since the previous frame, and the events it brings.
struct Step {
    double dt;
    std::vector<E> events;
    std::string expected;  // the gesture tokens raised in this frame
};

// One scenario of the table test. The name labels failures, and setup may be null, in which case
// the steps start with fingers the manager has not seen yet.
struct Timeline {
    const char* name;
    std::function<void()> setup;
    std::vector<Step> steps;
};

// Positions are in pixels of the 1000 by 1000 screen set in SetUp; by default the touch is finger
// 0 at mid height.
E Touch(TouchPhase p, float x, float y = 500, int finger = 0) { return E::TouchAt(finger, p, {x, y}); }
constexpr auto B = TouchPhase::Began, M = TouchPhase::Moved, S = TouchPhase::Stationary, X = TouchPhase::Ended,
               C = TouchPhase::Canceled;

// Holds the clock and the token string that the subscribed handlers write to. A token is the
// gesture's tag, the finger or button id, and "s" when the record continues a gesture begun
// earlier: "H0 H0s" would be finger 0 starting and then going on holding.
class InputManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Time moves by the amounts passed to Frame and by nothing else, so durations near a limit
        // give the same result on each run.
        clock = Time::UseManualClock();
        Screen::SetResolution(1000, 1000);
        Subscribe(InputManager::Down(), "D");
        Subscribe(InputManager::Up(), "U");
        Subscribe(InputManager::Click(), "C");
        Subscribe(InputManager::MultiClick(), "M");
        Subscribe(InputManager::DoubleClick(), "DC");
        Subscribe(InputManager::Holding(), "H");
        Subscribe(InputManager::Sliding(), "S");
    }
    void TearDown() override {
        Time::UseManualClock();
    }
    void Subscribe(InputManager::ListEvent& e, std::string tag) {
        // The tag is captured by value because the handler runs long after Subscribe has returned.
        e.Add([this, tag](const InputDataList& list) {
            for (const auto& d : list) {
                if (!raised.empty()) raised += ' ';
                raised += tag + std::to_string(d.Id) + (d.Stay ? "s" : "");
            }
        });
    }
    // Runs one frame the way the player does (input applied first) and returns what was raised.
    std::string Frame(double dt, std::vector<E> events = {}) {
        // Cleared first, so the string holds the tokens of this frame alone. If a handler throws,
        // the tokens gathered before the throw stay readable.
        raised.clear();
        // Without events nothing is injected, and a finger that is down stays down; that is how
        // the table lets time pass during a hold.
        if (!events.empty()) Input::InjectFrame(0, std::move(events));
        // The clock has to advance before BeginFrame for the new frame to see dt, and the input
        // has to be applied before Update reads it.
        clock->Advance(dt);
        Time::BeginFrame();
        Input::ApplyFrame();
        InputManager::Update();
        Time::EndFrame();
        return raised;
    }
    // A finger seen long ago, so that its first tap is an ordinary click.
    void SeeLongAgo(int finger = 0) {
        // A finger's click time starts when it is first seen, so a tap soon after counts as a
        // double click. This release creates the finger, and the second that follows puts the next
        // tap outside that interval.
        Frame(0.02, {Touch(X, 10, 500, finger)});
        Frame(1.0);
    }
    std::shared_ptr<ManualClock> clock;
    std::string raised;
};

TEST_F(InputManagerTest, TimelinesGiveTheExpectedGestures) {
    // Steps are traced by adding up dt. In the held-finger case the press is 0.05 s old in the
    // second frame, which raises nothing, and 0.11 s old in the third, which gives "H0". The slow
    // drag covers 180 pixels in all but just 30 per 0.04 s, so no "S0" appears, while 160 pixels
    // in 0.04 s do slide. A valid rectangle of width 0.5 ends at pixel 500 of 1000: a press at 499
    // counts, one at 500 does not.
    const std::vector<Timeline> cases = {
        {"first tap of a new finger is a double click (click time starts at creation)",
         nullptr,
         {{0.02, {Touch(B, 100)}, "D0"}, {0.1, {Touch(X, 100)}, "U0 DC0"}}},
        {"quick tap clicks; the multi-click list keeps it for its interval",
         [this] { SeeLongAgo(); },
         {{0.02, {Touch(B, 100)}, "D0"}, {0.1, {Touch(X, 100)}, "U0 C0 M0"}, {0.2, {}, "M0"}, {0.2, {}, ""}}},
        {"slow release yields no click",
         [this] { SeeLongAgo(); },
         {{0.02, {Touch(B, 100)}, "D0"}, {0.4, {Touch(X, 100)}, "U0"}}},
        {"second and third taps in time are double clicks",
         [this] { SeeLongAgo(); },
         {{0.02, {Touch(B, 100)}, "D0"},
          {0.05, {Touch(X, 100)}, "U0 C0 M0"},
          {0.1, {Touch(B, 100)}, "D0 M0"},
          {0.05, {Touch(X, 100)}, "U0 M0 DC0"},
          {0.2, {Touch(B, 100)}, "D0"},
          {0.05, {Touch(X, 100)}, "U0 DC0"}}},
        {"a held finger holds, then slides from holding",
         [this] { SeeLongAgo(); },
         {{0.02, {Touch(B, 100)}, "D0"},
          {0.05, {}, ""},
          {0.06, {}, "H0"},
          {0.05, {Touch(S, 100)}, "H0s"},
          {0.02, {Touch(M, 250)}, "H0s S0"},
          {0.02, {Touch(M, 260)}, "S0s"},
          {0.02, {Touch(X, 260)}, "U0"}}},
        {"a quick drag slides once two positions are known and never clicks",
         [this] { SeeLongAgo(); },
         {{0.02, {Touch(B, 100)}, "D0"},
          {0.02, {Touch(M, 150)}, ""},
          {0.02, {Touch(M, 260)}, "S0"},
          {0.02, {Touch(M, 300)}, "S0s"},
          {0.02, {Touch(X, 300)}, "U0"}}},
        {"a slow drag is measured over the last 0.1 s and never slides",
         [this] { SeeLongAgo(); },
         {{0.02, {Touch(B, 100)}, "D0"},
          {0.04, {Touch(M, 130)}, ""},
          {0.04, {Touch(M, 160)}, ""},
          {0.04, {Touch(M, 190)}, "H0"},
          {0.04, {Touch(M, 220)}, "H0s"},
          {0.04, {Touch(M, 250)}, "H0s"},
          {0.04, {Touch(M, 280)}, "H0s"},
          {0.1, {Touch(X, 280)}, "U0"}}},
        {"outside the valid rect: no down, but the release is seen",
         [] { InputManager::ValidRect() = Rect(0, 0, 0.5f, 1); },
         {{0.02, {Touch(B, 800)}, ""}, {0.05, {Touch(M, 800)}, ""}, {0.05, {Touch(X, 800)}, "U0 DC0"}}},
        {"the valid rect's upper edge is outside",
         [] { InputManager::ValidRect() = Rect(0, 0, 0.5f, 1); },
         {{0.02, {Touch(B, 500)}, ""}, {0.02, {Touch(B, 499, 500, 1)}, "D1"}}},
        {"a cancelled slide leaves its flag: the next press slides at once and cannot click",
         [this] { SeeLongAgo(); },
         {{0.02, {Touch(B, 100)}, "D0"},
          {0.02, {Touch(M, 150)}, ""},
          {0.02, {Touch(M, 300)}, "S0"},
          {0.02, {Touch(C, 300)}, ""},
          {0.5, {Touch(B, 100)}, "D0"},
          {0.02, {Touch(M, 101)}, "S0s"},
          {0.02, {Touch(X, 101)}, "U0"}}},
        {"a held mouse button reports Moved each frame, so it holds without moving",
         [this] {
             // Does for mouse button 1 what SeeLongAgo does for a finger: one early press and
             // release, then a second of waiting.
             Frame(0.02, {E::MouseMove({300, 300})});
             Frame(0.02, {E::MouseButton(1, true)});
             Frame(0.02, {E::MouseButton(1, false)});
             Frame(1.0);
         },
         {{0.02, {E::MouseButton(1, true)}, "D1"},
          {0.35, {}, "H1"},
          {0.02, {}, "H1s"},
          {0.02, {E::MouseButton(1, false)}, "U1"}}},
        {"touches take precedence over the mouse",
         nullptr,
         {{0.02, {E::MouseMove({300, 300}), E::MouseButton(0, true), Touch(B, 100, 500, 7)}, "D7"}}},
        {"disabled input raises nothing and records nothing",
         [] { InputManager::EnableInput() = false; },
         {{0.02, {Touch(B, 100)}, ""}, {0.05, {Touch(X, 100)}, ""}}},
    };
    for (const Timeline& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's own SetUp has already run once. The runtime is replaced between TearDown
        // and SetUp, so that the clock and the handlers are attached to the new one, and settings
        // such as ValidRect or EnableInput do not carry over into the next case.
        TearDown();
        auto fresh = testsupport::MakeSuiteRuntime();  // each case from a fresh input state
        SetUp();
        if (c.setup) c.setup();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // All steps are compared by the same line, so the index is what tells which frame
            // failed.
            SCOPED_TRACE("frame " + std::to_string(i));
            EXPECT_EQ(Frame(c.steps[i].dt, c.steps[i].events), c.steps[i].expected);
        }
    }
}

TEST_F(InputManagerTest, RecordsCarryPressPositionFrameAndTime) {
    SeeLongAgo();
    int frameSeen = -1;
    // The frame number is taken inside the handler, while the frame is running; by the time Frame
    // returns, EndFrame has been called.
    InputManager::Down().Add([&](const InputDataList&) { frameSeen = Time::renderedFrameCount(); });
    Frame(0.02, {Touch(B, 100, 200)});
    const auto& down = InputManager::DownEvents();
    ASSERT_EQ(down.size(), 1u);
    // A press record carries its position in Current and leaves Start at zero. The click below has
    // both: Start from the press, Current from the release.
    EXPECT_EQ(down[0].Start, Vector3());
    EXPECT_EQ(down[0].Current, Vector3(100, 200, 0));
    EXPECT_EQ(down[0].Frame, frameSeen);
    Frame(0.05, {Touch(X, 110, 210)});
    const auto& click = InputManager::ClickEvents();
    ASSERT_EQ(click.size(), 1u);
    EXPECT_EQ(click[0].Start, Vector3(100, 200, 0));
    EXPECT_EQ(click[0].Current, Vector3(110, 210, 0));
    // The clock has not moved since the frame, so the current time still equals the recorded one.
    EXPECT_FLOAT_EQ(click[0].Time, Time::realtimeSinceStartup());
    EXPECT_EQ(InputManager::UpEvents()[0].Start, Vector3());
}

TEST_F(InputManagerTest, PickSelectorGatesClicksAndGestureStarts) {
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    // The selector captures this variable by reference, so assigning it changes what lies under
    // the finger from one frame to the next.
    GameObject* under = a;
    InputManager::SetPickSelector([&](Vector3) { return under; });
    SeeLongAgo();
    // Press on a, release over b: Up only.
    Frame(0.02, {Touch(B, 100)});
    under = b;
    EXPECT_EQ(Frame(0.05, {Touch(X, 100)}), "U0");
    // Press on a, held over b: no holding begins.
    under = a;
    Frame(0.5, {Touch(B, 100)});
    under = b;
    // After 0.2 s the hold is due, so the differing pick is what stops it; back over a, it starts
    // in the next frame.
    EXPECT_EQ(Frame(0.2, {Touch(S, 100)}), "");
    under = a;
    EXPECT_EQ(Frame(0.02, {Touch(S, 100)}), "H0");
    // Once begun, continuing records come whatever is under the finger.
    under = b;
    EXPECT_EQ(Frame(0.02, {Touch(S, 100)}), "H0s");
    EXPECT_EQ(Frame(0.02, {Touch(X, 100)}), "U0");
    // A destroyed pick reads as null and equals a null pick.
    under = a;
    // The 1.0 s gap keeps this tap from counting as a double click.
    Frame(1.0, {Touch(B, 100)});
    DestroyImmediate(a);
    under = nullptr;
    EXPECT_EQ(Frame(0.05, {Touch(X, 100)}), "U0 C0 M0");
}

TEST_F(InputManagerTest, HandlerFailureStopsLaterEventsOfTheFrame) {
    // Added after the fixture's recorder, which therefore still notes "D0" before the exception.
    InputManager::Down().Add([](const InputDataList&) { throw std::runtime_error("handler"); });
    EXPECT_THROW(Frame(0.02, {Touch(B, 100), Touch(X, 200, 500, 1)}), std::runtime_error);
    EXPECT_EQ(raised, "D0");  // Up for finger 1 was not raised
    // The frame's lists are filled before the events are raised, so the release of finger 1 is
    // recorded although its handlers did not run. The next frame starts with empty lists and does
    // not raise it late.
    EXPECT_EQ(InputManager::UpEvents().size(), 1u);
    EXPECT_EQ(Frame(0.02), "");
    EXPECT_TRUE(InputManager::UpEvents().empty());
}

TEST_F(InputManagerTest, DebugLinesGoToTheLogAndReleasesBypassTheLevel) {
    InputManager::DebugMessage() = true;
    // With the level at kError, a warning can reach the console only by going around the level.
    CoreFoundation::Log::SetLogLevel(CoreFoundation::Log::kError);
    Console::StartCapture();
    Frame(0.02, {Touch(B, 100)});
    Frame(0.05, {Touch(X, 100)});
    auto lines = Console::StopCapture();
    std::vector<std::string> warnings;
    for (auto& e : lines)
        if (e.type == LogType::Warning) warnings.push_back(e.message);
    ASSERT_EQ(warnings.size(), 1u);
    // Searching backwards from position 0 makes this a test for the prefix; the formatted position
    // is left open.
    EXPECT_EQ(warnings[0].rfind("Up: Id=0 Pos=", 0), 0u) << warnings[0];
}

TEST_F(InputManagerTest, NegativeHistoryLengthDoesNotSlideOrFail) {
    // Jumps of 300 and 400 pixels raise no slide with this setting, while the hold still begins,
    // 0.22 s after the press.
    InputManager::SlidingMinTime() = -1;
    SeeLongAgo();
    Frame(0.02, {Touch(B, 100)});
    EXPECT_EQ(Frame(0.02, {Touch(M, 400)}), "");
    EXPECT_EQ(Frame(0.2, {Touch(M, 800)}), "H0");
}

}  // namespace
