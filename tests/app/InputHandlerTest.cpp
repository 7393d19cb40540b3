/*
 * Feeds touch frames to the recogniser and compares the InputHandler events that come out, with
 * their order and values, as one string of notes written by Lua handlers. One finger at a time can
 * own the joystick and one the drag, and the owner id is -1 when nobody does. A new press is
 * reported first, then becomes a UI click or is offered to the joystick or the drag; after that it
 * may pick a creature or click the ground. Some tests call the handlers directly, or shut
 * InputHandler down and start it again. The screen is 1000 by 1000, so a drag position of 0.80 is
 * 800 units.
 */
#include <gtest/gtest.h>

#include "InputScriptFixture.h"
#include "engine/runtime/Application.h"
#include "engine/scene/GameObject.h"

using namespace vantor;
using namespace vantor::engine;
using vantor::app::InputHandler;
using vantor::app::JoystickData;
using vantor::app::Lua;
using vantor::app::ScreenRayHit;
using vantor::testing_input::Finger;
constexpr auto B = TouchPhase::Began, M = TouchPhase::Moved, X = TouchPhase::Ended, C = TouchPhase::Canceled;

namespace {

class InputHandlerTest : public vantor::testing_input::InputScriptFixture {
protected:
    void SetUp() override {
        InputScriptFixture::SetUp();
        // Each event writes a short code: J for the joystick, S with B, M or E for the drag, T for
        // the raw screen touch, SC for the scene and UI for the UI click. Helper v rounds to whole
        // units, and f keeps two decimals for values that are fractions. The field is read as
        // d['end'] because end is a Lua keyword.
        Lua::Execute(R"(
            local function v(p) return string.format('%.0f,%.0f', p.x, p.y) end
            local function f(p) return string.format('%.2f,%.2f', p.x, p.y) end
            InputHandler.JoystickTouchBegin:Add(function(d) Note('JB ' .. v(d.center)) end)
            InputHandler.JoystickTouchMoving:Add(function(d) Note('JM ' .. v(d.center) .. ' ' .. f(d.dir) .. ' ' .. string.format('%.2f', d.radius)) end)
            InputHandler.JoystickTouchEnd:Add(function(d) Note('JE ' .. v(d.center)) end)
            InputHandler.SingleTouchBegin:Add(function(d) Note('SB ' .. f(d.start)) end)
            InputHandler.SingleTouchMoving:Add(function(d) Note('SM ' .. f(d['end']) .. ' ' .. f(d.delta)) end)
            InputHandler.SingleTouchEnd:Add(function(d) Note('SE ' .. f(d['end'])) end)
            InputHandler.ScreenTouchDown:Add(function(id, p) Note('TD' .. id .. ' ' .. v(p)) end)
            InputHandler.ScreenTouchUp:Add(function(id, p) Note('TU' .. id) end)
            InputHandler.ScreenTouchClick:Add(function(id, p) Note('TC' .. id) end)
            InputHandler.SceneClick:Add(function(p) Note(string.format('SC %.0f,%.0f,%.0f', p.x, p.y, p.z)) end)
            InputHandler.UIClick:Add(function(p) Note('UI ' .. v(p)) end)
        )");
    }
};

// Script-set joystick area; two fingers, one on the stick and one dragging, each ending on its own Up.
TEST_F(InputHandlerTest, JoystickAndDragReachScripts) {
    // The area covers 0 to 500 on both axes, so finger 0 at (100, 100) takes the stick and finger
    // 1 at (800, 800) falls through to the drag.
    Lua::Execute("InputHandler.JoystickRect = Rect.New(0, 0, 500, 500)");
    Frame(0.02, {Finger(0, B, 100, 100), Finger(1, B, 800, 800)});
    EXPECT_EQ(TakeLog(), "TD0 100,100;JB 100,100;TD1 800,800;SB 0.80,0.80;");
    Frame(0.12);  // both held: the first moving step of each
    EXPECT_EQ(TakeLog(), "JM 100,100 0.00,0.00 0.00;SM 0.80,0.80 0.00,0.00;");
    // The full radius is 240 units: going from 100 to 220 is 120 units, hence 0.50. At 400 the
    // distance is 300, so the anchor is pulled to 400 - 240 = 160 and the radius stays at 1.00.
    Frame(0.02, {Finger(0, M, 220, 100), Finger(1, M, 810, 800)});  // 120 units: half the radius
    EXPECT_EQ(TakeLog(), "JM 100,100 1.00,0.00 0.50;SM 0.81,0.80 0.01,0.00;");
    Frame(0.02, {Finger(0, M, 400, 100)});  // 300 units: the anchor follows 60 units
    // Finger 1 holds still: its continuing Holding record moves the drag by nothing. Holding is
    // raised before Sliding, so its step comes first.
    EXPECT_EQ(TakeLog(), "SM 0.81,0.80 0.00,0.00;JM 160,100 1.00,0.00 1.00;");
    Frame(0.02, {Finger(1, X, 820, 800)});
    EXPECT_EQ(TakeLog(), "TU1;SE 0.82,0.80;JM 160,100 1.00,0.00 1.00;");
    EXPECT_EQ(InputHandler::JoystickOwner(), 0);
    Frame(0.02, {Finger(0, X, 400, 100)});
    EXPECT_EQ(TakeLog(), "TU0;JE 160,100;");
    EXPECT_EQ(InputHandler::JoystickOwner(), -1);
}

TEST_F(InputHandlerTest, CanvasUnitsFollowTheUIRootCanvas) {
    // The canvas is 2000 by 1500 on a 1000 by 1000 screen, so the touch at (100, 100) is reported
    // as (200, 150). The drag still gives 0.10, because it uses fractions of the screen.
    ui.canvasSize = [](Vector2& size) {
        size = Vector2(2000, 1500);
        return true;
    };
    Frame(0.02, {Finger(0, B, 100, 100)});
    EXPECT_EQ(TakeLog(), "TD0 200,150;SB 0.10,0.10;");
    EXPECT_FLOAT_EQ(InputHandler::CanvasWidth(), 2000);
    EXPECT_FLOAT_EQ(InputHandler::CanvasHeight(), 1500);
}

TEST_F(InputHandlerTest, EmptyJoystickRectSendsEveryTouchToTheDrag) {
    // The touch is placed on the corner of the empty rectangle, which must not count as inside.
    Frame(0.02, {Finger(0, B, 0, 0)});
    EXPECT_EQ(TakeLog(), "TD0 0,0;SB 0.00,0.00;");
    EXPECT_EQ(InputHandler::JoystickOwner(), -1);
    EXPECT_EQ(InputHandler::SingleTouchOwner(), 0);
}

TEST_F(InputHandlerTest, JoystickCannotBeginInTheFrameItEnded) {
    InputHandler::JoystickRect() = Rect(0, 0, 500, 500);
    Frame(0.02, {Finger(0, B, 100, 100)});
    Frame(0.5, {Finger(0, X, 100, 100), Finger(1, B, 200, 200)});
    // Down runs before Up: finger 1 finds the stick owned; then finger 0's Up ends it.
    EXPECT_EQ(InputHandler::JoystickOwner(), -1);
    Frame(0.02, {Finger(0, B, 100, 100)});
    EXPECT_EQ(InputHandler::JoystickOwner(), 0);
}

TEST_F(InputHandlerTest, JoystickEndedByAnInjectedUpCannotBeginAgainInThatFrame) {
    InputHandler::JoystickRect() = Rect(0, 0, 500, 500);
    Frame(0.02, {Finger(2, B, 100, 100)});
    // Ended by an injected Up, then a new touch in the same frame.
    CoreFoundation::Inputs::InputDataList up{CoreFoundation::Inputs::InputData(2, Vector3(100, 100, 0))};
    InputHandler::OnTouchUp(up);
    CoreFoundation::Inputs::InputDataList down{CoreFoundation::Inputs::InputData(3, Vector3(100, 100, 0))};
    InputHandler::OnTouchDown(down);
    EXPECT_EQ(InputHandler::JoystickOwner(), -1);
}

TEST_F(InputHandlerTest, LostJoystickFingerIsReleasedAfter61IdleFrames) {
    InputHandler::JoystickRect() = Rect(0, 0, 500, 500);
    Frame(0.02, {Finger(0, B, 100, 100)});
    Frame(0.12);
    Frame(0.02, {Finger(0, M, 150, 100)});
    // A cancelled touch raises no end event, so only the idle count can free the stick. This is
    // idle frame 1, the 59 frames below bring it to 60, and the next one releases it. The anchor
    // is still at 100 because a 50-unit move stays within the radius.
    Frame(0.02, {Finger(0, C, 150, 100)});
    TakeLog();
    for (int i = 0; i < 59; ++i) Frame(0.02);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(InputHandler::JoystickOwner(), 0);
    Frame(0.02);  // the 61st frame since the last move
    EXPECT_EQ(TakeLog(), "JE 100,100;");
    EXPECT_EQ(InputHandler::JoystickOwner(), -1);
}

TEST_F(InputHandlerTest, UpOfAnUnownedIdRaisesOnlyScreenTouchUp) {
    // Finger 9 never went down, so it owns neither the joystick nor the drag, and there is nothing
    // to end.
    CoreFoundation::Inputs::InputDataList up{CoreFoundation::Inputs::InputData(9, Vector3(1, 1, 0))};
    InputHandler::OnTouchUp(up);
    EXPECT_EQ(TakeLog(), "TU9;");
}

TEST_F(InputHandlerTest, TouchesOverUIRaiseUIClickOnly) {
    Application::SetPlatform(RuntimePlatform::Android);
    std::vector<int> asked;
    ui.pointerOverUI = [&](int id) {
        asked.push_back(id);
        return id == 5;
    };
    // On a phone the record's id indexes this frame's touches: id 5 with one touch is never UI.
    Frame(0.02, {Finger(5, B, 30, 40)});
    EXPECT_EQ(TakeLog(), "TD5 30,40;SB 0.03,0.04;");
    EXPECT_TRUE(asked.empty());
    Frame(0.5, {Finger(5, X, 30, 40)});
    TakeLog();
    Application::SetPlatform(RuntimePlatform::LinuxPlayer);
    Frame(0.02, {Finger(0, B, 30, 40)});
    EXPECT_EQ(TakeLog(), "TD0 30,40;SB 0.03,0.04;");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], -1);  // the mouse pointer off phones
    ui.pointerOverUI = [](int) { return true; };
    Frame(0.02, {Finger(1, B, 30, 40)});
    EXPECT_EQ(TakeLog(), "TD1 30,40;UI 30,40;");
}

