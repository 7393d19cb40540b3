/*
 * Lets the base mask do its clipping, then clears the cull flag on its maskable graphics; in the
 * other order the base could cull them again.
 */
#include "ui/widgets/Rect2DMaskEx.h"

#include "engine/ui/CanvasRenderer.h"

namespace vantor::ui {

void Rect2DMaskEx::PerformClipping() {
    engine::RectMask2D::PerformClipping();
    for (engine::IClippable* c : clipTargets())
        if (auto* g = dynamic_cast<engine::MaskableGraphic*>(c->clippableComponent()))
            g->canvasRenderer()->cull = false;
}

VANTOR_DEFINE_TYPE(Rect2DMaskEx, "Rect2DMaskEx")
void Rect2DMaskEx::Bind(engine::ClassBuilder<Rect2DMaskEx>&) {}

}  // namespace vantor::ui
