#include "engine/runtime/Input.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cmath>
#include <string>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"

namespace vantor::engine {
namespace {

constexpr size_t kKeySlots = 512;

struct Finger {
    Touch touch;
    Vector2 previous;  // position at the end of the previous frame
    bool began = false;  // began this frame
};

struct Pending {
    bool absolute;
    int64_t target;  // absolute: a frame number; relative: an ApplyFrame call number
    std::vector<InputEvent> events;
};

struct InputState {
    std::vector<Finger> fingers;
    std::vector<Pending> pending;
    int64_t applied = 0;  // ApplyFrame calls so far
    Vector2 mouse;
    bool mousePresent = false;
    Vector2 scroll;
    std::string typed;
    bool mouseHeld[3] = {}, mouseDown[3] = {}, mouseUp[3] = {};
    std::bitset<kKeySlots> keyHeld, keyDown, keyUp;
};

StateSlot<InputState> inputState;

InputState& InputS() { return inputState.Get("Input"); }

bool Ends(TouchPhase p) { return p == TouchPhase::Ended || p == TouchPhase::Canceled; }

void ApplyTouch(InputState& s, const InputEvent& e) {
    auto it = std::find_if(s.fingers.begin(), s.fingers.end(),
                           [&](const Finger& f) { return f.touch.fingerId == e.fingerId; });
    bool fresh = it == s.fingers.end() || e.phase == TouchPhase::Began || Ends(it->touch.phase);
    if (fresh) {
        // A finger that was never down starts with Began, whatever the event says.
        Finger f;
        f.touch.fingerId = e.fingerId;
        f.touch.phase = Ends(e.phase) ? e.phase : TouchPhase::Began;
        f.touch.position = e.position;
        f.touch.tapCount = std::max(1, e.tapCount);
        f.previous = e.position;
        f.began = true;
        if (it == s.fingers.end()) s.fingers.push_back(f);
        else *it = f;
        return;
    }
    Finger& f = *it;
    f.touch.position = e.position;
    f.touch.deltaPosition = f.began ? Vector2() : e.position - f.previous;
    f.touch.tapCount = std::max(1, e.tapCount);
    if (!f.began || Ends(e.phase)) f.touch.phase = e.phase;
}

void Apply(InputState& s, const InputEvent& e) {
    switch (e.kind) {
        case InputEvent::Kind::Touch: ApplyTouch(s, e); break;
        case InputEvent::Kind::MouseMove:
            s.mouse = e.position;
            s.mousePresent = true;
            break;
        case InputEvent::Kind::MouseScroll:
            s.scroll += e.position;
            s.mousePresent = true;
            break;
        case InputEvent::Kind::Text: s.typed += e.text; break;
        case InputEvent::Kind::MouseButton:
            if (e.button < 0 || e.button > 2) break;
            s.mousePresent = true;
            if (e.down) s.mouseDown[e.button] = true;
            else s.mouseUp[e.button] = true;
            s.mouseHeld[e.button] = e.down;
            break;
        case InputEvent::Kind::Key: {
            auto k = size_t(e.key);
            if (k >= kKeySlots) break;
            if (e.down) s.keyDown.set(k);
            else s.keyUp.set(k);
            s.keyHeld.set(k, e.down);
            break;
        }
        case InputEvent::Kind::ScreenSize:
            if (e.position.x >= 1 && e.position.y >= 1 && e.position.x <= 65536 && e.position.y <= 65536)
                Screen::SetResolution(int(e.position.x), int(e.position.y));
            break;
    }
}

[[noreturn, gnu::cold, gnu::noinline]] void ThrowInvalidButton(int button) {
    throw ArgumentError("Invalid mouse button index " + std::to_string(button));
}

// Inline, its message built out of line: scripts and the input manager ask for buttons every frame.
inline int CheckButton(int button) {
    if (button < 0 || button > 2) ThrowInvalidButton(button);
    return button;
}

bool KeyBit(const std::bitset<kKeySlots>& bits, KeyCode key) {
    auto k = size_t(key);
    return k < kKeySlots && bits.test(k);
}

// --- timeline text ---

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

class LineReader {
public:
    LineReader(std::string_view line, int number) : rest_(line), number_(number) {}
    bool Done() {
        Skip();
        return rest_.empty();
    }
    std::string_view Word() {
        Skip();
        size_t n = 0;
        while (n < rest_.size() && rest_[n] != ' ' && rest_[n] != '\t' && rest_[n] != '\r') ++n;
        std::string_view w = rest_.substr(0, n);
        rest_.remove_prefix(n);
        if (w.empty()) Fail("missing a value");
        return w;
    }
    int64_t Int(int64_t lo, int64_t hi) {
        std::string_view w = Word();
        int64_t v = 0;
        auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
        if (ec != std::errc() || p != w.data() + w.size()) Fail("'" + std::string(w) + "' is not an integer");
        if (v < lo || v > hi) Fail(std::to_string(v) + " is out of range");
        return v;
    }
    float Float() {
        std::string_view w = Word();
        float v = 0;
        auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
        if (ec != std::errc() || p != w.data() + w.size() || !std::isfinite(v))
            Fail("'" + std::string(w) + "' is not a number");
        return v;
    }
    // Everything left on the line, without the blanks before and after it.
    std::string_view Rest() {
        Skip();
        std::string_view w = rest_;
        while (!w.empty() && (w.back() == ' ' || w.back() == '\t' || w.back() == '\r')) w.remove_suffix(1);
        rest_ = {};
        if (w.empty()) Fail("missing a value");
        return w;
    }
    [[noreturn]] void Fail(const std::string& why) const {
        throw FormatError("input timeline line " + std::to_string(number_) + ": " + why);
    }

private:
    void Skip() {
        while (!rest_.empty() && (rest_.front() == ' ' || rest_.front() == '\t' || rest_.front() == '\r'))
            rest_.remove_prefix(1);
    }
    std::string_view rest_;
    int number_;
};

template <class E>
E EnumByName(LineReader& r, const char* what) {
    std::string_view w = r.Word();
    for (const auto& c : EnumTraits<E>::Type()->constants)
        if (EqualsNoCase(c.name, w)) return static_cast<E>(c.value.AsInt());
    r.Fail("unknown " + std::string(what) + " '" + std::string(w) + "'");
}

InputEvent ParseEvent(LineReader& r) {
    constexpr int64_t kIntMax = 0x7fffffff;
    std::string_view kind = r.Word();
    if (EqualsNoCase(kind, "touch")) {
        int finger = int(r.Int(0, kIntMax));
        TouchPhase phase = EnumByName<TouchPhase>(r, "touch phase");
        float x = r.Float(), y = r.Float();
        int taps = r.Done() ? 1 : int(r.Int(1, kIntMax));
        return InputEvent::TouchAt(finger, phase, {x, y}, taps);
    }
    if (EqualsNoCase(kind, "mouse")) {
        std::string_view what = r.Word();
        if (EqualsNoCase(what, "move")) {
            float x = r.Float(), y = r.Float();
            return InputEvent::MouseMove({x, y});
        }
        if (EqualsNoCase(what, "scroll")) {
            float x = r.Float(), y = r.Float();
            return InputEvent::MouseScroll({x, y});
        }
        if (EqualsNoCase(what, "down") || EqualsNoCase(what, "up"))
            return InputEvent::MouseButton(int(r.Int(0, 2)), EqualsNoCase(what, "down"));
        r.Fail("unknown mouse event '" + std::string(what) + "'");
    }
    if (EqualsNoCase(kind, "key")) {
        std::string_view what = r.Word();
        if (!EqualsNoCase(what, "down") && !EqualsNoCase(what, "up")) r.Fail("key needs down or up");
        return InputEvent::KeyEvent(EnumByName<KeyCode>(r, "key"), EqualsNoCase(what, "down"));
    }
    if (EqualsNoCase(kind, "text")) return InputEvent::Typed(std::string(r.Rest()));
    if (EqualsNoCase(kind, "screen")) {
        int w = int(r.Int(1, 1 << 16)), h = int(r.Int(1, 1 << 16));
        return InputEvent::ScreenSize(w, h);
    }
    r.Fail("unknown event '" + std::string(kind) + "'");
}

}  // namespace

VANTOR_STATE(kInputState, "Input", inputState);

InputEvent InputEvent::TouchAt(int finger, TouchPhase phase, Vector2 pos, int taps) {
    InputEvent e;
    e.kind = Kind::Touch;
    e.fingerId = finger;
    e.phase = phase;
    e.position = pos;
    e.tapCount = taps;
    return e;
}
InputEvent InputEvent::MouseMove(Vector2 pos) {
    InputEvent e;
    e.kind = Kind::MouseMove;
    e.position = pos;
    return e;
}
InputEvent InputEvent::MouseButton(int button, bool down) {
    InputEvent e;
    e.kind = Kind::MouseButton;
    e.button = CheckButton(button);
    e.down = down;
    return e;
}
InputEvent InputEvent::KeyEvent(KeyCode key, bool down) {
    InputEvent e;
    e.kind = Kind::Key;
    e.key = key;
    e.down = down;
    return e;
}
InputEvent InputEvent::ScreenSize(int width, int height) {
    if (width < 1 || height < 1) throw ArgumentError("screen size must be at least 1 x 1");
    InputEvent e;
    e.kind = Kind::ScreenSize;
    e.position = Vector2(float(width), float(height));
    return e;
}

InputEvent InputEvent::MouseScroll(Vector2 delta) {
    InputEvent e;
    e.kind = Kind::MouseScroll;
    e.position = delta;
    return e;
}
InputEvent InputEvent::Typed(std::string utf8) {
    InputEvent e;
    e.kind = Kind::Text;
    e.text = std::move(utf8);
    return e;
}

void Input::InjectFrame(int frameOffset, std::vector<InputEvent> events) {
    if (frameOffset < 0) throw ArgumentError("InjectFrame needs a frame offset >= 0");
    InputS().pending.push_back({false, InputS().applied + 1 + frameOffset, std::move(events)});
}

void Input::InjectAtFrame(int frame, std::vector<InputEvent> events) {
    InputS().pending.push_back({true, frame, std::move(events)});
}

void Input::LoadTimeline(std::string_view text) {
    // Parse everything first: a bad line queues nothing.
    struct Line {
        bool absolute;
        int frame;
        InputEvent event;
    };
    std::vector<Line> lines;
    int number = 0;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++number;
        if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        LineReader r(line, number);
        if (r.Done()) continue;
        std::string_view spec = r.Word();
        bool relative = spec.front() == '+';
        if (relative) spec.remove_prefix(1);
        int frame = 0;
        auto [p, ec] = std::from_chars(spec.data(), spec.data() + spec.size(), frame);
        if (ec != std::errc() || p != spec.data() + spec.size() || frame < 0)
            r.Fail("'" + std::string(spec) + "' is not a frame number");
        InputEvent e = ParseEvent(r);
        if (!r.Done()) r.Fail("unexpected text after the event");
        lines.push_back({!relative, frame, e});
    }
    for (const Line& l : lines) {
        if (l.absolute) InjectAtFrame(l.frame, {l.event});
        else InjectFrame(l.frame, {l.event});
    }
}

