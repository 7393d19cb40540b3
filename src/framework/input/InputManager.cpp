/*
 * Turns touches, or the three mouse buttons when there are none, into lists of press, release,
 * click, hold and slide records, and raises an event for each list that is not empty. FrameUpdate
 * runs Update once InstallFrameHook has been called. Update processes all pointers before it
 * raises the first event, so a handler finds the frame's lists complete. What must last between
 * frames sits in a StateInfo per pointer id. Settings, lists, events and that map share one state
 * object, and scripts reach the settings and events through the bindings at the end.
 */
#include "framework/input/InputManager.h"

#include <fmt/format.h>

#include "engine/core/RuntimeState.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "framework/log/Log.h"
#include "framework/values/StaticScriptEvent.h"

namespace vantor::CoreFoundation::Inputs {

using engine::TouchPhase;
using engine::Vector3;

namespace {

struct InputManagerState {
    InputManager::ListEvent Down, Up, Click, MultiClick, DoubleClick, Holding, Sliding;
    float ClickInterval = 0.3f;
    float MultiClickInterval = 0.3f;
    float DoubleClickInterval = 0.35f;
    // The age past which position samples leave holdingQueue: a slide is measured over this
    // stretch of time, not from the press.
    float SlidingMinTime = 0.1f;
    int SlidingMinPixel = 100;
    float HoldingMinTime = 0.1f;
    bool HoldingTosliding = true;
    bool EnableInput = true;
    bool DebugMessage = false;
    engine::Rect ValidRect{0, 0, 1, 1};
    InputDataList downEvents_, upEvents_, clickEvents_, doubleClickEvents_, holdingEvents_, slidingEvents_,
        multiClickEvents_;
    // Keyed by finger id or mouse button, so button 0 and a finger with id 0 share an entry.
    // Entries are added on first use and stay until Clear.
    std::map<int, InputManager::StateInfo> stateInfoMap_;
    bool frameUpdates_ = false;
    InputManager::PickSelector pickSelectorCallback_;
    InputManager::ValidPosition validPositionCallback_;

