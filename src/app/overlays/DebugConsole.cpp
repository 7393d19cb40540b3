/*
 * Collects log messages with their colours and draws them in a debug window, which opens when a
 * finger or pointer moves through the screen quadrants in a set order. Start closes the console
 * and, if its switch and the overlay gate allow, subscribes to the log and the touch events;
 * HandleLog then feeds the message list while the onTurn handlers follow the gesture. Static calls
 * reach the console through a runtime state slot that Awake fills and OnDestroy empties. Messages
 * and colours are parallel lists and must change together, because drawing indexes both.
 */
#include "app/overlays/DebugConsole.h"

#include "app/overlays/DebugOverlayGate.h"
#include "app/overlays/GMGUI.h"
#include "app/input/InputHandler.h"
#include "engine/core/RuntimeState.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace vantor::app {

using engine::Gui;
using engine::GuiLayout;

namespace {
constexpr float kStepSeconds = 5;
constexpr int kWindowId = 0x44424743;  // the console's window id

struct DebugConsoleState {
    engine::Ref<DebugConsole> instance;  // the console that woke last
};
engine::StateSlot<DebugConsoleState> debugConsoleState;
}  // namespace

VANTOR_STATE(kDebugConsoleState, "DebugConsole", debugConsoleState);

DebugConsole::DebugConsole()
    : halfwidth_(float(engine::Screen::width()) / 2), halfheight_(float(engine::Screen::height()) / 2) {}

// Prefers the console recorded by Awake, then searches the root objects of the scenes, and creates
// one as a last resort. A static call such as Log can therefore bring a console into being.
DebugConsole* DebugConsole::instance() {
    if (DebugConsole* c = debugConsoleState.Get("DebugConsole").instance.get()) return c;
    auto find = []() -> DebugConsole* {
        for (int i = 0; i < engine::SceneManager::sceneCount(); ++i) {
            std::vector<engine::GameObject*> roots;
            engine::SceneManager::GetSceneAt(i)->GetRootGameObjects(roots);
            for (engine::GameObject* r : roots)
                if (auto* c = r->GetComponentInChildren<DebugConsole>(true)) return c;
        }
        return nullptr;
    };
    if (DebugConsole* c = find()) return c;
    engine::GameObject::Create("DebugConsoleController")->AddComponent<DebugConsole>();
    return find();
}

bool DebugConsole::isVisible() { return instance()->visible; }

void DebugConsole::set_isVisible(bool on) {
    DebugConsole* c = instance();
    c->visible = on;
    if (on) c->Display();
}

void DebugConsole::Log(const std::string& message) { instance()->AddMessage(message); }
void DebugConsole::Log(const std::string& message, const std::string& color) { instance()->AddMessage(message, color); }
void DebugConsole::Clear() { instance()->ClearMessages(); }

void DebugConsole::AddMessage(const std::string& message) { AddMessage(message, "normal"); }

void DebugConsole::AddMessage(const std::string& message, const std::string& color) {
    messages_.push_back(message);
    // An unknown colour name falls back to normal. One colour is pushed per message to keep the
    // lists the same length.
    colors_.push_back(color == "warning" ? warning : color == "error" ? error : normal);
    Display();
}

void DebugConsole::ClearMessages() {
    messages_.clear();
    colors_.clear();
    Display();
}

void DebugConsole::Display() {
    // The visible flag gates trimming and autoscroll, not drawing, which depends on the component
    // being enabled. set_isVisible(true) calls this to catch up.
    if (!visible) return;
    if (int(messages_.size()) > maxMessages) Prune();
    updateScrollPos_ = true;
}

void DebugConsole::Prune() {
    if (int(messages_.size()) <= maxMessages) return;
    // Drops the oldest entries: with a limit of 100 and 103 messages, the first 3 go. A negative
    // limit counts as 0, so the subtraction cannot exceed the list size.
    size_t drop = messages_.size() - size_t(std::max(maxMessages, 0));
    messages_.erase(messages_.begin(), messages_.begin() + ptrdiff_t(drop));
    colors_.erase(colors_.begin(), colors_.begin() + ptrdiff_t(drop));
}