size_t Input::pendingFrames() { return InputS().pending.size(); }

void Input::ApplyFrame() {
    InputState& s = InputS();
    ++s.applied;
    std::erase_if(s.fingers, [](const Finger& f) { return Ends(f.touch.phase); });
    for (Finger& f : s.fingers) {
        f.touch.phase = TouchPhase::Stationary;
        f.touch.deltaPosition = Vector2();
        f.previous = f.touch.position;
        f.began = false;
    }
    for (int b = 0; b < 3; ++b) s.mouseDown[b] = s.mouseUp[b] = false;
    s.keyDown.reset();
    s.keyUp.reset();
    s.scroll = Vector2();
    s.typed.clear();
    const int64_t frame = Time::frameCount();
    auto due = [&](const Pending& p) { return p.absolute ? p.target <= frame : p.target <= s.applied; };
    for (const Pending& p : s.pending)
        if (due(p))
            for (const InputEvent& e : p.events) Apply(s, e);
    std::erase_if(s.pending, due);
}

int Input::touchCount() { return int(InputS().fingers.size()); }

const Touch& Input::GetTouch(int index) {
    if (index < 0 || index >= touchCount()) throw ArgumentError("Index out of bounds: touch " + std::to_string(index));
    return InputS().fingers[size_t(index)].touch;
}

