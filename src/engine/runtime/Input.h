#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/TypeRegistry.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace vantor::engine {

enum class TouchPhase : int32_t { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

// Key codes: printable keys by their lower-case ASCII code, the rest in a block of their own.
enum class KeyCode : int32_t {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Escape = 27,
    Space = 32,
    Delete = 127,
    Alpha0 = 48,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    A = 97,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    UpArrow = 273,
    DownArrow,
    RightArrow,
    LeftArrow,
    Insert,
    Home,
    End,
    PageUp,
    PageDown,
    F1 = 282,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    RightShift = 303,
    LeftShift,
    RightControl,
    LeftControl,
    RightAlt,
    LeftAlt,
    Mouse0 = 323,
    Mouse1,
    Mouse2,
};

struct Touch {
    VANTOR_SYSTEM_TYPE(Touch)
public:
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    Vector2 position;
    Vector2 deltaPosition;  // since the finger's previous frame; zero when it began
    int tapCount = 1;
};

// One injected input event.
struct InputEvent {
    enum class Kind : uint8_t { Touch, MouseMove, MouseButton, Key, ScreenSize, MouseScroll, Text };
    Kind kind = Kind::Touch;
    int fingerId = 0;  // Touch
    TouchPhase phase = TouchPhase::Began;
    Vector2 position;  // Touch, MouseMove; ScreenSize: width, height; MouseScroll: the wheel's delta
    int tapCount = 1;
    int button = 0;  // MouseButton
    KeyCode key = KeyCode::None;
    bool down = false;  // MouseButton, Key
    std::string text;  // Text: characters typed, UTF-8

    static InputEvent TouchAt(int finger, TouchPhase phase, Vector2 pos, int taps = 1);
    static InputEvent MouseMove(Vector2 pos);
    static InputEvent MouseButton(int button, bool down);
    static InputEvent KeyEvent(KeyCode key, bool down);
    static InputEvent ScreenSize(int width, int height);
    static InputEvent MouseScroll(Vector2 delta);
    static InputEvent Typed(std::string utf8);
};

// Input as the frame sees it (static). Nothing reads a device: tests, the player and a timeline file
// inject events for future frames, and ApplyFrame (frame step 1, after Time::BeginFrame) turns the
// events due into this frame's state. Main thread only.
//
// Touches: a finger's state carries over; with no event it is Stationary (delta zero). Ended and
// Canceled touches are seen for one frame, then dropped. Several events for one finger in a frame
// merge into one touch: the last position and phase win, but a touch that began this frame stays
// Began unless it also ends. Buttons and keys: Down/Up are true for the frame of the event; a
// press and release in one frame shows both, and the key is up afterwards.
class Input {
public:
    // The events go to the ApplyFrame call frameOffset calls from now (0: the next one).
    static void InjectFrame(int frameOffset, std::vector<InputEvent> events);
    // The events go to the first ApplyFrame whose Time::frameCount() is at least `frame`.
    static void InjectAtFrame(int frame, std::vector<InputEvent> events);
    // A timeline in the text format of docs/engine-runtime.md; FormatError names the bad line and
    // queues nothing.
    static void LoadTimeline(std::string_view text);
    static size_t pendingFrames();

    static void ApplyFrame();

    static int touchCount();
    static const Touch& GetTouch(int index);  // ArgumentError when out of range
    static bool touchSupported() { return true; }

    static Vector3 mousePosition();
    // Whether any mouse event has come yet (a touch-only run has no mouse pointer).
    static bool mousePresent();
    static Vector2 mouseScrollDelta();  // this frame's wheel movement
    // The characters typed this frame (UTF-8), in order.
    static const std::string& inputString();
    static bool GetMouseButton(int button);  // 0 left, 1 right, 2 middle; ArgumentError otherwise
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);

    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool anyKey();
    static bool anyKeyDown();

    VANTOR_STATIC_LIBRARY()
};

}  // namespace vantor::engine

VANTOR_ENUM_TYPE(vantor::engine::TouchPhase, "TouchPhase",
                 {{"Began", vantor::engine::TouchPhase::Began},
                  {"Moved", vantor::engine::TouchPhase::Moved},
                  {"Stationary", vantor::engine::TouchPhase::Stationary},
                  {"Ended", vantor::engine::TouchPhase::Ended},
                  {"Canceled", vantor::engine::TouchPhase::Canceled}})
