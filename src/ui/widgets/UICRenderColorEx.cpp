#include "ui/widgets/UICRenderColorEx.h"

#include "engine/scene/GameObject.h"

namespace vantor::ui {

void UICRenderColorEx::Awake() {
    if (!cRender) cRender = engine::Ref<engine::CanvasRenderer>(gameObject()->GetComponent<engine::CanvasRenderer>());
}

void UICRenderColorEx::OnEnable() {
    if (cRender) cRender->SetColor(color);
}

void UICRenderColorEx::SetColor(engine::Color c) {
    if (c == color) return;
    color = c;
    if (cRender) cRender->SetColor(c);
}

VANTOR_DEFINE_TYPE(UICRenderColorEx, "UICRenderColorEx")
void UICRenderColorEx::Bind(engine::ClassBuilder<UICRenderColorEx>& b) {
    b.Field("cRender", &UICRenderColorEx::cRender)
        .Field("color", &UICRenderColorEx::color)
        .Method("SetColor", &UICRenderColorEx::SetColor)
        .Property("CurColor", &UICRenderColorEx::CurColor, &UICRenderColorEx::SetColor);
}

}  // namespace vantor::ui
