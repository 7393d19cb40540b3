/*
 * Turns the recogniser's pointer batches into UI, scene, joystick and single-touch events for
 * native code and scripts. Initialize hooks the OnTouch handlers to InputManager; a press is then
 * offered to the UI, the joystick, and finally the single touch and the world picks. Joystick and
 * single touch each belong to one pointer from begin to end, and frame stamps limit them to one
 * move per frame. The shared data sits in one InputHandlerState, reached through HandlerS().
 * ExInputUpdate has to be called every frame, as it ends a joystick whose pointer has gone quiet.
 */
#include "app/input/InputHandler.h"

#include "app/host/Lua.h"
#include "engine/core/RuntimeState.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/scene/TagManager.h"
#include "framework/input/InputManager.h"
#include "framework/values/StaticScriptEvent.h"

namespace vantor::app {

using CoreFoundation::StaticScriptEvent;
using CoreFoundation::Inputs::InputManager;
using engine::Vector2;
using engine::Vector3;

namespace {

// Everything the static InputHandler methods share: the events, the joystick geometry, and the
// owner and frame stamps of the two gestures.
struct InputHandlerState {
    CoreFoundation::Event<Vector2> UIClick;
    CoreFoundation::Event<Vector3> SceneClick;
    InputHandler::TouchEvent ScreenTouchDown, ScreenTouchUp, ScreenTouchClick;
    InputHandler::JoystickEvent JoystickTouchBegin, JoystickTouchMoving, JoystickTouchEnd;
    InputHandler::SingleTouchEvent SingleTouchBegin, SingleTouchMoving, SingleTouchEnd;
    CoreFoundation::Event<const KeyData&> SkillButtonDown;
    CoreFoundation::Event<> ExUpdateAction;
    // In canvas units, like JoystickRect: the distance from the centre at which the stick counts
    // as fully pushed.
    float JoystickRadius = 240;
    engine::Rect JoystickRect;
    float JoystickRectWidth = 960, JoystickRectHeight = 810;
    float CanvasWidth = 0, CanvasHeight = 0;
    bool initialized_ = false;
    // An id of -1 means no pointer owns the joystick. The two FID fields hold the frame of the
    // last release and of the last begin or move; the single-touch fields below follow the same
    // pattern.
    int joystickId_ = -1, joystickUpFID_ = -1, joystickMoveFID_ = -1;
    JoystickData joystickData_;
    int singleTouchId_ = -1, singleTouchUpFID_ = -1, singleTouchMoveFID_ = -1;
    SingleTouchData singleTouchData_;
    // Canvas units per screen pixel. They stay 1 until the first press computes them, so earlier
    // conversions return pixels unchanged.
    float factorX_ = 1, factorY_ = 1;

