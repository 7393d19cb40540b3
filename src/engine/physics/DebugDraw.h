#pragma once
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector3.h"

namespace vantor::engine {

// Debug lines for development views: kept with their colour until their time (the engine's
// scaled time) runs out; at most kMaxLines, the oldest dropped first. Nothing draws them in a
// headless run; tests and overlays read them.
class DebugDraw {
public:
    struct Line {
        Vector3 from, to;
        Color color;
        float until = 0;
    };
    static constexpr size_t kMaxLines = 4096;

    static void DrawLine(Vector3 from, Vector3 to, Color color, float duration);
    // The lines still shown now.
    static const std::vector<Line>& Lines();
    static void Clear();
};

}  // namespace vantor::engine
