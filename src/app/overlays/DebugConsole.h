#pragma once
#include <array>
#include <string>
#include <vector>

#include "engine/gui/Gui.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/runtime/Console.h"
#include "engine/scene/Behaviour.h"

namespace vantor::app {

struct SingleTouchData;
class GMGUI;

// The on-screen log console: lists the latest warnings and errors of the engine log and opens the
// game-master window. It is opened by a touch that passes through the eight screen quadrants of
// posIndexArry in order; it does nothing unless LogSwitch is on and the overlay gate is open.
class DebugConsole : public engine::Behaviour {
    VANTOR_OBJECT(DebugConsole, engine::Behaviour)
public:
    DebugConsole();

    engine::Color normal = engine::Color(0, 1, 0, 1);
    engine::Color warning = engine::Color(1, 0.92f, 0.016f, 1);
    engine::Color error = engine::Color(1, 0, 0, 1);
    int maxMessages = 30;
    bool visible = true;
    bool LogSwitch = false;
    std::array<int, 8> posIndexArry{3, 1, 4, 2, 3, 2, 4, 1};
    engine::Rect window01{200, 0, 800, 600};

    static DebugConsole* instance();
    static bool isVisible();
    static void set_isVisible(bool on);
    static void Log(const std::string& message);
    static void Log(const std::string& message, const std::string& color);
    static void Clear();

    void AddMessage(const std::string& message);
    void AddMessage(const std::string& message, const std::string& color);
    void ClearMessages();
    void Display();
    void Prune();

    const std::vector<std::string>& messages() const { return messages_; }
    const std::vector<engine::Color>& colors() const { return colors_; }
    bool isShowLog() const { return isShowLog_; }
    bool Turning() const { return turning_; }
    GMGUI* gMGUI() const;
    engine::Vector2 scrollPos() const { return scrollPos_; }

    // Quadrant of the pointer: 1 upper right, 2 lower right, 3 lower left, 4 upper left, 0 on a centre line.
    int checkMouseByPos() const;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void HandleLog(std::string_view message, std::string_view stackTrace, engine::LogType type);
    void onTurnStart(const SingleTouchData& data);
    void onTurn(const SingleTouchData& data);
    void onTurnEnd(const SingleTouchData& data);
    void OnGUI();
    void DrawWindow(int id);

    std::vector<std::string> messages_;
    std::vector<engine::Color> colors_;
    float keyDownTime_ = 0;
    int cureentPosIndex_ = 0;
    int cureentPos_ = 0;
    bool turning_ = false;
    float halfwidth_ = 0, halfheight_ = 0;
    bool isShowLog_ = false;
    engine::GuiStyle contentStyle_;
    engine::Vector2 scrollPos_{0, 40};
    bool updateScrollPos_ = true;
    engine::Ref<engine::Component> gMGUI_;
    int logToken_ = 0;
    int drawer_ = 0;
    bool listening_ = false;
};

}  // namespace vantor::app
