#include "engine/runtime/Screen.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::engine {
namespace {

struct ScreenState {
    int width = 1280;
    int height = 720;
    std::optional<Rect> safeArea;
    float dpi = 96;
    int sleepTimeout = SleepTimeout::SystemSetting;
    ScreenOrientation orientation = ScreenOrientation::LandscapeLeft;
};

StateSlot<ScreenState> screenState;

ScreenState& ScreenS() { return screenState.Get("Screen"); }

Rect Clip(Rect r) {
    const ScreenState& s = ScreenS();
    float x0 = std::clamp(r.xMin(), 0.0f, float(s.width)), x1 = std::clamp(r.xMax(), 0.0f, float(s.width));
    float y0 = std::clamp(r.yMin(), 0.0f, float(s.height)), y1 = std::clamp(r.yMax(), 0.0f, float(s.height));
    return Rect::MinMaxRect(x0, y0, x1, y1);
}

}  // namespace

VANTOR_STATE(kScreenState, "Screen", screenState);

int Screen::width() { return ScreenS().width; }
int Screen::height() { return ScreenS().height; }

void Screen::SetResolution(int width, int height) {
    if (width < 1 || height < 1) throw ArgumentError("screen size must be at least 1 x 1");
    ScreenS().width = width;
    ScreenS().height = height;
    if (ScreenS().safeArea) ScreenS().safeArea = Clip(*ScreenS().safeArea);
}

Rect Screen::safeArea() {
    return ScreenS().safeArea ? *ScreenS().safeArea : Rect(0, 0, float(ScreenS().width), float(ScreenS().height));
}
void Screen::SetSafeArea(Rect area) {
    if (!std::isfinite(area.x) || !std::isfinite(area.y) || !std::isfinite(area.width) || !std::isfinite(area.height))
        throw ArgumentError("safe area must be finite");
    ScreenS().safeArea = Clip(area);
}

float Screen::dpi() { return ScreenS().dpi; }
void Screen::SetDpi(float dpi) { ScreenS().dpi = std::isfinite(dpi) && dpi > 0 ? dpi : 0; }  // 0: unknown
int Screen::sleepTimeout() { return ScreenS().sleepTimeout; }
void Screen::set_sleepTimeout(int value) { ScreenS().sleepTimeout = value; }
ScreenOrientation Screen::orientation() { return ScreenS().orientation; }
void Screen::set_orientation(ScreenOrientation o) { ScreenS().orientation = o; }

VANTOR_DEFINE_STATIC_LIBRARY(Screen, "Screen")
void Screen::Bind(ClassBuilder<void>& b) {
    b.StaticProperty<int>("width", &Screen::width)
        .StaticProperty<int>("height", &Screen::height)
        .StaticProperty<Rect>("safeArea", &Screen::safeArea)
        .StaticProperty<float>("dpi", &Screen::dpi)
        .StaticProperty<int>("sleepTimeout", &Screen::sleepTimeout, &Screen::set_sleepTimeout)
        .StaticProperty<ScreenOrientation>("orientation", &Screen::orientation, &Screen::set_orientation)
        .StaticMethod("SetResolution", [](int w, int h) { Screen::SetResolution(w, h); })
        .Constant("NeverSleep", SleepTimeout::NeverSleep)
        .Constant("SystemSetting", SleepTimeout::SystemSetting);
}

}  // namespace vantor::engine