VANTOR_ENUM_TYPE(vantor::engine::KeyCode, "KeyCode",
                 {{"None", vantor::engine::KeyCode::None},
                  {"Backspace", vantor::engine::KeyCode::Backspace},
                  {"Tab", vantor::engine::KeyCode::Tab},
                  {"Return", vantor::engine::KeyCode::Return},
                  {"Escape", vantor::engine::KeyCode::Escape},
                  {"Space", vantor::engine::KeyCode::Space},
                  {"Delete", vantor::engine::KeyCode::Delete},
                  {"Alpha0", vantor::engine::KeyCode::Alpha0},
                  {"Alpha1", vantor::engine::KeyCode::Alpha1},
                  {"Alpha2", vantor::engine::KeyCode::Alpha2},
                  {"Alpha3", vantor::engine::KeyCode::Alpha3},
                  {"Alpha4", vantor::engine::KeyCode::Alpha4},
                  {"Alpha5", vantor::engine::KeyCode::Alpha5},
                  {"Alpha6", vantor::engine::KeyCode::Alpha6},
                  {"Alpha7", vantor::engine::KeyCode::Alpha7},
                  {"Alpha8", vantor::engine::KeyCode::Alpha8},
                  {"Alpha9", vantor::engine::KeyCode::Alpha9},
                  {"A", vantor::engine::KeyCode::A},
                  {"B", vantor::engine::KeyCode::B},
                  {"C", vantor::engine::KeyCode::C},
                  {"D", vantor::engine::KeyCode::D},
                  {"E", vantor::engine::KeyCode::E},
                  {"F", vantor::engine::KeyCode::F},
                  {"G", vantor::engine::KeyCode::G},
                  {"H", vantor::engine::KeyCode::H},
                  {"I", vantor::engine::KeyCode::I},
                  {"J", vantor::engine::KeyCode::J},
                  {"K", vantor::engine::KeyCode::K},
                  {"L", vantor::engine::KeyCode::L},
                  {"M", vantor::engine::KeyCode::M},
                  {"N", vantor::engine::KeyCode::N},
                  {"O", vantor::engine::KeyCode::O},
                  {"P", vantor::engine::KeyCode::P},
                  {"Q", vantor::engine::KeyCode::Q},
                  {"R", vantor::engine::KeyCode::R},
                  {"S", vantor::engine::KeyCode::S},
                  {"T", vantor::engine::KeyCode::T},
                  {"U", vantor::engine::KeyCode::U},
                  {"V", vantor::engine::KeyCode::V},
                  {"W", vantor::engine::KeyCode::W},
                  {"X", vantor::engine::KeyCode::X},
                  {"Y", vantor::engine::KeyCode::Y},
                  {"Z", vantor::engine::KeyCode::Z},
                  {"UpArrow", vantor::engine::KeyCode::UpArrow},
                  {"DownArrow", vantor::engine::KeyCode::DownArrow},
                  {"RightArrow", vantor::engine::KeyCode::RightArrow},
                  {"LeftArrow", vantor::engine::KeyCode::LeftArrow},
                  {"Insert", vantor::engine::KeyCode::Insert},
                  {"Home", vantor::engine::KeyCode::Home},
                  {"End", vantor::engine::KeyCode::End},
                  {"PageUp", vantor::engine::KeyCode::PageUp},
                  {"PageDown", vantor::engine::KeyCode::PageDown},
                  {"F1", vantor::engine::KeyCode::F1},
                  {"F2", vantor::engine::KeyCode::F2},
                  {"F3", vantor::engine::KeyCode::F3},
                  {"F4", vantor::engine::KeyCode::F4},
                  {"F5", vantor::engine::KeyCode::F5},
                  {"F6", vantor::engine::KeyCode::F6},
                  {"F7", vantor::engine::KeyCode::F7},
                  {"F8", vantor::engine::KeyCode::F8},
                  {"F9", vantor::engine::KeyCode::F9},
                  {"F10", vantor::engine::KeyCode::F10},
                  {"F11", vantor::engine::KeyCode::F11},
                  {"F12", vantor::engine::KeyCode::F12},
                  {"RightShift", vantor::engine::KeyCode::RightShift},
                  {"LeftShift", vantor::engine::KeyCode::LeftShift},
                  {"RightControl", vantor::engine::KeyCode::RightControl},
                  {"LeftControl", vantor::engine::KeyCode::LeftControl},
                  {"RightAlt", vantor::engine::KeyCode::RightAlt},
                  {"LeftAlt", vantor::engine::KeyCode::LeftAlt},
                  {"Mouse0", vantor::engine::KeyCode::Mouse0},
                  {"Mouse1", vantor::engine::KeyCode::Mouse1},
                  {"Mouse2", vantor::engine::KeyCode::Mouse2}})
