#include "engine/gui/Gui.h"
#include "engine/core/RuntimeState.h"
#include "engine/runtime/MainThread.h"

#include <algorithm>
#include <cmath>
#include <map>

// Controls are recorded from brace lists naming the leading members; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vantor::engine {

namespace {

constexpr float kLineHeight = 20;
constexpr float kDefaultFont = 14;
constexpr float kCharWidth = 0.5f;  // of the font size

// A layout region: a window, a scroll view or a horizontal row inside one of them.
struct Region {
    float x = 0, y = 0;  // top left of the region
    float cursorX = 0, cursorY = 0;
    float rowHeight = 0;  // tallest control of the current horizontal row
    bool horizontal = false;
};

struct GuiState {
    std::vector<std::pair<int, Gui::Drawer>> drawers;
    int nextToken = 1;
    std::vector<GuiControl> drawing;  // the pass in progress
    std::vector<GuiControl> last;  // the last finished pass
    std::vector<std::string> pressesQueued, pressesDue;
    std::map<std::string, std::string, std::less<>> typedQueued, typedDue;
    std::vector<Region> regions;
    std::vector<int> windows;
    bool inPass = false;
    std::string nextName, focused;
    Color color = Color(1, 1, 1, 1), contentColor = Color(1, 1, 1, 1);
    std::vector<KeyCode> keysQueued, keysDue;
    // Content height of each fixed-rect scroll view (by order in the pass): this pass's, the last's.
    std::vector<float> scrollContent, lastScrollContent;
    struct OpenScroll {
        size_t index;
        float top;  // the content's top in screen pixels, before scrolling
    };
    std::vector<OpenScroll> openScrolls;

    void Clear() { drawers.clear(); }  // drawers may be script callbacks
};

StateSlot<GuiState> guiState;

GuiState& GuiS() { return guiState.Get("Gui"); }

float TextWidth(std::string_view text, const GuiStyle& style) {
    float font = style.fontSize > 0 ? float(style.fontSize) : kDefaultFont;
    return float(text.size()) * font * kCharWidth;
}

// Places a control of natural size (w, h) in the current region and returns its rect.
Rect Place(float w, float h, const GuiLayout& layout) {
    if (layout.width > 0) w = layout.width;
    if (layout.minWidth > 0) w = std::max(w, layout.minWidth);
    if (layout.maxWidth > 0) w = std::min(w, layout.maxWidth);
    if (layout.height > 0) h = layout.height;
    auto& st = GuiS();
    if (st.regions.empty()) st.regions.push_back(Region{});
    Region& r = st.regions.back();
    Rect rect(r.x + r.cursorX, r.y + r.cursorY, w, h);
    if (r.horizontal) {
        r.cursorX += w;
        r.rowHeight = std::max(r.rowHeight, h);
    } else {
        r.cursorY += h;
    }
    return rect;
}

void Record(GuiControl c) {
    auto& st = GuiS();
    c.window = st.windows.empty() ? -1 : st.windows.back();
    c.color = st.color;
    c.contentColor = st.contentColor;
    if (c.name.empty() && !st.nextName.empty()) c.name = st.nextName;
    st.nextName.clear();
    st.drawing.push_back(std::move(c));
}

bool TakePress(std::string_view caption) {
    auto& p = GuiS().pressesDue;
    auto it = std::find(p.begin(), p.end(), caption);
    if (it == p.end()) return false;
    p.erase(it);
    return true;
}

}  // namespace

VANTOR_STATE(kGuiState, "Gui", guiState);

int Gui::AddDrawer(Drawer d) {
    VANTOR_ASSERT_MAIN_THREAD("Gui.AddDrawer");
    auto& st = GuiS();
    int token = st.nextToken++;
    st.drawers.emplace_back(token, std::move(d));
    return token;
}

void Gui::RemoveDrawer(int token) {
    auto& d = GuiS().drawers;
    d.erase(std::remove_if(d.begin(), d.end(), [token](const auto& e) { return e.first == token; }), d.end());
}

void Gui::RunPass() {
    BeginPass();
    // A drawer may add or remove drawers; the pass runs the ones present when it began.
    auto drawers = GuiS().drawers;
    for (auto& [token, d] : drawers) {
        bool present = std::any_of(GuiS().drawers.begin(), GuiS().drawers.end(),
                                   [t = token](const auto& e) { return e.first == t; });
        if (present && d) d();
    }
    EndPass();
}