    // Handlers and callbacks may hold script functions; picked objects are scene objects.
    void Clear() {
        for (InputManager::ListEvent* e : {&Down, &Up, &Click, &MultiClick, &DoubleClick, &Holding, &Sliding})
            e->Clear();
        stateInfoMap_.clear();
        pickSelectorCallback_ = nullptr;
        validPositionCallback_ = nullptr;
    }
};

engine::StateSlot<InputManagerState> inputManagerState;

InputManagerState& InputManagerS() { return inputManagerState.Get("InputManager"); }

float Now() { return engine::Time::realtimeSinceStartup(); }

std::string Text(Vector3 v) { return fmt::format("({:.1f}, {:.1f}, {:.1f})", v.x, v.y, v.z); }

void Raise(const InputManager::ListEvent& e, const InputDataList& list) {
    if (!list.empty() && e.HasHandlers()) e.Invoke(list);
}

void LogRecords(const char* prefix, const InputDataList& list) {
    for (const InputData& d : list) Log::Warning(fmt::format("{}{} Pos={}", prefix, d.Id, Text(d.Current)));
}

}  // namespace

VANTOR_STATE(kInputManagerState, "InputManager", inputManagerState);

InputManager::ListEvent& InputManager::Down() { return InputManagerS().Down; }
InputManager::ListEvent& InputManager::Up() { return InputManagerS().Up; }
InputManager::ListEvent& InputManager::Click() { return InputManagerS().Click; }
InputManager::ListEvent& InputManager::MultiClick() { return InputManagerS().MultiClick; }
InputManager::ListEvent& InputManager::DoubleClick() { return InputManagerS().DoubleClick; }
InputManager::ListEvent& InputManager::Holding() { return InputManagerS().Holding; }
InputManager::ListEvent& InputManager::Sliding() { return InputManagerS().Sliding; }
float& InputManager::ClickInterval() { return InputManagerS().ClickInterval; }
float& InputManager::MultiClickInterval() { return InputManagerS().MultiClickInterval; }
float& InputManager::DoubleClickInterval() { return InputManagerS().DoubleClickInterval; }
float& InputManager::SlidingMinTime() { return InputManagerS().SlidingMinTime; }
int& InputManager::SlidingMinPixel() { return InputManagerS().SlidingMinPixel; }
float& InputManager::HoldingMinTime() { return InputManagerS().HoldingMinTime; }
bool& InputManager::HoldingTosliding() { return InputManagerS().HoldingTosliding; }
bool& InputManager::EnableInput() { return InputManagerS().EnableInput; }
bool& InputManager::DebugMessage() { return InputManagerS().DebugMessage; }
engine::Rect& InputManager::ValidRect() { return InputManagerS().ValidRect; }
const InputDataList& InputManager::DownEvents() { return InputManagerS().downEvents_; }
const InputDataList& InputManager::UpEvents() { return InputManagerS().upEvents_; }
const InputDataList& InputManager::ClickEvents() { return InputManagerS().clickEvents_; }
const InputDataList& InputManager::MultiClickEvents() { return InputManagerS().multiClickEvents_; }
const InputDataList& InputManager::DoubleClickEvents() { return InputManagerS().doubleClickEvents_; }
const InputDataList& InputManager::HoldingEvents() { return InputManagerS().holdingEvents_; }
const InputDataList& InputManager::SlidingEvents() { return InputManagerS().slidingEvents_; }
void InputManager::InstallFrameHook() { InputManagerS().frameUpdates_ = true; }
void InputManager::RemoveFrameHook() { InputManagerS().frameUpdates_ = false; }
void InputManager::FrameUpdate() {
    if (InputManagerS().frameUpdates_) Update();
}

// ---- records

InputData::InputData(int id, Vector3 pos) : InputData(id, pos, Vector3(), false) {}
InputData::InputData(int id, Vector3 pos, Vector3 start) : InputData(id, pos, start, false) {}
InputData::InputData(int id, Vector3 pos, Vector3 start, bool stay)
    : Id(id), Start(start), Current(pos), Frame(engine::Time::renderedFrameCount()), Stay(stay), Time(Now()) {}

// The record is copied, so a script's changes to it do not reach the recogniser's list.
engine::Variant ToScriptValue(const InputData& d) {
    return engine::VariantTraits<std::shared_ptr<InputData>>::To(std::make_shared<InputData>(d));
}

// The own-list branch uses the aliasing constructor of shared_ptr with an empty owner: the pointer
// is set but owns nothing, so dropping the last script reference does not delete the list.
engine::Variant ToScriptValue(const InputDataList& list) {
    // The recogniser's lists live as long as the process and go over as themselves; any other list
    // (one made for an injected touch) goes as a copy, since a script may keep what it is given.
    std::shared_ptr<InputDataList> p =
        InputManager::IsOwnList(&list)
            ? std::shared_ptr<InputDataList>(std::shared_ptr<void>(), const_cast<InputDataList*>(&list))
            : std::make_shared<InputDataList>(list);
    return engine::VariantTraits<std::shared_ptr<InputDataList>>::To(p);
}

VANTOR_DEFINE_SYSTEM_TYPE(InputData, "InputData", void)
void InputData::Bind(engine::ClassBuilder<InputData>& b) {
    using engine::PropNone;
    b.Field("Id", &InputData::Id, PropNone)
        .Field("Start", &InputData::Start, PropNone)
        .Field("Current", &InputData::Current, PropNone)
        .Field("Frame", &InputData::Frame, PropNone)
        .Field("Stay", &InputData::Stay, PropNone)
        .Field("Time", &InputData::Time, PropNone)
        .StaticMethod("New", [](int id, Vector3 pos) { return std::make_shared<InputData>(id, pos); })
        .StaticMethod("New",
                      [](int id, Vector3 pos, Vector3 start) { return std::make_shared<InputData>(id, pos, start); })
        .StaticMethod("New", [](int id, Vector3 pos, Vector3 start, bool stay) {
            return std::make_shared<InputData>(id, pos, start, stay);
        });
}

VANTOR_DEFINE_SYSTEM_TYPE(InputDataList, "List_CoreFoundation_Inputs_InputData", void)
void InputDataList::Bind(engine::ClassBuilder<InputDataList>& b) {
    b.Property("Count", [](InputDataList& l) { return int(l.size()); })
        .Method("get_Item",
                [](InputDataList& l, int i) {
                    // Valid indexes run from 0 to Count - 1. The result is a copy, so writing to
                    // its fields leaves the list as it was.
                    if (i < 0 || size_t(i) >= l.size()) throw ArgumentError("index out of range: " + std::to_string(i));
                    return std::make_shared<InputData>(l[size_t(i)]);
                })
        .Method("Add",
                [](InputDataList& l, std::shared_ptr<InputData> d) {
                    if (d) l.push_back(*d);
                })
        .Method("Clear", [](InputDataList& l) { l.clear(); });
    b.StaticMethod("New", [] { return std::make_shared<InputDataList>(); });
}

// ---- recogniser

void InputManager::Update() {
    // While input is disabled the lists keep the records of the last update and no event is
    // raised.
    if (!InputManagerS().EnableInput) return;
    InputManagerS().downEvents_.clear();
    InputManagerS().upEvents_.clear();
    InputManagerS().clickEvents_.clear();
    InputManagerS().doubleClickEvents_.clear();
    InputManagerS().holdingEvents_.clear();
    InputManagerS().slidingEvents_.clear();
    // The multi-click list carries over: ProcessMultiClick ages it.

    int touches = engine::Input::touchCount();
    // A single touch shuts out the mouse for the whole frame, so a press that is reported both
    // ways is processed once.
    if (touches > 0) {
        for (int i = 0; i < touches; ++i) {
            const engine::Touch& t = engine::Input::GetTouch(i);
            ProcessInputTouch(t.fingerId, t.phase, Vector3(t.position.x, t.position.y, 0));
        }
    } else {
        Vector3 mouse = engine::Input::mousePosition();
        mouse.z = 0;
        for (int button = 0; button < 3; ++button) {
            // A button that is up and not just released makes nothing: the usual idle frame.
            const TouchPhase phase = GetMouseTouchState(button);
            if (phase != TouchPhase::Canceled) ProcessInputTouch(button, phase, mouse);
        }
    }
    ProcessMultiClick();

    Raise(InputManagerS().Down, InputManagerS().downEvents_);
    Raise(InputManagerS().Up, InputManagerS().upEvents_);
    Raise(InputManagerS().Click, InputManagerS().clickEvents_);
    Raise(InputManagerS().MultiClick, InputManagerS().multiClickEvents_);
    Raise(InputManagerS().DoubleClick, InputManagerS().doubleClickEvents_);
    Raise(InputManagerS().Holding, InputManagerS().holdingEvents_);
    Raise(InputManagerS().Sliding, InputManagerS().slidingEvents_);

    if (InputManagerS().DebugMessage) {
        LogRecords("Down: Id=", InputManagerS().downEvents_);
        // Release lines bypass the log level on purpose.
        for (const InputData& d : InputManagerS().upEvents_)
            engine::Console::Warning(fmt::format("Up: Id={} Pos={}", d.Id, Text(d.Current)));
        LogRecords("Click: Id=", InputManagerS().clickEvents_);
        LogRecords("MultiClick: Id=", InputManagerS().multiClickEvents_);
        LogRecords("DClick: Id=", InputManagerS().doubleClickEvents_);
        LogRecords("Holding: Id=", InputManagerS().holdingEvents_);
        for (const InputData& d : InputManagerS().slidingEvents_)
            Log::Warning(fmt::format("Sliding: Id={} Begin={} End={}", d.Id, Text(d.Start), Text(d.Current)));
    }
}

// Release is tested before press, so a button that went down and up within one frame gives Ended.
// Press is tested before held, so the first frame of a press gives Began rather than Moved.
TouchPhase InputManager::GetMouseTouchState(int buttonId) {
    if (engine::Input::GetMouseButtonUp(buttonId)) return TouchPhase::Ended;
    if (engine::Input::GetMouseButtonDown(buttonId)) return TouchPhase::Began;
    if (engine::Input::GetMouseButton(buttonId)) return TouchPhase::Moved;
    return TouchPhase::Canceled;
}

// Advances one pointer by one phase. Release is handled before the ValidRect check so that a press
// can end outside the area; presses and moves out there are ignored and leave the stored state
// alone.
void InputManager::ProcessInputTouch(int id, TouchPhase phase, Vector3 pos) {
    if (phase == TouchPhase::Ended) {
        StateInfo& state = GetStateInfo(id);
        // Up and Down records are made without a start position; clicks, holds and slides carry
        // the position of the press in Start.
        InputManagerS().upEvents_.push_back(InputData(id, pos));
        // A click needs the selector to give the same object at release as at the press. A double
        // click takes the place of the click, so one release never adds both records.
        if (PickObject(state, pos)) {
            if (state.pickObject == state.lastPickObject && IsTouchDoubleClick(state)) {
                state.clickTime = Now();
                InputManagerS().doubleClickEvents_.push_back(InputData(id, pos, state.downPos, false));
            } else if (IsTouchClick(state)) {
                state.clickTime = Now();
                InputManagerS().clickEvents_.push_back(InputData(id, pos, state.downPos, false));
            }
        }
        // Cleared only after the click tests, because IsTouchClick refuses a press that has turned
        // into a slide.
        state.holdingState = false;
        state.slidingState = false;
        return;
    }
    if (phase == TouchPhase::Canceled) return;
    if (!ValidScreenPos(pos)) return;

    if (phase == TouchPhase::Moved || phase == TouchPhase::Stationary) {
        StateInfo& state = GetStateInfo(id);
        float now = Now();
        auto& q = state.holdingQueue;
        // Samples older than SlidingMinTime are dropped from the front. With 0.1 and samples at
        // 1.00 and 1.05, a new one at 1.12 drops the first (age 0.12) and keeps the second (age
        // 0.07).
        q.emplace_back(now, pos);
        auto keep = std::find_if(q.begin(), q.end(),
                                 [&](const HoldInfo& h) { return !(now - h.time > InputManagerS().SlidingMinTime); });
        q.erase(q.begin(), keep);
        // A running slide or hold is reported with Stay true before the selector is asked, so it
        // goes on when the pointer leaves the object it was pressed on. Starting one, below, needs
        // the pointer to be on that object.
        if (state.slidingState) InputManagerS().slidingEvents_.push_back(InputData(id, pos, state.downPos, true));
        else if (state.holdingState) InputManagerS().holdingEvents_.push_back(InputData(id, pos, state.downPos, true));
        if (!PickObject(state, pos)) return;
        // Sliding is tested first, so a pointer that qualifies for both starts a slide. A hold can
        // still turn into a slide: that frame adds a holding record with Stay true and a first
        // sliding record, and later frames add only sliding ones.
        if (IsTouchSliding(state, pos)) {
            state.slidingState = true;
            InputManagerS().slidingEvents_.push_back(InputData(id, pos, state.downPos, false));
        } else if (IsTouchHolding(state)) {
            state.holdingState = true;
            InputManagerS().holdingEvents_.push_back(InputData(id, pos, state.downPos, false));
        }
        return;
    }

    // Began
    StateInfo& state = GetStateInfo(id);
    // Samples left from an earlier press would make the new one look like a jump, so the queue
    // starts empty.
    state.holdingQueue.clear();
    state.lastDownPos = state.downPos;
    state.downTime = Now();
    state.downPos = pos;
    // Has to be saved before the selector overwrites pickObject: the double-click test compares
    // the objects of the last two presses.
    state.lastPickObject = state.pickObject;
    state.pickObject = InputManagerS().pickSelectorCallback_ ? InputManagerS().pickSelectorCallback_(pos) : nullptr;
    InputManagerS().downEvents_.push_back(InputData(id, pos));
}

// Keeps the latest click of each id until it is older than MultiClickInterval, so clicks of
// several pointers close together appear in one list. With 0.3, a click at 5.0 is still listed at
// 5.2 and gone at 5.4. Update raises MultiClick in each frame that finds the list filled, not just
// in the frame of the click.
void InputManager::ProcessMultiClick() {
    float now = Now();
    std::erase_if(InputManagerS().multiClickEvents_,
                  [now](const InputData& d) { return now - d.Time > InputManagerS().MultiClickInterval; });
    for (const InputData& click : InputManagerS().clickEvents_) {
        auto it = std::find_if(InputManagerS().multiClickEvents_.begin(), InputManagerS().multiClickEvents_.end(),
                               [&](const InputData& d) { return d.Id == click.Id; });
        if (it != InputManagerS().multiClickEvents_.end()) *it = click;
        else InputManagerS().multiClickEvents_.push_back(click);
    }
}

// A new entry takes the current time as downTime, so a pointer first seen in mid-press counts its
// hold from this moment. References into a std::map stay valid when other ids are added.
InputManager::StateInfo& InputManager::GetStateInfo(int id) {
    auto it = InputManagerS().stateInfoMap_.find(id);
    if (it != InputManagerS().stateInfoMap_.end()) return it->second;
    StateInfo s;
    s.downTime = s.clickTime = Now();
    return InputManagerS().stateInfoMap_.emplace(id, std::move(s)).first->second;
}

// Without a selector every position matches. With one, each call runs it again, so it is asked on
// moves and releases as well as on the press.
bool InputManager::PickObject(const StateInfo& state, Vector3 pos) {
    if (!InputManagerS().pickSelectorCallback_) return true;
    engine::Ref<engine::GameObject> picked = InputManagerS().pickSelectorCallback_(pos);
    return picked == state.pickObject;
}

// The limit is inclusive and holdingState is not looked at: with the defaults, a press of 0.2 can
// give holding records and still end as a click.
bool InputManager::IsTouchClick(const StateInfo& s) {
    return !s.slidingState && Now() - s.downTime <= InputManagerS().ClickInterval;
}

// Both limits are measured up to the release. With the defaults and clickTime 10.0, a press at
// 10.1 released at 10.3 lasts 0.2 and ends 0.3 after clickTime, so it passes.
bool InputManager::IsTouchDoubleClick(const StateInfo& s) {
    return IsTouchClick(s) && Now() - s.clickTime <= InputManagerS().DoubleClickInterval;
}

// Measures from the oldest sample still in the queue, so a slow drag does not count however far it
// has come from the press. Squared lengths are compared, which saves the root: with a minimum of
// 100, a move of (60, 80) gives 10000 and just qualifies.
bool InputManager::IsTouchSliding(const StateInfo& s, Vector3 pos) {
    if (s.slidingState || s.holdingQueue.empty()) return false;
    int minSq = InputManagerS().SlidingMinPixel * InputManagerS().SlidingMinPixel;
    return (pos - s.holdingQueue.front().pos).sqrMagnitude() >= float(minSq);
}

// Movement is not looked at: a pointer that drifts too slowly to slide also counts as holding once
// HoldingMinTime has passed.
bool InputManager::IsTouchHolding(const StateInfo& s) {
    if (s.holdingState || s.slidingState) return false;
    return Now() - s.downTime >= InputManagerS().HoldingMinTime;
}

// Turns the position into fractions of the screen; the upper edges of ValidRect are exclusive.
// With a width of 1920 and the default rectangle, x 960 gives 0.5 and passes, while x 1920 gives 1
// and fails. A screen size of 0 gives 0 instead of a division by zero.
bool InputManager::ValidScreenPos(Vector3 pos) {
    float w = float(engine::Screen::width()), h = float(engine::Screen::height());
    float u = w > 0 ? std::clamp(pos.x / w, 0.0f, 1.0f) : 0.0f;
    float v = h > 0 ? std::clamp(pos.y / h, 0.0f, 1.0f) : 0.0f;
    const engine::Rect& r = InputManagerS().ValidRect;
    return r.x <= u && u < r.x + r.width && r.y <= v && v < r.y + r.height;
}

void InputManager::SetPickSelector(PickSelector pickSelector) {
    InputManagerS().pickSelectorCallback_ = std::move(pickSelector);
}
void InputManager::SetValidPosition(ValidPosition validPosition) {
    InputManagerS().validPositionCallback_ = std::move(validPosition);
}

// Compares addresses, not contents: ToScriptValue lends out these lists without a copy and must
// copy an equal list that lives elsewhere.
bool InputManager::IsOwnList(const InputDataList* l) {
    return l == &InputManagerS().downEvents_ || l == &InputManagerS().upEvents_ || l == &InputManagerS().clickEvents_ ||
           l == &InputManagerS().doubleClickEvents_ || l == &InputManagerS().holdingEvents_ ||
           l == &InputManagerS().slidingEvents_ || l == &InputManagerS().multiClickEvents_;
}

VANTOR_DEFINE_STATIC_LIBRARY(InputManager, "InputManager")
void InputManager::Bind(engine::ClassBuilder<void>& b) {
    // Each property keeps the accessor function and calls it on every read and write, so no
    // reference into the state object is stored.
    auto prop = [&b]<class V>(const char* name, V& (*var)()) {
        b.StaticProperty<V>(name, std::function<V()>([var] { return var(); }),
                            std::function<void(V)>([var](V v) { var() = v; }));
    };
    prop("ClickInterval", &InputManager::ClickInterval);
    prop("MultiClickInterval", &InputManager::MultiClickInterval);
    prop("DoubleClickInterval", &InputManager::DoubleClickInterval);
    prop("SlidingMinTime", &InputManager::SlidingMinTime);
    prop("SlidingMinPixel", &InputManager::SlidingMinPixel);
    prop("HoldingMinTime", &InputManager::HoldingMinTime);
    prop("HoldingTosliding", &InputManager::HoldingTosliding);
    prop("EnableInput", &InputManager::EnableInput);
    prop("DebugMessage", &InputManager::DebugMessage);
    prop("ValidRect", &InputManager::ValidRect);
    b.StaticMethod("SetPickSelector", [](std::function<engine::GameObject*(Vector3)> f) {
         SetPickSelector(std::move(f));
     }).StaticMethod("SetValidPosition", [](std::function<bool(engine::Object*)> f) {
        SetValidPosition(std::move(f));
    });
    auto& events = b.info().events;
    events.push_back(StaticScriptEvent("Down", &InputManager::Down));
    events.push_back(StaticScriptEvent("Up", &InputManager::Up));
    events.push_back(StaticScriptEvent("Click", &InputManager::Click));
    events.push_back(StaticScriptEvent("MultiClick", &InputManager::MultiClick));
    events.push_back(StaticScriptEvent("DoubleClick", &InputManager::DoubleClick));
    events.push_back(StaticScriptEvent("Holding", &InputManager::Holding));
    events.push_back(StaticScriptEvent("Sliding", &InputManager::Sliding));
}

}  // namespace vantor::CoreFoundation::Inputs
