#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"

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

enum class GuiControlKind : uint8_t { Label, Button, Toggle, TextField, Window, ScrollView, Space };

// One control drawn in a pass. Rects are screen pixels from the top left, as GUI code lays out.
struct GuiControl {
    GuiControlKind kind = GuiControlKind::Label;
    std::string text;  // caption; a text field's current text
    std::string name;  // a text field's name (for typing into it from tests)
    Rect rect;
    bool value = false;  // toggles
    GuiStyle style;
    int window = -1;  // id of the window that holds it, -1 for none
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
    static void EndScrollView();
    // Height of a word-wrapped text at a width (a fixed-width font: 0.5 × font size per character,
    // 1.2 × font size per line).
    static float CalcHeight(std::string_view text, const GuiStyle& style, float width);

    // What the last finished pass drew, in drawing order.
    static const std::vector<GuiControl>& Controls();
    static const GuiControl* Find(GuiControlKind kind, std::string_view text);
    static const GuiControl* FindField(std::string_view name);

    // Test API: the next button (or toggle) with this caption reports a click in the next pass.
    static void Press(std::string_view caption);
    // The next pass's text field of this name returns `text`.
    static void Type(std::string_view fieldName, std::string_view text);
};

}  // namespace vantor::engine
