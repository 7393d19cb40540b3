#pragma once
#include "engine/core/Ref.h"
#include "engine/math/Vector2.h"
#include "engine/render/Camera.h"
#include "engine/scene/Behaviour.h"

namespace vantor::engine {

class RectTransform;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

// A surface UI graphics are drawn on. A root canvas in a screen-space mode covers the screen: the
// canvas pass sizes its rect to the screen divided by the scale factor and places it so that one
// canvas unit times the scale factor is one pixel, bottom left at the origin. (Headless, a camera
// canvas is laid out like an overlay one.) A world canvas keeps its own rect and is mapped to the
// screen through its camera (or the main camera). A nested canvas draws with its root unless it
// overrides sorting, which makes it a drawing list of its own.
class Canvas final : public Behaviour {
    VANTOR_OBJECT(Canvas, Behaviour)
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    Ref<Camera> worldCamera;
    float planeDistance = 100;
    int sortingOrder = 0;
    int sortingLayerID = 0;
    bool overrideSorting = false;
    float scaleFactor() const { return scaleFactor_; }
    void set_scaleFactor(float f);  // ArgumentError unless finite and > 0
    float referencePixelsPerUnit = 100;

    bool isRootCanvas() const;
    Canvas* rootCanvas() const;
    // Draws as a list of its own: a root, or a nested canvas that overrides sorting.
    bool drawsOwnList() const { return isRootCanvas() || overrideSorting; }
    RectTransform* rectTransform() const;

    // Enabled canvases on active nodes, in the order they were enabled.
    static const std::vector<Canvas*>& allCanvases();
    // Lays out every canvas now (the pass does it every frame).
    static void ForceUpdateCanvases();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    float scaleFactor_ = 1;
};

enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };

// Sets the scale factor of the canvas on its node from the screen: a constant factor, or one that
// scales a reference resolution to the screen, matching width (0) or height (1) or between, on a
// logarithmic scale.
class CanvasScaler final : public Behaviour {
    VANTOR_OBJECT(CanvasScaler, Behaviour)
public:
    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1;
    Vector2 referenceResolution{800, 600};
    float matchWidthOrHeight = 0;
    float referencePixelsPerUnit = 100;
    // The factor for a screen of the given size.
    float ComputeScale(int screenWidth, int screenHeight) const;
    void Handle();  // applies it to the node's canvas (the canvas pass calls it)
};

}  // namespace vantor::engine

#include "engine/core/TypeRegistry.h"
VANTOR_ENUM_TYPE(vantor::engine::RenderMode, "RenderMode",
                 {{"ScreenSpaceOverlay", vantor::engine::RenderMode::ScreenSpaceOverlay},
                  {"ScreenSpaceCamera", vantor::engine::RenderMode::ScreenSpaceCamera},
                  {"WorldSpace", vantor::engine::RenderMode::WorldSpace}})
VANTOR_ENUM_TYPE(vantor::engine::ScaleMode, "ScaleMode",
                 {{"ConstantPixelSize", vantor::engine::ScaleMode::ConstantPixelSize},
                  {"ScaleWithScreenSize", vantor::engine::ScaleMode::ScaleWithScreenSize}})