// The cast holds because DrawWindow stores only a GMGUI component in this reference.
GMGUI* DebugConsole::gMGUI() const { return static_cast<GMGUI*>(gMGUI_.get()); }

int DebugConsole::checkMouseByPos() const {
    // On phones the pointer is the first finger.
    engine::Vector2 p;
    if (engine::Input::touchCount() > 0) {
        p = engine::Input::GetTouch(0).position;
    } else {
        engine::Vector3 m = engine::Input::mousePosition();
        p = engine::Vector2(m.x, m.y);
    }
    // Quadrants run clockwise: 1 upper right, 2 lower right, 3 lower left, 4 upper left; a point
    // exactly on a centre line gives 0. With half sizes 500 and 300, (700, 100) gives 2.
    if (p.x == halfwidth_ || p.y == halfheight_) return 0;
    bool right = p.x > halfwidth_, upper = p.y > halfheight_;
    if (right) return upper ? 1 : 2;
    return upper ? 4 : 3;
}

void DebugConsole::Awake() {
    debugConsoleState.Get("DebugConsole").instance = this;
    drawer_ = Gui::AddDrawer([this] { OnGUI(); });
}

void DebugConsole::Start() {
    // The console starts closed, yet the subscriptions below keep working while it is disabled,
    // which is how the gesture can open it.
    set_enabled(false);
    if (!LogSwitch || !DebugOverlayGate::Enabled()) return;
    logToken_ = engine::Application::AddLogMessageReceived(
        [this](std::string_view m, std::string_view st, engine::LogType t) { HandleLog(m, st, t); });
    contentStyle_.wordWrap = true;
    contentStyle_.bold = true;
    contentStyle_.fontSize = 22;
    using Touch = CoreFoundation::Delegate<void(const SingleTouchData&)>;
    InputHandler::SingleTouchBegin().Add(Touch::Member(this, &DebugConsole::onTurnStart));
    InputHandler::SingleTouchMoving().Add(Touch::Member(this, &DebugConsole::onTurn));
    InputHandler::SingleTouchEnd().Add(Touch::Member(this, &DebugConsole::onTurnEnd));
    // Tells OnDestroy that there are subscriptions to undo; it stays unset when the check above
    // returns early.
    listening_ = true;
}

void DebugConsole::OnDestroy() {
    // Nothing may call into a destroyed console.
    Gui::RemoveDrawer(drawer_);
    if (listening_) {
        engine::Application::RemoveLogMessageReceived(logToken_);
        // The scene may go after the runtime's states, and their handlers with them.
        if (InputHandler::HasState()) {
            using Touch = CoreFoundation::Delegate<void(const SingleTouchData&)>;
            InputHandler::SingleTouchBegin().Remove(Touch::Member(this, &DebugConsole::onTurnStart));
            InputHandler::SingleTouchMoving().Remove(Touch::Member(this, &DebugConsole::onTurn));
            InputHandler::SingleTouchEnd().Remove(Touch::Member(this, &DebugConsole::onTurnEnd));
        }
        listening_ = false;
    }
    // TryGet copes with a state that is already gone, and the comparison keeps a newer console's
    // entry from being wiped by an older one.
    if (DebugConsoleState* st = debugConsoleState.TryGet(); st && st->instance.get() == this) st->instance = nullptr;
}

void DebugConsole::HandleLog(std::string_view message, std::string_view, engine::LogType type) {
    // Plain log lines are dropped; whatever is neither Log nor Warning is stored as an error.
    if (type == engine::LogType::Log) return;
    AddMessage(std::string(message), type == engine::LogType::Warning ? "warning" : "error");
}

void DebugConsole::onTurnStart(const SingleTouchData&) {
    if (enabled()) return;
    keyDownTime_ = kStepSeconds;
    cureentPosIndex_ = 0;
    cureentPos_ = posIndexArry[0];
    // The gesture counts only if the touch begins in the first quadrant of the sequence.
    turning_ = checkMouseByPos() == cureentPos_;
}

