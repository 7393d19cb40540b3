#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/runtime/Input.h"

namespace vantor::engine {

// Text style of a control; only what the overlays set.
struct GuiStyle {
    int fontSize = 0;  // 0: the default size
    bool bold = false;
    bool wordWrap = false;
    Color textColor = Color(1, 1, 1, 1);
};

// Size limits of a laid-out control; 0 leaves that side to the default.
struct GuiLayout {
    float width = 0, height = 0, maxWidth = 0, minWidth = 0;
    static GuiLayout Width(float w) { return {w, 0, 0, 0}; }
    static GuiLayout Size(float w, float h) { return {w, h, 0, 0}; }
    static GuiLayout MaxWidth(float w) { return {0, 0, w, 0}; }
    static GuiLayout MinWidth(float w) { return {0, 0, 0, w}; }
};

enum class GuiControlKind : uint8_t { Label, Button, Toggle, TextField, Window, ScrollView, Space, Box };

// One control drawn in a pass. Rects are screen pixels from the top left, as GUI code lays out.
struct GuiControl {
    GuiControlKind kind = GuiControlKind::Label;
    std::string text;  // caption; a text field's current text
    std::string name;  // a text field's name (for typing into it from tests)
    Rect rect;
    bool value = false;  // toggles
    GuiStyle style;
    int window = -1;  // id of the window that holds it, -1 for none
    Color color = Color(1, 1, 1, 1);  // the GUI colour when it was drawn
    Color contentColor = Color(1, 1, 1, 1);  // the content (text) tint when it was drawn
    Vector2 scroll;  // a scroll view's position as drawn (after clamping)
};

// The immediate-mode GUI layer, headless: each pass, GUI code calls the control functions and the
// layer records what was drawn (kind, text, rect) for tests to read. Input reaches controls only
// through the test API: a press or a text queued now is seen by the matching control in the next
// pass. Layout is a simple flow: controls stack downward inside a window or scroll view, and left
// to right inside a horizontal row. Main thread only.
class Gui {
public:
    using Drawer = std::function<void()>;

    // The GUI pass: runs every registered drawer in order of registration between BeginPass and
    // EndPass. A drawer decides itself whether it draws (components check their enabled flag).
    static int AddDrawer(Drawer d);
    static void RemoveDrawer(int token);
    static void RunPass();
    static void BeginPass();
    static void EndPass();

    // Controls. Fixed-rect forms place the control at `rect`; the other forms lay it out.
    static void Label(const Rect& rect, std::string_view text, const GuiStyle& style = {});
    static void Label(std::string_view text, const GuiStyle& style = {}, GuiLayout layout = {});
    static bool Button(std::string_view text, GuiLayout layout = {});
    static bool Toggle(bool value, std::string_view text, GuiLayout layout = {});
    // `name` identifies the field for Type(); the result is the field's text after this pass.
    static std::string TextField(std::string_view name, std::string_view text, GuiLayout layout = {});
    static void Space(float pixels);
    static void BeginHorizontal();
    static void EndHorizontal();
    // A window: draws its body inside and returns its rect (dragging is not simulated).
    static Rect Window(int id, const Rect& rect, const std::function<void(int)>& body, std::string_view title);
    static void DragWindow(const Rect& strip);
    static Vector2 BeginScrollView(Vector2 position, GuiLayout layout = {});
    // A scroll view at a fixed rect; the position is clamped to what the same view's content
    // needed in the previous pass, so a very large y keeps it scrolled to the bottom.
    static Vector2 BeginScrollView(const Rect& rect, Vector2 position);
    static void EndScrollView();

    // Fixed-rect forms: a box (a frame with an optional caption), a button, and a text field named
    // by SetNextControlName (unnamed fields take the name "").
    static void Box(const Rect& rect, std::string_view text = {}, const GuiStyle& style = {});
    static bool Button(const Rect& rect, std::string_view text);
    static std::string TextField(const Rect& rect, std::string_view text);
    // The name the next control drawn takes.
    static void SetNextControlName(std::string_view name);
    // The name of the control with keyboard focus ("" for none). Typing into a field focuses it.
    static const std::string& GetNameOfFocusedControl();
    static void FocusControl(std::string_view name);
    // The tint of every control drawn next, and of their content; each pass starts white.
    static Color color();
    static void set_color(Color c);
    static Color contentColor();
    static void set_contentColor(Color c);
    // Whether this pass has a key-down of `key`: this frame's input, or one queued by PressKey.
    static bool KeyDown(KeyCode key);
    // Height of a word-wrapped text at a width (a fixed-width font: 0.5 × font size per character,
    // 1.2 × font size per line; a line break starts a line).
    static float CalcHeight(std::string_view text, const GuiStyle& style, float width);

    // What the last finished pass drew, in drawing order.
    static const std::vector<GuiControl>& Controls();
    static const GuiControl* Find(GuiControlKind kind, std::string_view text);
    static const GuiControl* FindField(std::string_view name);

    // Test API: the next button (or toggle) with this caption reports a click in the next pass.
    static void Press(std::string_view caption);
    // The next pass's text field of this name returns `text`.
    static void Type(std::string_view fieldName, std::string_view text);
    // The next pass sees a key-down of `key`.
    static void PressKey(KeyCode key);
};

}  // namespace vantor::engine