void Gui::BeginPass() {
    VANTOR_ASSERT_MAIN_THREAD("the GUI pass");
    auto& st = GuiS();
    st.drawing.clear();
    st.regions.assign(1, Region{});
    st.windows.clear();
    st.pressesDue = std::move(st.pressesQueued);
    st.pressesQueued.clear();
    st.typedDue = std::move(st.typedQueued);
    st.typedQueued.clear();
    st.keysDue = std::move(st.keysQueued);
    st.keysQueued.clear();
    st.nextName.clear();
    st.color = st.contentColor = Color(1, 1, 1, 1);
    st.scrollContent.clear();
    st.openScrolls.clear();
    st.inPass = true;
}

void Gui::EndPass() {
    auto& st = GuiS();
    st.last.swap(st.drawing);
    st.drawing.clear();
    // Input not taken by a control of this pass is gone, as a click on nothing is.
    st.pressesDue.clear();
    st.typedDue.clear();
    st.keysDue.clear();
    st.lastScrollContent.swap(st.scrollContent);
    st.inPass = false;
}

void Gui::Label(const Rect& rect, std::string_view text, const GuiStyle& style) {
    Record({GuiControlKind::Label, std::string(text), {}, rect, false, style});
}

void Gui::Label(std::string_view text, const GuiStyle& style, GuiLayout layout) {
    float w = TextWidth(text, style);
    if (layout.maxWidth > 0) w = std::min(w, layout.maxWidth);
    float h = style.wordWrap ? CalcHeight(text, style, w) : kLineHeight;
    Record({GuiControlKind::Label, std::string(text), {}, Place(w, h, layout), false, style});
}

bool Gui::Button(std::string_view text, GuiLayout layout) {
    Record({GuiControlKind::Button,
            std::string(text),
            {},
            Place(TextWidth(text, {}) + 8, kLineHeight, layout),
            false,
            {}});
    return TakePress(text);
}

bool Gui::Toggle(bool value, std::string_view text, GuiLayout layout) {
    if (TakePress(text)) value = !value;
    Record({GuiControlKind::Toggle,
            std::string(text),
            {},
            Place(TextWidth(text, {}) + 20, kLineHeight, layout),
            value,
            {}});
    return value;
}

std::string Gui::TextField(std::string_view name, std::string_view text, GuiLayout layout) {
    auto& due = GuiS().typedDue;
    std::string value(text);
    if (auto it = due.find(name); it != due.end()) {
        value = it->second;
        due.erase(it);
    }
    Record({GuiControlKind::TextField,
            value,
            std::string(name),
            Place(TextWidth(value, {}) + 8, kLineHeight, layout),
            false,
            {}});
    return value;
}

void Gui::Space(float pixels) {
    auto& st = GuiS();
    if (st.regions.empty()) st.regions.push_back(Region{});
    Region& r = st.regions.back();
    (r.horizontal ? r.cursorX : r.cursorY) += pixels;
}

void Gui::BeginHorizontal() {
    auto& st = GuiS();
    if (st.regions.empty()) st.regions.push_back(Region{});
    Region parent = st.regions.back();
    Region row;
    row.x = parent.x + parent.cursorX;
    row.y = parent.y + parent.cursorY;
    row.horizontal = true;
    st.regions.push_back(row);
}

void Gui::EndHorizontal() {
    auto& st = GuiS();
    if (st.regions.size() < 2) return;
    Region row = st.regions.back();
    st.regions.pop_back();
    Region& parent = st.regions.back();
    if (parent.horizontal) parent.cursorX += row.cursorX;
    else parent.cursorY += row.rowHeight;
}

Rect Gui::Window(int id, const Rect& rect, const std::function<void(int)>& body, std::string_view title) {
    auto& st = GuiS();
    Record({GuiControlKind::Window, std::string(title), {}, rect, false, {}});
    st.windows.push_back(id);
    Region inner;
    inner.x = rect.x;
    inner.y = rect.y;
    st.regions.push_back(inner);
    size_t depth = st.regions.size();
    if (body) body(id);
    st.regions.resize(depth - 1);  // unbalanced rows inside the body end with it
    st.windows.pop_back();
    return rect;
}

void Gui::DragWindow(const Rect&) {}

Vector2 Gui::BeginScrollView(Vector2 position, GuiLayout layout) {
    auto& st = GuiS();
    Rect r = Place(layout.width > 0 ? layout.width : (layout.maxWidth > 0 ? layout.maxWidth : layout.minWidth),
                   layout.height, layout);
    Record({GuiControlKind::ScrollView, {}, {}, r, false, {}});
    Region inner;
    inner.x = r.x;
    inner.y = r.y - position.y;
    st.regions.push_back(inner);
    return position;
}

