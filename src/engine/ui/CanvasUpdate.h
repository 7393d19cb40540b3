#pragma once
#include <cstdint>

namespace vantor::engine {

class Canvas;
class RectTransform;

// The canvas pass, run by the frame loop in its render step before the cameras: for every root
// canvas (by sorting order, then enabling order) it applies the scaler and lays the canvas out,
// runs the layout groups and size fitters, finds each clippable's mask, rebuilds the dirty graphics, clips, and adds
// the canvas's draw list to the frame trace (RenderDevice::trace().uiDraws()). A frame in which
// nothing changed rebuilds nothing and allocates nothing.
class CanvasUpdate {
public:
    static void RunPass();
    // Lays out one rect and its subtree now, layout groups and size fitters included.
    static void ForceRebuildLayoutImmediate(RectTransform* rect);
    struct Stats {
        int64_t passes = 0;
        int64_t meshesBuilt = 0;  // graphics rebuilt
        int graphicsDrawn = 0;  // in the last pass
    };
    static Stats& stats();
};

}  // namespace vantor::engine