Vector3 Input::mousePosition() { return {InputS().mouse.x, InputS().mouse.y, 0}; }
bool Input::mousePresent() { return InputS().mousePresent; }
Vector2 Input::mouseScrollDelta() { return InputS().scroll; }
const std::string& Input::inputString() { return InputS().typed; }
bool Input::GetMouseButton(int button) { return InputS().mouseHeld[CheckButton(button)]; }
bool Input::GetMouseButtonDown(int button) { return InputS().mouseDown[CheckButton(button)]; }
bool Input::GetMouseButtonUp(int button) { return InputS().mouseUp[CheckButton(button)]; }
bool Input::GetKey(KeyCode key) { return KeyBit(InputS().keyHeld, key); }
bool Input::GetKeyDown(KeyCode key) { return KeyBit(InputS().keyDown, key); }
bool Input::GetKeyUp(KeyCode key) { return KeyBit(InputS().keyUp, key); }
bool Input::anyKey() {
    const InputState& s = InputS();
    return s.keyHeld.any() || s.mouseHeld[0] || s.mouseHeld[1] || s.mouseHeld[2];
}
bool Input::anyKeyDown() {
    const InputState& s = InputS();
    return s.keyDown.any() || s.mouseDown[0] || s.mouseDown[1] || s.mouseDown[2];
}