Vector2 Gui::BeginScrollView(const Rect& rect, Vector2 position) {
    auto& st = GuiS();
    size_t index = st.scrollContent.size();
    st.scrollContent.push_back(0);
    float content = index < st.lastScrollContent.size() ? st.lastScrollContent[index] : 0;
    float maxY = std::max(0.0f, content - rect.height);
    if (!(position.y >= 0)) position.y = 0;  // NaN and negatives
    position.y = std::min(position.y, maxY);
    position.x = std::max(0.0f, position.x);
    GuiControl c{GuiControlKind::ScrollView, {}, {}, rect, false, {}};
    c.scroll = position;
    Record(std::move(c));
    Region inner;
    inner.x = rect.x;
    inner.y = rect.y - position.y;
    st.regions.push_back(inner);
    st.openScrolls.push_back({index, inner.y});
    return position;
}

void Gui::EndScrollView() {
    auto& st = GuiS();
    if (st.regions.size() > 1) {
        if (!st.openScrolls.empty() && st.openScrolls.back().top == st.regions.back().y) {
            st.scrollContent[st.openScrolls.back().index] = st.regions.back().cursorY;
            st.openScrolls.pop_back();
        }
        st.regions.pop_back();
    }
}

void Gui::Box(const Rect& rect, std::string_view text, const GuiStyle& style) {
    Record({GuiControlKind::Box, std::string(text), {}, rect, false, style});
}

bool Gui::Button(const Rect& rect, std::string_view text) {
    Record({GuiControlKind::Button, std::string(text), {}, rect, false, {}});
    return TakePress(text);
}

std::string Gui::TextField(const Rect& rect, std::string_view text) {
    auto& st = GuiS();
    std::string name = st.nextName;
    std::string value(text);
    if (auto it = st.typedDue.find(name); it != st.typedDue.end()) {
        value = it->second;
        st.typedDue.erase(it);
    }
    Record({GuiControlKind::TextField, value, name, rect, false, {}});
    return value;
}

void Gui::SetNextControlName(std::string_view name) { GuiS().nextName = std::string(name); }
const std::string& Gui::GetNameOfFocusedControl() { return GuiS().focused; }
void Gui::FocusControl(std::string_view name) { GuiS().focused = std::string(name); }
Color Gui::color() { return GuiS().color; }
void Gui::set_color(Color c) { GuiS().color = c; }
Color Gui::contentColor() { return GuiS().contentColor; }
void Gui::set_contentColor(Color c) { GuiS().contentColor = c; }

bool Gui::KeyDown(KeyCode key) {
    auto& due = GuiS().keysDue;
    if (std::find(due.begin(), due.end(), key) != due.end()) return true;
    return Input::GetKeyDown(key);
}

void Gui::PressKey(KeyCode key) { GuiS().keysQueued.push_back(key); }

float Gui::CalcHeight(std::string_view text, const GuiStyle& style, float width) {
    float font = style.fontSize > 0 ? float(style.fontSize) : kDefaultFont;
    float perLine = width > 0 ? std::max(1.0f, std::floor(width / (font * kCharWidth))) : 1e9f;
    // Each line break starts a line; a trailing one adds none.
    float lines = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = std::min(text.find('\n', start), text.size());
        lines += std::max(1.0f, std::ceil(float(end - start) / perLine));
        start = end + 1;
    }
    return std::max(1.0f, lines) * font * 1.2f;
}

const std::vector<GuiControl>& Gui::Controls() { return GuiS().last; }

const GuiControl* Gui::Find(GuiControlKind kind, std::string_view text) {
    for (const GuiControl& c : GuiS().last)
        if (c.kind == kind && c.text == text) return &c;
    return nullptr;
}

const GuiControl* Gui::FindField(std::string_view name) {
    for (const GuiControl& c : GuiS().last)
        if (c.kind == GuiControlKind::TextField && c.name == name) return &c;
    return nullptr;
}

void Gui::Press(std::string_view caption) { GuiS().pressesQueued.emplace_back(caption); }

void Gui::Type(std::string_view fieldName, std::string_view text) {
    GuiS().typedQueued[std::string(fieldName)] = std::string(text);
    GuiS().focused = std::string(fieldName);
}

}  // namespace vantor::engine
