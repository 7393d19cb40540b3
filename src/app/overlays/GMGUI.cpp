/*
 * Draws a window of input fields whose buttons call Lua functions by name. Awake registers a
 * drawer, OnGUI checks the gate on each draw and hands the window body to DrawWindow, and the
 * buttons that act on the game go through CallGM. Edited values live in the component's fields,
 * which feed the controls again on the next draw.
 */
#include "app/overlays/GMGUI.h"

#include <charconv>

#include "app/overlays/DebugOverlayGate.h"
#include "app/host/Lua.h"
#include "engine/gui/Gui.h"
#include "engine/runtime/Screen.h"

namespace vantor::app {

using engine::Gui;
using engine::GuiLayout;

namespace {

constexpr int kGmWindowId = 0x474d5749;

// A number field: shows the value, reads the edited text back; text that is not a whole decimal
// number keeps the last value.
int NumberField(const char* name, int value, GuiLayout layout) {
    std::string text = Gui::TextField(name, std::to_string(value), layout);
    int parsed = 0;
    // The parse must succeed and also use up the whole text: "12" gives 12, while an empty field,
    // "12a" or a number too large for int keeps the old value.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    return ec == std::errc() && end == text.data() + text.size() ? parsed : value;
}

void CallGM(const char* function, std::initializer_list<engine::Variant> args) {
    if (!Lua::lua()) return;
    // This comes before the call by name, so that a missing function makes the scripts load theirs
    // first.
    GMGUI::RequireGM(Lua::GetFunction(function));
    Lua::CallNoRet(function, args);
}

}  // namespace

bool GMGUI::RequireGM(const engine::LuaFunctionPtr& fun) {
    if (!fun) Lua::CallNoRet("RequireGMWindow", {engine::Variant(true)});
    return true;
}

void GMGUI::Awake() {
    // The component starts disabled, so OnGUI draws nothing until it is enabled, although the
    // drawer is registered from here on.
    set_enabled(false);
    drawer_ = Gui::AddDrawer([this] { OnGUI(); });
}

// The drawer captures this, so it must not outlive the component.
void GMGUI::OnDestroy() { Gui::RemoveDrawer(drawer_); }

void GMGUI::OnGUI() {
    if (!isActiveAndEnabled() || !DebugOverlayGate::Enabled()) return;
    window01 = Gui::Window(
        kGmWindowId, window01, [this](int id) { DrawWindow(id); }, "GMWindow");
}

void GMGUI::DrawWindow(int) {
    Gui::DragWindow(engine::Rect(0, 0, 380, 20));
    Gui::Space(20);
    Gui::BeginHorizontal();
    if (Gui::Button("Hide")) window01 = engine::Rect(window01.x, 0, 120, 40);
    if (Gui::Button("Show")) window01 = engine::Rect(window01.x, 0, 400, 400);
    Gui::EndHorizontal();
    // At least 40 percent of the screen width, so 400 on a screen 1000 wide. The returned position
    // is stored because it is the input of the next draw.
    scrollPostion = Gui::BeginScrollView(scrollPostion, GuiLayout::MinWidth(0.4f * float(engine::Screen::width())));

    Gui::BeginHorizontal();
    Gui::Label("道具id:", {}, GuiLayout::MaxWidth(40));
    ItemId = Gui::TextField("ItemId", ItemId, GuiLayout::Width(60));
    Gui::Label("道具数量:", {}, GuiLayout::Width(60));
    ItemNums = Gui::TextField("ItemNums", ItemNums, GuiLayout::Width(60));
    // Both item values reach the script as text, unlike the level, scene and robot numbers below,
    // which go as integers.
    if (Gui::Button("获取道具", GuiLayout::MaxWidth(60)))
        CallGM("GMGetItem", {engine::Variant(ItemId), engine::Variant(ItemNums)});
    Gui::EndHorizontal();

    Gui::BeginHorizontal();
    Gui::Label("目标等级:", {}, GuiLayout::MaxWidth(60));
    Level = NumberField("Level", Level, GuiLayout::MaxWidth(40));
    if (Gui::Button("升级", GuiLayout::Width(40))) CallGM("GMUpLevel", {engine::Variant(int64_t(Level))});
    Gui::EndHorizontal();

    Gui::BeginHorizontal();
    SceneId = NumberField("SceneId", SceneId, GuiLayout::MaxWidth(60));
    if (Gui::Button("进入场景", GuiLayout::Width(60))) CallGM("GMEnterScene", {engine::Variant(int64_t(SceneId))});
    RobotGenId = NumberField("RobotGenId", RobotGenId, GuiLayout::MaxWidth(40));
    if (Gui::Button("刷机器人", GuiLayout::Width(60))) CallGM("GMPutRobot", {engine::Variant(int64_t(RobotGenId))});
    Gui::EndHorizontal();

    Gui::EndScrollView();
}

VANTOR_DEFINE_TYPE(GMGUI, "GMGUI")
void GMGUI::Bind(engine::ClassBuilder<GMGUI>& b) {
    b.Field("window01", &GMGUI::window01)
        .Field("ItemId", &GMGUI::ItemId)
        .Field("ItemNums", &GMGUI::ItemNums)
        .Field("Level", &GMGUI::Level)
        .Field("RobotGenId", &GMGUI::RobotGenId)
        .Field("SceneId", &GMGUI::SceneId);
}

}  // namespace vantor::app
