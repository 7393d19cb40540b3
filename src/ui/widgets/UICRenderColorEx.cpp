/*
 * Holds a colour and pushes it to the canvas renderer of the same node, on enable and whenever the
 * stored colour changes. The renderer is looked up on demand and then kept; a colour set before
 * one exists stays stored, and OnEnable applies it later.
 */
#include "ui/widgets/UICRenderColorEx.h"

#include "engine/scene/GameObject.h"

namespace vantor::ui {

// The node's renderer may come after this component (a graphic adds it when it wakes).
engine::CanvasRenderer* UICRenderColorEx::Renderer() {
    if (!cRender) cRender = engine::Ref<engine::CanvasRenderer>(gameObject()->GetComponent<engine::CanvasRenderer>());
    return cRender.get();
}

void UICRenderColorEx::Awake() { Renderer(); }

void UICRenderColorEx::OnEnable() {
    if (engine::CanvasRenderer* r = Renderer()) r->SetColor(color);
}

void UICRenderColorEx::SetColor(engine::Color c) {
    // The comparison is with the stored colour, so the renderer's own current tint plays no part.
    if (c == color) return;
    color = c;
    if (engine::CanvasRenderer* r = Renderer()) r->SetColor(c);
}

VANTOR_DEFINE_TYPE(UICRenderColorEx, "UICRenderColorEx")
void UICRenderColorEx::Bind(engine::ClassBuilder<UICRenderColorEx>& b) {
    b.Field("cRender", &UICRenderColorEx::cRender)
        .Field("color", &UICRenderColorEx::color)
        .Method("SetColor", &UICRenderColorEx::SetColor)
        .Property("CurColor", &UICRenderColorEx::CurColor, &UICRenderColorEx::SetColor);
}

}  // namespace vantor::ui
