#pragma once
#include "engine/core/TypeRegistry.h"
#include <cstdint>

#include "engine/math/Rect.h"

namespace vantor::engine {

struct TypeInfo;

enum class ScreenOrientation : int32_t {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    AutoRotation = 5,
};

// Special values of Screen::sleepTimeout (otherwise seconds).
struct SleepTimeout {
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;
};

// The screen as stored values (static): the player or a test sets them; input injection may change
// the size. Pixels start at the bottom left. Main thread.
class Screen {
public:
    static int width();
    static int height();
    // Refuses sizes below 1 pixel. A safe area that no longer fits is clipped to the new size.
    static void SetResolution(int width, int height);
    // The full screen unless set; SetSafeArea clips to the screen.
    static Rect safeArea();
    static void SetSafeArea(Rect area);
    static float dpi();
    static void SetDpi(float dpi);
    static int sleepTimeout();
    static void set_sleepTimeout(int value);
    static ScreenOrientation orientation();
    static void set_orientation(ScreenOrientation o);

    VANTOR_STATIC_LIBRARY()
};

}  // namespace vantor::engine

VANTOR_ENUM_TYPE(vantor::engine::ScreenOrientation, "ScreenOrientation",
                 {{"Portrait", vantor::engine::ScreenOrientation::Portrait},
                  {"PortraitUpsideDown", vantor::engine::ScreenOrientation::PortraitUpsideDown},
                  {"LandscapeLeft", vantor::engine::ScreenOrientation::LandscapeLeft},
                  {"LandscapeRight", vantor::engine::ScreenOrientation::LandscapeRight},
                  {"AutoRotation", vantor::engine::ScreenOrientation::AutoRotation}})
