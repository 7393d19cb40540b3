/*
 * Keeps the list of enabled canvases that the canvas pass walks, and works out the scale of root
 * canvases. Enabling and disabling a canvas edits that shared list. During a pass, an enabled
 * scaler's Handle turns the screen size into a factor through ComputeScale and stores it with
 * set_scaleFactor, before the pass divides the screen by that factor to size the canvas's rect.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/RuntimeState.h"
#include "engine/runtime/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/RectTransform.h"

namespace vantor::engine {

namespace {
struct CanvasState {
    std::vector<Canvas*> enabled;
};
StateSlot<CanvasState> canvasState;
std::vector<Canvas*>& Canvases() { return canvasState.Get("Canvases").enabled; }
}  // namespace

VANTOR_STATE(kCanvasState, "Canvases", canvasState);

void Canvas::set_scaleFactor(float f) {
    if (!std::isfinite(f) || f <= 0) throw ArgumentError("Canvas.scaleFactor must be a finite number above 0");
    scaleFactor_ = f;
}

// Walks all the way up, each enabled canvas replacing the last, so the outermost wins; with none
// above, the canvas is its own root even when disabled. RootOf in the canvas pass repeats this
// rule, so change both together.
Canvas* Canvas::rootCanvas() const {
    Canvas* root = const_cast<Canvas*>(this);
    for (Transform* t = transform()->parent(); t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) root = c;
    return root;
}

bool Canvas::isRootCanvas() const { return rootCanvas() == this; }

RectTransform* Canvas::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

void Canvas::OnEnable() {
    auto& l = Canvases();
    // Appending keeps enabling order, which breaks ties between equal sorting orders; the search
    // prevents a canvas being listed, and drawn, twice.
    if (std::find(l.begin(), l.end(), this) == l.end()) l.push_back(this);
}

void Canvas::OnDisable() {
    if (CanvasState* s = canvasState.TryGet()) std::erase(s->enabled, this);
}

const std::vector<Canvas*>& Canvas::allCanvases() { return Canvases(); }

void Canvas::ForceUpdateCanvases() { CanvasUpdate::RunPass(); }

VANTOR_DEFINE_TYPE(Canvas, "Canvas")
void Canvas::Bind(ClassBuilder<Canvas>& b) {
    b.Field("renderMode", &Canvas::renderMode)
        .Field("worldCamera", &Canvas::worldCamera)
        .Field("planeDistance", &Canvas::planeDistance)
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Field("sortingLayerID", &Canvas::sortingLayerID)
        .Field("overrideSorting", &Canvas::overrideSorting)
        .Field("referencePixelsPerUnit", &Canvas::referencePixelsPerUnit)
        .Property("scaleFactor", &Canvas::scaleFactor, &Canvas::set_scaleFactor, PropSerialized)
        .Property("isRootCanvas", &Canvas::isRootCanvas)
        .Property("rootCanvas", &Canvas::rootCanvas)
        .StaticMethod("ForceUpdateCanvases", &Canvas::ForceUpdateCanvases);
}

// With a reference of 800x600 and a 1600x600 screen, logW is 1 and logH is 0; a match of 0.5 gives
// 2^0.5, about 1.41.
float CanvasScaler::ComputeScale(int w, int h) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1;
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || w <= 0 || h <= 0) return 1;
    float logW = std::log2(float(w) / referenceResolution.x);
    float logH = std::log2(float(h) / referenceResolution.y);
    float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    return std::exp2(logW + (logH - logW) * m);
}

void CanvasScaler::Handle() {
    Canvas* c = gameObject()->GetComponent<Canvas>();
    if (!c || !c->isRootCanvas() || c->renderMode == RenderMode::WorldSpace) return;
    float f = ComputeScale(Screen::width(), Screen::height());
    // An infinite scaleFactor or a NaN match can get this far; the canvas then keeps its previous
    // factor, where the setter would throw mid-pass.
    if (std::isfinite(f) && f > 0) c->set_scaleFactor(f);
    c->referencePixelsPerUnit = referencePixelsPerUnit;
}

VANTOR_DEFINE_TYPE(CanvasScaler, "CanvasScaler")
void CanvasScaler::Bind(ClassBuilder<CanvasScaler>& b) {
    b.Field("uiScaleMode", &CanvasScaler::uiScaleMode)
        .Field("scaleFactor", &CanvasScaler::scaleFactor)
        .Field("referenceResolution", &CanvasScaler::referenceResolution)
        .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
        .Field("referencePixelsPerUnit", &CanvasScaler::referencePixelsPerUnit);
}

}  // namespace vantor::engine