VANTOR_DEFINE_SYSTEM_TYPE(Touch, "Touch", void)
void Touch::Bind(ClassBuilder<Touch>& b) {
    b.Field("fingerId", &Touch::fingerId, PropNone)
        .Field("phase", &Touch::phase, PropNone)
        .Field("position", &Touch::position, PropNone)
        .Field("deltaPosition", &Touch::deltaPosition, PropNone)
        .Field("tapCount", &Touch::tapCount, PropNone);
}

VANTOR_DEFINE_STATIC_LIBRARY(Input, "Input")
void Input::Bind(ClassBuilder<void>& b) {
    b.StaticProperty<int>("touchCount", &Input::touchCount)
        .StaticProperty<bool>("touchSupported", &Input::touchSupported)
        .StaticProperty<Vector3>("mousePosition", &Input::mousePosition)
        .StaticProperty<bool>("mousePresent", &Input::mousePresent)
        .StaticProperty<Vector2>("mouseScrollDelta", &Input::mouseScrollDelta)
        .StaticProperty<std::string>("inputString", [] { return Input::inputString(); })
        .StaticProperty<bool>("anyKey", &Input::anyKey)
        .StaticProperty<bool>("anyKeyDown", &Input::anyKeyDown)
        // Scripts get their own copy of the touch.
        .StaticMethod("GetTouch", [](int i) { return std::make_shared<Touch>(Input::GetTouch(i)); })
        .StaticMethod("GetMouseButton", [](int b) { return Input::GetMouseButton(b); })
        .StaticMethod("GetMouseButtonDown", [](int b) { return Input::GetMouseButtonDown(b); })
        .StaticMethod("GetMouseButtonUp", [](int b) { return Input::GetMouseButtonUp(b); })
        .StaticMethod("GetKey", [](KeyCode k) { return Input::GetKey(k); })
        .StaticMethod("GetKeyDown", [](KeyCode k) { return Input::GetKeyDown(k); })
        .StaticMethod("GetKeyUp", [](KeyCode k) { return Input::GetKeyUp(k); });
}

}  // namespace vantor::engine
