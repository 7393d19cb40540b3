/*
 * Feeds scripted touch, mouse, key, text and screen events into Input and checks what game code
 * would read on each frame. Events are queued for a relative or absolute frame, either as
 * InputEvent lists or as timeline text, and ApplyFrame turns the ones that are due into the
 * current state. The fixture's Frame() steps a manual clock and applies one frame, so expectations
 * depend on how often it has been called. The last test reads the same state through the type
 * registry.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

class InputTest : public ::testing::Test {
protected:
    // The timeline test relies on the first Frame() after this being frame 1.
    void SetUp() override { clock = Time::UseManualClock(); }
    void TearDown() override { Time::UseManualClock(); }
    // Runs one whole frame. Input is applied between BeginFrame and EndFrame, so events are
    // matched against the frame that has just begun.
    void Frame() {
        clock->Advance(0.02);
        Time::BeginFrame();
        Input::ApplyFrame();
        Time::EndFrame();
    }
    std::shared_ptr<ManualClock> clock;
};

using E = InputEvent;

TEST_F(InputTest, TouchesCarryOverAndEndAfterOneFrame) {
    // The first argument counts from the next frame to run: 0 is the first Frame() below, 1 the
    // second and 3 the fourth. The third frame gets no events.
    Input::InjectFrame(0, {E::TouchAt(3, TouchPhase::Began, {10, 20}, 2)});
    Input::InjectFrame(1, {E::TouchAt(3, TouchPhase::Moved, {15, 18}), E::TouchAt(4, TouchPhase::Began, {1, 1})});
    Input::InjectFrame(3, {E::TouchAt(3, TouchPhase::Ended, {16, 18})});
    struct Expect {
        int count;
        TouchPhase phase;
        Vector2 pos, delta;
    };
    // Each row describes index 0, which is finger 3 until it leaves. Deltas are measured from the
    // previous frame's position: (15, 18) less (10, 20) gives (5, -2). A finger that ended is
    // still counted during that frame.
    const Expect frames[] = {
        {1, TouchPhase::Began, {10, 20}, {0, 0}},
        {2, TouchPhase::Moved, {15, 18}, {5, -2}},
        {2, TouchPhase::Stationary, {15, 18}, {0, 0}},  // no event: stationary
        {2, TouchPhase::Ended, {16, 18}, {1, 0}},
        {1, TouchPhase::Stationary, {1, 1}, {0, 0}},  // finger 3 is gone; finger 4 is left
    };
    for (size_t i = 0; i < std::size(frames); ++i) {
        Frame();
        const Expect& x = frames[i];
        ASSERT_EQ(Input::touchCount(), x.count) << "frame " << i;
        const Touch& t = Input::GetTouch(0);
        EXPECT_EQ(t.phase, x.phase) << "frame " << i;
        EXPECT_EQ(t.position, x.pos) << "frame " << i;
        EXPECT_EQ(t.deltaPosition, x.delta) << "frame " << i;
    }
    // GetTouch takes an index, not a finger id: finger 4 moved down to index 0, which leaves index
    // 1 out of range.
    EXPECT_EQ(Input::GetTouch(0).fingerId, 4);
    EXPECT_THROW(Input::GetTouch(1), ArgumentError);
    EXPECT_EQ(Input::pendingFrames(), 0u);
}

TEST_F(InputTest, EventsForOneFingerInOneFrameMerge) {
    // Began then Moved stays Began at the last position; a Moved for an unknown finger begins it.
    Input::InjectFrame(0, {E::TouchAt(0, TouchPhase::Began, {0, 0}), E::TouchAt(0, TouchPhase::Moved, {4, 4}),
                           E::TouchAt(1, TouchPhase::Moved, {9, 9})});
    Frame();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(4, 4));
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
    // A tap inside one frame: begins and ends, seen as Ended.
    Input::InjectFrame(0, {E::TouchAt(7, TouchPhase::Began, {1, 1}), E::TouchAt(7, TouchPhase::Ended, {1, 1})});
    Frame();
    // Fingers 0 and 1 are still held from the frame before, so the tap is at index 2. One frame
    // later it is gone and the count is back to 2.
    EXPECT_EQ(Input::GetTouch(2).phase, TouchPhase::Ended);
    Frame();
    EXPECT_EQ(Input::touchCount(), 2);
}

TEST_F(InputTest, ButtonsAndKeysHaveDownUpFrames) {
    Input::InjectFrame(0, {E::MouseMove({5, 6}), E::MouseButton(0, true), E::KeyEvent(KeyCode::Space, true)});
    // Offset 2 leaves the second frame without events, which shows that held buttons and keys stay
    // down while their Down flags clear.
    Input::InjectFrame(2, {E::MouseButton(0, false), E::KeyEvent(KeyCode::A, true), E::KeyEvent(KeyCode::A, false)});
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetMouseButton(1));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_EQ(Input::mousePosition(), Vector3(5, 6, 0));
    Frame();
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_TRUE(Input::GetKey(KeyCode::Space));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_TRUE(Input::anyKey());
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::A));  // pressed and released in one frame
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::A));
    EXPECT_FALSE(Input::GetKey(KeyCode::A));
    EXPECT_EQ(Input::mousePosition(), Vector3(5, 6, 0));  // the pointer stays where it was
    // Buttons run from 0 to 2 and a number beyond them throws, whereas an unknown key code simply
    // reads as not pressed.
    EXPECT_THROW(Input::GetMouseButton(3), ArgumentError);
    EXPECT_FALSE(Input::GetKey(static_cast<KeyCode>(100000)));
}

TEST_F(InputTest, AbsoluteFramesAndTimelineText) {
    // A bare number is an absolute frame and a plus sign counts from the next one. The text also
    // covers mixed case, a trailing comment, a blank line and a carriage return, which must all
    // parse.
    Input::LoadTimeline(
        "# a timeline\n"
        "2 touch 1 began 100 200\n"
        "3 touch 1 MOVED 110.5 200   # comment\n"
        "+0 screen 800 600\n"
        "\n"
        "4 key down escape\r\n"
        "4 mouse down 1\n");
    Frame();  // frame 1: only the relative line is due
    EXPECT_EQ(Screen::width(), 800);
    EXPECT_EQ(Input::touchCount(), 0);
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    Frame();
    // The finger went from x 100 to 110.5.
    EXPECT_FLOAT_EQ(Input::GetTouch(0).deltaPosition.x, 10.5f);
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetMouseButtonDown(1));

    // A late absolute frame applies at the next frame; nothing is lost.
    Input::InjectAtFrame(1, {E::KeyEvent(KeyCode::F1, true)});
    // This is the fifth frame, although the event was addressed to frame 1.
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::F1));

    // Typing and the wheel add up within a frame and are gone the next; the mouse is present
    // from its first event on.
    EXPECT_TRUE(Input::mousePresent());
    Input::LoadTimeline("+0 text  a b \n+0 text \xC3\xA9\n+0 mouse scroll 0 1\n+0 mouse scroll 0 2\n");
    // Outer spaces around typed text are trimmed and the inner one is kept. The two bytes of the
    // second line are one UTF-8 character, and the scroll steps sum to 1 + 2 = 3.
    Frame();
    EXPECT_EQ(Input::inputString(), "a b\xC3\xA9");
    EXPECT_EQ(Input::mouseScrollDelta(), Vector2(0, 3));
    Frame();
    EXPECT_EQ(Input::inputString(), "");
    EXPECT_EQ(Input::mouseScrollDelta(), Vector2());

    // Each entry breaks one rule, such as a frame that is not a number or is negative, an unknown
    // phase or key, a missing or leftover word, a zero screen width, or a coordinate that is not
    // finite.
    const char* bad[] = {
        "x touch 1 began 0 0",
        "1 touch 1 flying 0 0",
        "1 touch -1 began 0 0",
        "1 mouse down 3",
        "1 key down NoSuchKey",
        "1 touch 1 began 0",
        "1 screen 0 10",
        "1 mouse move 1 nan",
        "1 key down a extra",
        "-1 key down a",
        "1 text ",
        "1 mouse scroll 1",
    };
    for (const char* line : bad) {
        // The valid line in front proves two things: the error reports the right line number, and
        // a failed load queues nothing, as the pending count after the loop confirms.
        std::string text = std::string("5 key down b\n") + line;
        try {
            Input::LoadTimeline(text);
            // Reached only when the load did not throw.
            ADD_FAILURE() << "accepted: " << line;
        } catch (const FormatError& e) {
            EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(Input::pendingFrames(), 0u);  // the good first line was not queued either
}

TEST_F(InputTest, ReachableThroughTheRegistry) {
    Input::InjectFrame(0, {E::TouchAt(2, TouchPhase::Began, {3, 4}), E::KeyEvent(KeyCode::Return, true)});
    Frame();
    const TypeInfo& t = Input::StaticType();
    // These members are static, so null is passed as the object.
    EXPECT_EQ(t.GetProperty(nullptr, "touchCount").AsInt(), 1);
    std::vector<Variant> r;
    Variant zero[] = {Variant(0)};
    t.FindMethod("GetTouch")->overloads[0].invoke(nullptr, zero, r);
    const SystemObject& touch = r.at(0).AsSystem();
    // The returned touch arrives boxed in a Variant, and its pointer serves as the object for
    // reading Touch's own properties.
    EXPECT_EQ(Touch::StaticType().GetProperty(touch.ptr.get(), "fingerId").AsInt(), 2);
    EXPECT_EQ(Touch::StaticType().GetProperty(touch.ptr.get(), "phase").ToString(), "Began");
    // Emptied so that index 0 can only be the next call's result.
    r.clear();
    Variant key[] = {VariantTraits<KeyCode>::To(KeyCode::Return)};
    t.FindMethod("GetKeyDown")->overloads[0].invoke(nullptr, key, r);
    EXPECT_TRUE(r.at(0).AsBool());
}

}  // namespace
