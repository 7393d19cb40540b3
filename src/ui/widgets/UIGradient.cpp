/*
 * Recolours a mesh in two passes over its vertices: the first finds the lowest and highest
 * coordinate along the chosen axis, the second turns each vertex's place between them into a
 * gradient colour and writes it back. The vertex's former colour, alpha included, is replaced.
 */
#include "ui/widgets/UIGradient.h"

#include <algorithm>

namespace vantor::ui {

void UIGradient::ModifyMesh(engine::VertexHelper& vh) {
    if (!isActiveAndEnabled() || vh.currentVertCount() == 0 || !gradient) return;
    if (GradientType != Type::Vertical && GradientType != Type::Horizontal) return;
    vh.GetUIVertexStream(vertexList_);
    bool vertical = GradientType == Type::Vertical;
    float lo = vertical ? vertexList_[0].position.y : vertexList_[0].position.x, hi = lo;
    for (const engine::UIVertex& v : vertexList_) {
        float c = vertical ? v.position.y : v.position.x;
        lo = std::min(lo, c);
        hi = std::max(hi, c);
    }
    float range = hi - lo;
    for (int i = 0; i < int(vertexList_.size()); ++i) {
        engine::UIVertex& v = vertexList_[size_t(i)];
        float c = vertical ? v.position.y : v.position.x;
        // With y running from 0 to 200 and Offset 0.25, a vertex at y 150 gets 0.75 - 0.25 = 0.5.
        float t = (range > 0 ? (c - lo) / range : 0) - Offset;
        v.color = engine::Color32(gradient->Evaluate(t));
        vh.SetUIVertex(v, i);
    }
}

VANTOR_DEFINE_TYPE(UIGradient, "UIGradient")
void UIGradient::Bind(engine::ClassBuilder<UIGradient>& b) {
    b.Field("GradientType", &UIGradient::GradientType)
        .Field("Offset", &UIGradient::Offset)
        .Field("gradient", &UIGradient::gradient);
}

}  // namespace vantor::ui