    // Unhooks from the recogniser (still alive) and lets go of the handlers (script functions).
    void Clear();
};

engine::StateSlot<InputHandlerState> inputHandlerState;

InputHandlerState& HandlerS() { return inputHandlerState.Get("InputHandler"); }

constexpr float kRayLength = 200;
// Counted from the last begin or move: a joystick last moved in frame 100 is ended in frame 161 if
// nothing else arrives.
constexpr int kJoystickIdleFrames = 61;

int FrameNumber() { return engine::Time::frameCount(); }

// Layers 8 and 10 give 256 + 1024 = 1280. A name that resolves outside 0 to 31 is skipped, as
// shifting by it would be undefined; if none resolve, the mask is 0.
int MaskOf(std::initializer_list<const char*> layers) {
    int mask = 0;
    for (const char* name : layers) {
        int layer = engine::TagManager::NameToLayer(name);
        if (layer >= 0 && layer < 32) mask |= int(1u << unsigned(layer));
    }
    return mask;
}

// Screen position as a fraction of the screen size, so 960 on a 1920 wide screen gives 0.5. A
// zero-sized screen gives 0 instead of dividing by it. Positions off the screen aren't clamped.
Vector2 ScreenFraction(Vector3 pos) {
    float w = float(engine::Screen::width()), h = float(engine::Screen::height());
    return Vector2(w > 0 ? pos.x / w : 0, h > 0 ? pos.y / h : 0);
}

// The installed services (the game application refuses to start without them).
const GameAppServices& HandlerServices() { return GameAppServices::Current(); }

// `hit` is for use only when this returns true. The reach is fixed at kRayLength for creature
// picks and ground picks alike.
bool Raycast(Vector3 screenPos, int mask, ScreenRayHit& hit) {
    return HandlerServices().pick->ScreenRaycast(screenPos, kRayLength, mask, hit);
}

// Scripts receive a copy on the heap, not the handler's live record. A script may keep or change
// it without disturbing the gesture in progress.
template <class T>
engine::Variant Shared(const T& v) {
    return engine::VariantTraits<std::shared_ptr<T>>::To(std::make_shared<T>(v));
}

}  // namespace

VANTOR_STATE(kInputHandlerState, "InputHandler", inputHandlerState);

// Shutdown goes first and clears the UI, scene and joystick events; the lines after it clear the
// rest. A new event has to be added to one of the two places, or its script functions would
// outlive the interpreter state they came from.
void InputHandlerState::Clear() {
    InputHandler::Shutdown();
    for (InputHandler::TouchEvent* e : {&ScreenTouchDown, &ScreenTouchUp, &ScreenTouchClick}) e->Clear();
    SingleTouchBegin.Clear();
    SingleTouchMoving.Clear();
    SingleTouchEnd.Clear();
    SkillButtonDown.Clear();
    ExUpdateAction.Clear();
}

// These accessors return the event itself, so callers add and remove handlers on the current
// runtime's state.
CoreFoundation::Event<Vector2>& InputHandler::UIClick() { return HandlerS().UIClick; }
CoreFoundation::Event<Vector3>& InputHandler::SceneClick() { return HandlerS().SceneClick; }
InputHandler::TouchEvent& InputHandler::ScreenTouchDown() { return HandlerS().ScreenTouchDown; }
InputHandler::TouchEvent& InputHandler::ScreenTouchUp() { return HandlerS().ScreenTouchUp; }
InputHandler::TouchEvent& InputHandler::ScreenTouchClick() { return HandlerS().ScreenTouchClick; }
InputHandler::JoystickEvent& InputHandler::JoystickTouchBegin() { return HandlerS().JoystickTouchBegin; }
InputHandler::JoystickEvent& InputHandler::JoystickTouchMoving() { return HandlerS().JoystickTouchMoving; }
InputHandler::JoystickEvent& InputHandler::JoystickTouchEnd() { return HandlerS().JoystickTouchEnd; }
InputHandler::SingleTouchEvent& InputHandler::SingleTouchBegin() { return HandlerS().SingleTouchBegin; }
InputHandler::SingleTouchEvent& InputHandler::SingleTouchMoving() { return HandlerS().SingleTouchMoving; }
InputHandler::SingleTouchEvent& InputHandler::SingleTouchEnd() { return HandlerS().SingleTouchEnd; }
CoreFoundation::Event<const KeyData&>& InputHandler::SkillButtonDown() { return HandlerS().SkillButtonDown; }
CoreFoundation::Event<>& InputHandler::ExUpdateAction() { return HandlerS().ExUpdateAction; }
// The geometry accessors return writable references; the script properties in Bind set values
// through them.
float& InputHandler::JoystickRadius() { return HandlerS().JoystickRadius; }
engine::Rect& InputHandler::JoystickRect() { return HandlerS().JoystickRect; }
float& InputHandler::JoystickRectWidth() { return HandlerS().JoystickRectWidth; }
float& InputHandler::JoystickRectHeight() { return HandlerS().JoystickRectHeight; }
float& InputHandler::CanvasWidth() { return HandlerS().CanvasWidth; }
float& InputHandler::CanvasHeight() { return HandlerS().CanvasHeight; }
bool InputHandler::HasState() { return inputHandlerState.Held(); }
bool InputHandler::IsInitialized() { return HandlerS().initialized_; }
const JoystickData& InputHandler::CurrentJoystick() { return HandlerS().joystickData_; }
const SingleTouchData& InputHandler::CurrentSingleTouch() { return HandlerS().singleTouchData_; }
int InputHandler::JoystickOwner() { return HandlerS().joystickId_; }
int InputHandler::SingleTouchOwner() { return HandlerS().singleTouchId_; }

engine::Variant ToScriptValue(const JoystickData& d) { return Shared(d); }
engine::Variant ToScriptValue(const SingleTouchData& d) { return Shared(d); }
engine::Variant ToScriptValue(const KeyData& d) { return Shared(d); }

// The mask is rebuilt from layer names on each call, so nothing is cached between calls.
int InputHandler::PickLayers() { return MaskOf({"Npc", "Monster", "Player", "Item"}); }
int InputHandler::MoveableMask() { return MaskOf({"Terrain", "Building"}); }

// A second call returns early, which keeps the handlers from being added twice and each touch from
// being processed twice.
void InputHandler::Initialize() {
    if (HandlerS().initialized_) return;
    InputManager::InstallFrameHook();
    InputManager::Down().Add(&InputHandler::OnTouchDown);
    InputManager::DoubleClick().Add(&InputHandler::OnTouchDoubleClick);
    InputManager::Up().Add(&InputHandler::OnTouchUp);
    InputManager::Click().Add(&InputHandler::OnTouchClick);
    InputManager::Holding().Add(&InputHandler::OnTouchHolding);
    InputManager::Sliding().Add(&InputHandler::OnTouchSliding);
    HandlerS().initialized_ = true;
}

// Removes the six handlers that Initialize added; the two lists must match. Handlers of the
// screen-touch, single-touch, skill-button and ExUpdateAction events stay subscribed, so they
// survive a Shutdown followed by Initialize, while UI, scene and joystick subscribers have to add
// themselves again.
void InputHandler::Shutdown() {
    InputManager::Down().Remove(&InputHandler::OnTouchDown);
    InputManager::DoubleClick().Remove(&InputHandler::OnTouchDoubleClick);
    InputManager::Up().Remove(&InputHandler::OnTouchUp);
    InputManager::Click().Remove(&InputHandler::OnTouchClick);
    InputManager::Holding().Remove(&InputHandler::OnTouchHolding);
    InputManager::Sliding().Remove(&InputHandler::OnTouchSliding);
    HandlerS().initialized_ = false;
    HandlerS().UIClick.Clear();
    HandlerS().SceneClick.Clear();
    HandlerS().JoystickTouchBegin.Clear();
    HandlerS().JoystickTouchEnd.Clear();
    HandlerS().JoystickTouchMoving.Clear();
}

// Flips InputManager's own switch; the handlers stay hooked and no gesture is ended here.
void InputHandler::Enable(bool enable) { InputManager::EnableInput() = enable; }

// With a 1920 pixel screen and a 1280 unit canvas the factor is 2/3, so x = 960 becomes 640. The
// factors date from the last InitJoystickParams, and z is dropped.
Vector2 InputHandler::ConvertUICoord(Vector3 pos) {
    return Vector2(pos.x * HandlerS().factorX_, pos.y * HandlerS().factorY_);
}

void InputHandler::InitJoystickParams() {
    // Starts out as the screen size, so if the UI service leaves it unchanged both factors come
    // out as 1.
    Vector2 size{float(engine::Screen::width()), float(engine::Screen::height())};
    HandlerServices().ui->RootCanvasSize(size);
    HandlerS().CanvasWidth = size.x;
    HandlerS().CanvasHeight = size.y;
    float w = float(engine::Screen::width()), h = float(engine::Screen::height());
    // Falls back to a factor of 1 when the screen reports no size, avoiding a division by zero.
    HandlerS().factorX_ = w > 0 ? HandlerS().CanvasWidth / w : 1;
    HandlerS().factorY_ = h > 0 ? HandlerS().CanvasHeight / h : 1;
}

// Off mobile, the pointer id is ignored and -1 is asked about. On mobile, the id serves as an
// index into the current touches and is translated to the finger id; an index out of range counts
// as not over the UI.
bool InputHandler::IsTouchUIObject(int pointerId) {
    IUIService* ui = HandlerServices().ui;
    if (!engine::Application::isMobilePlatform()) return ui->IsPointerOverUI(-1);
    if (pointerId < 0 || pointerId >= engine::Input::touchCount()) return false;
    return ui->IsPointerOverUI(engine::Input::GetTouch(pointerId).fingerId);
}

void InputHandler::OnTouchDown(const InputDataList& list) {
    if (list.empty()) return;
    // Has to precede the loop, because ConvertUICoord and the joystick test rely on fresh factors.
    // Doing it on each press also picks up a changed screen or canvas size.
    InitJoystickParams();
    for (const InputData& d : list) {
        if (HandlerS().ScreenTouchDown.HasHandlers()) HandlerS().ScreenTouchDown(d.Id, ConvertUICoord(d.Current));
        // A press on the UI stops here and reaches neither gesture nor the world. UIClick is given
        // raw screen pixels, whereas ScreenTouchDown above gets canvas units.
        if (IsTouchUIObject(d.Id)) {
            if (HandlerS().UIClick.HasHandlers()) HandlerS().UIClick(Vector2(d.Current.x, d.Current.y));
            continue;
        }
        // A pointer taken by the joystick can't also start a single touch or pick anything.
        if (ProcessJoystickTouchBegin(d)) continue;
        // The result is ignored on purpose of flow: whether or not the single touch takes this
        // pointer, the picks below still run.
        ProcessSingleTouchBegin(d);
        ScreenRayHit hit;
        // The node is tested before its id is read, and only nodes the world service knows are
        // offered to scripts.
        if (Raycast(d.Current, PickLayers(), hit) && hit.node &&
            HandlerServices().world->IsWorldObject(hit.node->GetInstanceID())) {
            // When the script answers true, the whole batch ends, not just this pointer. On false
            // the press carries on to the ground test.
            if (Lua::Call<bool>("OnPickCreature", {engine::Variant(int64_t(hit.node->GetInstanceID()))})) return;
        }
        ScreenRayHit ground;
        if (Raycast(d.Current, MoveableMask(), ground) && HandlerS().SceneClick.HasHandlers())
            HandlerS().SceneClick(ground.point);
    }
}

// Refuses while another pointer owns the joystick, and also in the frame it was released, so an
// end and a new begin never share a frame.
bool InputHandler::ProcessJoystickTouchBegin(const InputData& d) {
    if (HandlerS().joystickId_ != -1 || HandlerS().joystickUpFID_ == FrameNumber()) return false;
    Vector2 p = ConvertUICoord(d.Current);
    const engine::Rect& r = HandlerS().JoystickRect;
    // The left and bottom edges of the range are included and the far edges are not: with x = 0
    // and width = 960, 0 is inside and 960 is outside.
    if (!(r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height)) return false;
    HandlerS().joystickId_ = d.Id;
    // Starts the idle count used by ExInputUpdate and makes moves reported in this same frame get
    // ignored.
    HandlerS().joystickMoveFID_ = FrameNumber();
    // The stick is centred where the finger lands, not at a fixed spot, so it begins with no
    // deflection.
    HandlerS().joystickData_.center = p;
    HandlerS().joystickData_.radius = 0;
    if (HandlerS().JoystickTouchBegin.HasHandlers()) HandlerS().JoystickTouchBegin(HandlerS().joystickData_);
    return true;
}

bool InputHandler::ProcessSingleTouchBegin(const InputData& d) {
    if (HandlerS().singleTouchId_ != -1 || HandlerS().singleTouchUpFID_ == FrameNumber()) return false;
    // Single touches are measured in screen fractions, not canvas units, so they don't depend on
    // the factors. Start and end begin equal with no delta.
    HandlerS().singleTouchData_.start = ScreenFraction(d.Current);
    HandlerS().singleTouchData_.end = HandlerS().singleTouchData_.start;
    HandlerS().singleTouchData_.delta = Vector2();
    // Set before the event is raised, so handlers asking for SingleTouchOwner see the new pointer.
    HandlerS().singleTouchId_ = d.Id;
    if (HandlerS().SingleTouchBegin.HasHandlers()) HandlerS().SingleTouchBegin(HandlerS().singleTouchData_);
    return true;
}

// Runs in three passes: subscribers hear about all released pointers before either gesture ends.
// The end methods ignore pointers they don't own.
void InputHandler::OnTouchUp(const InputDataList& list) {
    if (HandlerS().ScreenTouchUp.HasHandlers())
        for (const InputData& d : list) HandlerS().ScreenTouchUp(d.Id, ConvertUICoord(d.Current));
    for (const InputData& d : list) ProcessJoystickTouchEnd(d);
    for (const InputData& d : list) ProcessSingleTouchEnd(d);
}

void InputHandler::OnTouchClick(const InputDataList& list) {
    if (!HandlerS().ScreenTouchClick.HasHandlers()) return;
    for (const InputData& d : list) HandlerS().ScreenTouchClick(d.Id, ConvertUICoord(d.Current));
}

void InputHandler::OnTouchHolding(const InputDataList& list) {
    for (const InputData& d : list) ProcessJoystickTouchMoving(d);
    for (const InputData& d : list) ProcessSingleTouchMoving(d);
}

// Sliding and holding share one path. If both report a pointer in the same frame, the move stamps
// let only the first one through.
void InputHandler::OnTouchSliding(const InputDataList& list) { OnTouchHolding(list); }

void InputHandler::OnTouchDoubleClick(const InputDataList& list) {
    // A double click on the ground is looked up but, as yet, used by nobody.
    for (const InputData& d : list) {
        // Only pointer 0 away from the UI counts, and the first match ends the loop.
        if (d.Id != 0 || IsTouchUIObject(0)) continue;
        Vector3 p = ScreenToWorldPosition(d.Current);
        (void)HandlerServices().world->PickTerrainPos(p);
        return;
    }
}

// With the centre at (100, 100) and a radius of 240, a pointer at (220, 100) is 120 away and gives
// radius 0.5. At (400, 100) it is 300 away: the centre is pulled 60 along to (160, 100) and radius
// becomes 1.
void InputHandler::CalcJoystickData(const InputData& d) {
    Vector2 p = ConvertUICoord(d.Current);
    Vector2 dir = p - HandlerS().joystickData_.center;
    float dist = dir.magnitude();
    // Very short distances give a default vector, since dividing by nearly zero would make the
    // direction meaningless.
    dir = dist > 1e-5f ? dir / dist : Vector2();
    HandlerS().joystickData_.dir = dir;
    if (dist - HandlerS().JoystickRadius > 0) {
        // Dragging the centre along keeps the finger exactly one radius away, so turning back
        // takes effect at once.
        HandlerS().joystickData_.center = HandlerS().joystickData_.center + dir * (dist - HandlerS().JoystickRadius);
        HandlerS().joystickData_.radius = 1;
    } else {
        // A JoystickRadius of 0 is caught here, where the pointer sits right on the centre and the
        // division would be 0 / 0.
        HandlerS().joystickData_.radius = HandlerS().JoystickRadius > 0 ? dist / HandlerS().JoystickRadius : 0;
    }
}

bool InputHandler::ProcessJoystickTouchMoving(const InputData& d) {
    int frame = FrameNumber();
    // Accepts only the owning pointer, at most once per frame, and not in the frame of a release.
    if (d.Id != HandlerS().joystickId_ || HandlerS().joystickUpFID_ == frame || HandlerS().joystickMoveFID_ == frame)
        return false;
    CalcJoystickData(d);
    if (HandlerS().JoystickTouchMoving.HasHandlers()) HandlerS().JoystickTouchMoving(HandlerS().joystickData_);
    // The stamp also restarts the idle count, so a held but steady finger keeps the joystick alive
    // as long as it is reported.
    HandlerS().joystickMoveFID_ = frame;
    return true;
}

// The release position is worked in first, so the last event carries the final deflection.
// Ownership is dropped after the event, so handlers still see the owner, and the stamp blocks a
// new begin in this frame.
bool InputHandler::ProcessJoystickTouchEnd(const InputData& d) {
    if (d.Id != HandlerS().joystickId_) return false;
    CalcJoystickData(d);
    if (HandlerS().JoystickTouchEnd.HasHandlers()) HandlerS().JoystickTouchEnd(HandlerS().joystickData_);
    HandlerS().joystickId_ = -1;
    HandlerS().joystickUpFID_ = FrameNumber();
    return true;
}

void InputHandler::CalcSingleTouchData(const InputData& d) {
    Vector2 end = ScreenFraction(d.Current);
    HandlerS().singleTouchData_.delta = end - HandlerS().singleTouchData_.end;
    HandlerS().singleTouchData_.end = end;
}

bool InputHandler::ProcessSingleTouchMoving(const InputData& d) {
    int frame = FrameNumber();
    if (d.Id != HandlerS().singleTouchId_ || HandlerS().singleTouchUpFID_ == frame ||
        HandlerS().singleTouchMoveFID_ == frame)
        return false;
    CalcSingleTouchData(d);
    if (HandlerS().SingleTouchMoving.HasHandlers()) HandlerS().SingleTouchMoving(HandlerS().singleTouchData_);
    HandlerS().singleTouchMoveFID_ = frame;
    return true;
}

// Unlike a move, an end isn't held back by the frame stamps, so a touch that moved and lifted in
// one frame still closes. Scripts can call this as well, and get false for a pointer that doesn't
// own the touch.
bool InputHandler::ProcessSingleTouchEnd(const InputData& d) {
    if (d.Id != HandlerS().singleTouchId_) return false;
    CalcSingleTouchData(d);
    if (HandlerS().SingleTouchEnd.HasHandlers()) HandlerS().SingleTouchEnd(HandlerS().singleTouchData_);
    HandlerS().singleTouchId_ = -1;
    HandlerS().singleTouchUpFID_ = FrameNumber();
    return true;
}

// Subscribers of ExUpdateAction run before the idle check, so their changes to the joystick count
// in this frame.
void InputHandler::ExInputUpdate() {
    if (HandlerS().ExUpdateAction.HasHandlers()) HandlerS().ExUpdateAction();
    int frame = FrameNumber();
    if (HandlerS().joystickId_ != -1 && frame - HandlerS().joystickMoveFID_ >= kJoystickIdleFrames) {
        // Sends the last known data again, since there is no new position to compute from. The
        // single touch has no such timeout.
        if (HandlerS().JoystickTouchEnd.HasHandlers()) HandlerS().JoystickTouchEnd(HandlerS().joystickData_);
        HandlerS().joystickId_ = -1;
        HandlerS().joystickUpFID_ = frame;
    }
}

// The Do methods only raise the event with the caller's record. They leave the owner, the stamps
// and the stored joystick data alone, so a source other than touch can drive the same subscribers.
void InputHandler::DoJoystickTouchMoving(const JoystickData& data) {
    if (HandlerS().JoystickTouchMoving.HasHandlers()) HandlerS().JoystickTouchMoving(data);
}
void InputHandler::DoJoystickTouchEnd(const JoystickData& data) {
    if (HandlerS().JoystickTouchEnd.HasHandlers()) HandlerS().JoystickTouchEnd(data);
}
void InputHandler::DoSkillButtonDown(const KeyData& data) {
    if (HandlerS().SkillButtonDown.HasHandlers()) HandlerS().SkillButtonDown(data);
}

// Hits only the layers of MoveableMask within kRayLength. A miss returns a default Vector3, with
// no separate sign that nothing was hit.
Vector3 InputHandler::ScreenToWorldPosition(Vector3 screenPos) {
    ScreenRayHit hit;
    return Raycast(screenPos, MoveableMask(), hit) ? hit.point : Vector3();
}

// ---- script view

VANTOR_DEFINE_SYSTEM_TYPE(JoystickData, "JoystickData", void)
void JoystickData::Bind(engine::ClassBuilder<JoystickData>& b) {
    using engine::PropNone;
    b.Field("center", &JoystickData::center, PropNone)
        .Field("dir", &JoystickData::dir, PropNone)
        .Field("radius", &JoystickData::radius, PropNone)
        .StaticMethod("New", [] { return std::make_shared<JoystickData>(); });
}

VANTOR_DEFINE_SYSTEM_TYPE(SingleTouchData, "SingleTouchData", void)
void SingleTouchData::Bind(engine::ClassBuilder<SingleTouchData>& b) {
    using engine::PropNone;
    b.Field("start", &SingleTouchData::start, PropNone)
        .Field("end", &SingleTouchData::end, PropNone)
        .Field("delta", &SingleTouchData::delta, PropNone)
        .StaticMethod("New", [] { return std::make_shared<SingleTouchData>(); });
}

VANTOR_DEFINE_SYSTEM_TYPE(KeyData, "KeyData", void)
void KeyData::Bind(engine::ClassBuilder<KeyData>& b) {
    // Scripts can call New with no argument for an empty record or with a string that becomes the
    // key code.
    b.Field("keyCode", &KeyData::keyCode, engine::PropNone)
        .StaticMethod("New", [] { return std::make_shared<KeyData>(); })
        .StaticMethod("New", [](const std::string& code) {
            auto k = std::make_shared<KeyData>();
            k->keyCode = code;
            return k;
        });
}

VANTOR_DEFINE_STATIC_LIBRARY(InputHandler, "InputHandler")
void InputHandler::Bind(engine::ClassBuilder<void>& b) {
    // Builds a getter and a setter from one accessor. The accessor is called again on each access,
    // so a property follows the current runtime's state instead of holding on to one state's
    // address.
    auto prop = [&b]<class V>(const char* name, V& (*var)()) {
        b.StaticProperty<V>(name, std::function<V()>([var] { return var(); }),
                            std::function<void(V)>([var](V v) { var() = v; }));
    };
    prop("JoystickRadius", &InputHandler::JoystickRadius);
    prop("JoystickRect", &InputHandler::JoystickRect);
    prop("JoystickRectWidth", &InputHandler::JoystickRectWidth);
    prop("JoystickRectHeight", &InputHandler::JoystickRectHeight);
    prop("CanvasWidth", &InputHandler::CanvasWidth);
    prop("CanvasHeight", &InputHandler::CanvasHeight);
    // Rejects a null record with an ArgumentError before it is dereferenced. The record is
    // returned by value, so the call works on a copy of what the script passed.
    auto need = [](const auto& p) {
        if (!p) throw ArgumentError("InputHandler: a record is required");
        return *p;
    };
    b.StaticMethod("IsInitialized", [] { return IsInitialized(); })
        .StaticMethod("Initialize", [] { Initialize(); })
        .StaticMethod("OnSceneLoadEffects", [] { OnSceneLoadEffects(); })
        .StaticMethod("Shutdown", [] { Shutdown(); })
        .StaticMethod("Enable", [](bool on) { Enable(on); })
        .StaticMethod("ExInputUpdate", [] { ExInputUpdate(); })
        .StaticMethod("DoJoystickTouchMoving",
                      [need](std::shared_ptr<JoystickData> d) { DoJoystickTouchMoving(need(d)); })
        .StaticMethod("DoJoystickTouchEnd", [need](std::shared_ptr<JoystickData> d) { DoJoystickTouchEnd(need(d)); })
        .StaticMethod("DoSkillButtonDown", [need](std::shared_ptr<KeyData> d) { DoSkillButtonDown(need(d)); })
        .StaticMethod("ProcessSingleTouchEnd",
                      [need](std::shared_ptr<InputData> d) { return ProcessSingleTouchEnd(need(d)); })
        .StaticMethod("ScreenToWorldPosition", [](Vector3 p) { return ScreenToWorldPosition(p); });
    // Events are listed by accessor function rather than by reference, for the same reason as the
    // properties. One missing from this list can't be reached by scripts under its name here.
    auto& events = b.info().events;
    events.push_back(StaticScriptEvent("UIClick", &InputHandler::UIClick));
    events.push_back(StaticScriptEvent("SceneClick", &InputHandler::SceneClick));
    events.push_back(StaticScriptEvent("ScreenTouchDown", &InputHandler::ScreenTouchDown));
    events.push_back(StaticScriptEvent("ScreenTouchUp", &InputHandler::ScreenTouchUp));
    events.push_back(StaticScriptEvent("ScreenTouchClick", &InputHandler::ScreenTouchClick));
    events.push_back(StaticScriptEvent("JoystickTouchBegin", &InputHandler::JoystickTouchBegin));
    events.push_back(StaticScriptEvent("JoystickTouchMoving", &InputHandler::JoystickTouchMoving));
    events.push_back(StaticScriptEvent("JoystickTouchEnd", &InputHandler::JoystickTouchEnd));
    events.push_back(StaticScriptEvent("SingleTouchBegin", &InputHandler::SingleTouchBegin));
    events.push_back(StaticScriptEvent("SingleTouchMoving", &InputHandler::SingleTouchMoving));
    events.push_back(StaticScriptEvent("SingleTouchEnd", &InputHandler::SingleTouchEnd));
    events.push_back(StaticScriptEvent("SkillButtonDown", &InputHandler::SkillButtonDown));
    events.push_back(StaticScriptEvent("ExUpdateAction", &InputHandler::ExUpdateAction));
}

}  // namespace vantor::app