// Adds named layers, two nodes and a scripted raycast, to follow a press on its way to a creature
// pick or a ground click.
class PickTest : public InputHandlerTest {
protected:
    void SetUp() override {
        InputHandlerTest::SetUp();
        TagManager::SetLayerName(8, "Npc");
        TagManager::SetLayerName(9, "Monster");
        TagManager::SetLayerName(10, "Terrain");
        creature = GameObject::Create("creature");
        prop = GameObject::Create("prop");
        // Creatures stand left of x 500 (props right of it); the ground is everywhere.
        pick.raycast = [this](Vector3 p, float length, int mask, app::ScreenRayHit& hit) {
            EXPECT_FLOAT_EQ(length, 200);
            // The mask tells the two queries apart. The pick query hits only where y is below 500;
            // the ground query hits everywhere and maps (x, y) to (x, 0, y), so a press at (100,
            // 100) gives the scene click (100, 0, 100).
            if (mask == InputHandler::PickLayers()) {
                hit.node = p.x < 500 ? creature : prop;
                return p.y < 500;
            }
            if (mask == InputHandler::MoveableMask()) {
                hit.point = Vector3(p.x, 0, p.y);
                return true;
            }
            return false;
        };
        // The prop is deliberately left out: it can be hit by the raycast but is no world object.
        world.isWorldObject = [this](int id) { return id == creature->GetInstanceID(); };
        // The script answers with a table of one element taken from the global consume, so a test
        // switches the answer by setting that global.
        Lua::Execute("function OnPickCreature(id) Note('pick ' .. tostring(id == creatureId)) return {consume} end");
        Lua::Execute("creatureId = " + std::to_string(creature->GetInstanceID()));
    }
    GameObject* creature = nullptr;
    GameObject* prop = nullptr;
};