void DebugConsole::onTurn(const SingleTouchData&) {
    if (!turning_) return;
    int next = cureentPosIndex_ + 1;
    // The last quadrant was reached on an earlier move, so one more move event opens the console;
    // lifting the finger before that cancels. The test also keeps the index below within the
    // array.
    if (next == int(posIndexArry.size())) {
        set_enabled(true);
        turning_ = false;
        engine::Console::Log("转完");
        return;
    }
    int q = checkMouseByPos();
    if (q == cureentPos_) {
        // Each move event that stays in the quadrant uses up some of its 5 seconds: at 0.02 s a
        // frame, about 250 events. Entering the next quadrant refills the time.
        keyDownTime_ -= engine::Time::deltaTime();
        if (keyDownTime_ < 0) turning_ = false;
    } else if (q == posIndexArry[size_t(next)]) {
        cureentPosIndex_ = next;
        cureentPos_ = q;
        keyDownTime_ = kStepSeconds;
        engine::Console::Log("到下一个");
    } else {
        // Only the current quadrant or the next one in order is accepted, so going back or
        // skipping ahead ends the attempt until a new touch.
        engine::Console::Log("转错");
        turning_ = false;
    }
}

void DebugConsole::onTurnEnd(const SingleTouchData&) { turning_ = false; }

void DebugConsole::OnGUI() {
    if (!isActiveAndEnabled() || !DebugOverlayGate::Enabled()) return;
    // The returned rectangle is kept so that a dragged window stays where it was put.
    window01 = Gui::Window(
        kWindowId, window01, [this](int id) { DrawWindow(id); }, "Debug");
}

void DebugConsole::DrawWindow(int) {
    Gui::DragWindow(engine::Rect(0, 0, 800, 30));
    Gui::Space(35);
    Gui::BeginHorizontal();
    if (Gui::Button("日志", GuiLayout::Size(80, 40))) isShowLog_ = !isShowLog_;
    if (Gui::Button("ClearLog", GuiLayout::Size(80, 40))) Clear();
    if (Gui::Button("ShowGM", GuiLayout::Size(80, 40))) {
        // Created on the first press and reused afterwards, since Close only disables it.
        if (!gMGUI_) gMGUI_ = gameObject()->AddComponent<GMGUI>();
        if (GMGUI* g = gMGUI()) g->set_enabled(true);
    }
    if (Gui::Button("Close", GuiLayout::Size(60, 40))) {
        set_enabled(false);
        if (GMGUI* g = gMGUI()) g->set_enabled(false);
    }
    Gui::EndHorizontal();
    if (!isShowLog_ || messages_.empty()) return;
    float screenW = float(engine::Screen::width());
    GuiLayout view;
    view.maxWidth = 0.4f * screenW;
    view.height = 525;
    scrollPos_ = Gui::BeginScrollView(scrollPos_, view);
    // The label and the height measurement share this width, so the measured height fits the
    // wrapped text. A 1000 wide screen gives a 400 view and 394 for text.
    float textWidth = 0.4f * screenW - 6;
    for (size_t i = 0; i < messages_.size(); ++i) {
        engine::GuiStyle s = contentStyle_;
        s.textColor = colors_[i];
        Gui::Label(messages_[i], s, GuiLayout::MaxWidth(textWidth));
        // After new messages the offset grows by the height of all labels, three of 30 adding 90,
        // to move towards the newest. The view is already open, so it applies from the next
        // BeginScrollView.
        if (updateScrollPos_) scrollPos_.y += Gui::CalcHeight(messages_[i], s, textWidth);
    }
    updateScrollPos_ = false;
    Gui::EndScrollView();
}

VANTOR_DEFINE_TYPE(DebugConsole, "DebugConsole")
void DebugConsole::Bind(engine::ClassBuilder<DebugConsole>& b) {
    // Only settings and the window rectangle are registered; the messages and gesture progress are
    // left out.
    b.Field("normal", &DebugConsole::normal)
        .Field("warning", &DebugConsole::warning)
        .Field("error", &DebugConsole::error)
        .Field("maxMessages", &DebugConsole::maxMessages)
        .Field("visible", &DebugConsole::visible)
        .Field("LogSwitch", &DebugConsole::LogSwitch)
        .Field("window01", &DebugConsole::window01);
}

}  // namespace vantor::app
