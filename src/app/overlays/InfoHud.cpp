/*
 * Counts Update calls and shows their average rate on a label; Awake registers the drawer, Start
 * sets the time base and layout, and the value stays 0.00 until the first interval has passed.
 */
#include "app/overlays/InfoHud.h"

#include <fmt/format.h>

#include "app/overlays/DebugOverlayGate.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"

namespace vantor::app {

void InfoHud::Awake() {
    drawer_ = engine::Gui::AddDrawer([this] {
        if (!isActiveAndEnabled() || !DebugOverlayGate::Enabled()) return;
        engine::Gui::Label(textRect_, fmt::format(" {:.2f}", fps_), titleStyle2_);
    });
}

void InfoHud::Start() {
    frames_ = 0;
    lastInterval_ = engine::Time::realtimeSinceStartupAsDouble();
    titleStyle2_ = engine::GuiStyle{};
    titleStyle2_.fontSize = 20;
    titleStyle2_.textColor = engine::Color(1, 0.92f, 0.016f, 1);
    // Placed once from the width at start, so a later change of screen width does not move it.
    textRect_ = engine::Rect(float(engine::Screen::width()) - 100, 0, 100, 30);
}

void InfoHud::Update() {
    ++frames_;
    double now = engine::Time::realtimeSinceStartupAsDouble();
    if (now > lastInterval_ + updateInterval) {
        // Divides by the time really elapsed, not by updateInterval: 33 frames over 0.55 s give
        // 60.
        fps_ = float(frames_ / (now - lastInterval_));
        frames_ = 0;
        lastInterval_ = now;
    }
}

void InfoHud::OnDestroy() { engine::Gui::RemoveDrawer(drawer_); }

VANTOR_DEFINE_TYPE(InfoHud, "InfoHud")
void InfoHud::Bind(engine::ClassBuilder<InfoHud>& b) { b.Field("updateInterval", &InfoHud::updateInterval); }

}  // namespace vantor::app