TEST_F(PickTest, CreaturePickGoesToScriptsAndCanConsumeTheFrame) {
    EXPECT_EQ(InputHandler::PickLayers(), (1 << 8) | (1 << 9));
    EXPECT_EQ(InputHandler::MoveableMask(), 1 << 10);
    // A true answer ends the handling for the whole frame: finger 0 gets no ground click and
    // finger 1 is not even reported as down.
    Lua::Execute("consume = true");
    Frame(0.02, {Finger(0, B, 100, 100), Finger(1, B, 900, 900)});
    EXPECT_EQ(TakeLog(), "TD0 100,100;SB 0.10,0.10;pick true;");  // finger 1: nothing at all
    // With false both presses go on to the ground. Finger 1 logs no pick because y 900 is outside
    // the pick area, and no drag because finger 0 owns it.
    Lua::Execute("consume = false");
    Frame(0.5, {Finger(0, X, 100, 100), Finger(1, X, 900, 900)});
    TakeLog();
    Frame(0.5, {Finger(0, B, 100, 100), Finger(1, B, 900, 900)});
    EXPECT_EQ(TakeLog(), "TD0 100,100;SB 0.10,0.10;pick true;SC 100,0,100;TD1 900,900;SC 900,0,900;");
}

TEST_F(PickTest, HitOnANodeThatIsNoWorldObjectFallsThroughToTheGround) {
    Frame(0.02, {Finger(0, B, 700, 100)});
    EXPECT_EQ(TakeLog(), "TD0 700,100;SB 0.70,0.10;SC 700,0,100;");
    EXPECT_EQ(InputHandler::ScreenToWorldPosition(Vector3(3, 4, 0)), Vector3(3, 0, 4));
    // Without a raycast the conversion gives the zero vector instead of failing.
    pick.raycast = nullptr;
    EXPECT_EQ(InputHandler::ScreenToWorldPosition(Vector3(3, 4, 0)), Vector3());
}

TEST_F(PickTest, PickResultThatIsNotOneBooleanFailsTheFrame) {
    // Returns a bare boolean where a one-element table is expected. The notes written before the
    // pick remain, but no ground click follows the exception.
    Lua::Execute("function OnPickCreature(id) return true end");
    EXPECT_ANY_THROW(Frame(0.02, {Finger(0, B, 100, 100)}));
    EXPECT_EQ(TakeLog(), "TD0 100,100;SB 0.10,0.10;");
}

TEST_F(InputHandlerTest, ScriptInjectedRecordsAndShutdown) {
    Lua::Execute(R"(
        InputHandler.SkillButtonDown:Add(function(k) Note('skill ' .. k.keyCode) end)
        local d = JoystickData.New() d.center = Vector2.New(3, 4)
        InputHandler.DoJoystickTouchMoving(d)
        InputHandler.DoSkillButtonDown(KeyData.New('Q'))
        InputHandler.ProcessSingleTouchEnd(InputData.New(4, Vector3.New(1, 1, 0)))
        assert(InputHandler.IsInitialized())
    )");
    // The Do functions raise their events straight away, and a new JoystickData has zero direction
    // and radius. The drag end for id 4 leaves no note, since that id does not own the drag.
    EXPECT_EQ(TakeLog(), "JM 3,4 0.00,0.00 0.00;skill Q;");
    // Shutdown empties the UI click and joystick events and detaches from the recogniser, but
    // leaves the ScreenTouchDown handlers in place. The next frame is silent because nothing
    // passes the touch on any more.
    InputHandler::Shutdown();
    EXPECT_FALSE(InputHandler::IsInitialized());
    EXPECT_FALSE(InputHandler::UIClick().HasHandlers());
    EXPECT_FALSE(InputHandler::JoystickTouchMoving().HasHandlers());
    EXPECT_TRUE(InputHandler::ScreenTouchDown().HasHandlers());
    EXPECT_FALSE(CoreFoundation::Inputs::InputManager::Down().HasHandlers());
    Frame(0.02, {Finger(0, B, 10, 10)});
    EXPECT_EQ(TakeLog(), "");
    CoreFoundation::Inputs::InputManager::RemoveFrameHook();
    CoreFoundation::Inputs::InputManager::FrameUpdate();  // nothing until the handler starts
    InputHandler::Initialize();
    InputHandler::Initialize();  // once only
    EXPECT_EQ(CoreFoundation::Inputs::InputManager::Down().Count(), 1u);
    // The application's input pass now runs the recogniser.
    Input::InjectFrame(0, {Finger(0, B, 10, 10)});
    clock->Advance(0.02);
    Time::BeginFrame();
    Input::ApplyFrame();
    CoreFoundation::Inputs::InputManager::FrameUpdate();
    Time::EndFrame();
    // The script handlers for the touch down and the drag begin were added before Shutdown and
    // were not added again; they answer once InputHandler is attached.
    EXPECT_EQ(TakeLog(), "TD0 10,10;SB 0.01,0.01;");
    CoreFoundation::Inputs::InputManager::RemoveFrameHook();
}

TEST_F(InputHandlerTest, ScriptsSeeTheRecogniserAndItsLists) {
    Lua::Execute(R"(
        InputManager.ClickInterval = 0.5
        InputManager.Click:Add(function(list) Note('clicks ' .. list.Count .. ' id ' .. list:get_Item(0).Id) end)
    )");
    EXPECT_FLOAT_EQ(CoreFoundation::Inputs::InputManager::ClickInterval(), 0.5f);
    Frame(0.02, {Finger(3, X, 10, 10)});
    Frame(1.0);
    TakeLog();
    // Held for 0.4 s, which is under the 0.5 s interval the script has set, so the release also
    // counts as a click. The script's own Click handler runs after InputHandler has raised
    // ScreenTouchClick.
    Frame(0.02, {Finger(3, B, 10, 10)});
    Frame(0.4, {Finger(3, X, 10, 10)});
    EXPECT_EQ(TakeLog(), "TD3 10,10;SB 0.01,0.01;TU3;SE 0.01,0.01;TC3;clicks 1 id 3;");
}

}  // namespace

namespace {

TEST_F(InputHandlerTest, ScriptPickSelectorDecidesClicks) {
    // Created before the selector is used, because the selector looks it up by name at every press
    // and release.
    GameObject::Create("target");
    Lua::Execute(R"(
        InputManager.SetPickSelector(function(pos)
            Note(string.format('sel %.0f', pos.x))
            if pos.x < 500 then return GameObject.Find('target') end
            return nil
        end)
    )");
    Frame(0.02, {Finger(3, X, 10, 10)});
    Frame(1.0);
    TakeLog();
    // A click needs the press and the release to select the same object. The press at x 10 finds
    // the target and the release at 900 finds nothing, so no TC3 is noted; the second pair, at 10
    // and 20, finds the target twice.
    Frame(0.02, {Finger(3, B, 10, 10)});
    Frame(0.05, {Finger(3, X, 900, 10)});  // released over nothing: no click
    EXPECT_EQ(TakeLog(), "sel 10;TD3 10,10;SB 0.01,0.01;sel 900;TU3;SE 0.90,0.01;");
    Frame(0.5, {Finger(3, B, 10, 10)});
    Frame(0.05, {Finger(3, X, 20, 10)});
    EXPECT_EQ(TakeLog(), "sel 10;TD3 10,10;SB 0.01,0.01;sel 20;TU3;SE 0.02,0.01;TC3;");
}

}  // namespace

namespace {

TEST_F(InputHandlerTest, ScriptsKeepingAnInjectedListHoldACopy) {
    using CoreFoundation::Inputs::InputManager;
    Lua::Execute("InputManager.Down:Add(function(list) kept = list end)");
    {
        // The list lives only in this block, so the script can read it afterwards only if it was
        // given a copy.
        CoreFoundation::Inputs::InputDataList injected{CoreFoundation::Inputs::InputData(4, Vector3(1, 2, 0))};
        InputManager::Down()(injected);
    }
    Lua::Execute("Note(kept.Count .. ' ' .. kept:get_Item(0).Id)");
    // This press runs the script's Down handler again, so kept now refers to the list of this
    // frame and no longer to the injected one.
    Frame(0.02, {Finger(6, B, 10, 10)});
    Lua::Execute("Note(kept:get_Item(0).Id)");  // the recogniser's own list, as it is now
    // The handler sees the raise too: finger 4 takes the drag, so finger 6 finds it owned.
    EXPECT_EQ(TakeLog(), "TD4 1,2;SB 0.00,0.00;1 4;TD6 10,10;6;");
    // Lets go of the recogniser's list, which the script would otherwise still hold when the test
    // ends.
    Lua::Execute("kept = nil");
}

}  // namespace
