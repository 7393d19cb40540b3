#pragma once
#include <memory>
#include <vector>

#include "engine/curves/Gradient.h"
#include "engine/ui/Graphic.h"

namespace vantor::ui {

// Paints the vertex colours of the node's graphic with a gradient along y (Vertical) or x
// (Horizontal), position 0 at the mesh's lowest coordinate and 1 at its highest, minus Offset. A
// mesh of no extent along the axis is painted with the colour at -Offset.
class UIGradient final : public engine::BaseMeshEffect {
    VANTOR_OBJECT(UIGradient, engine::BaseMeshEffect)
public:
    enum class Type { Vertical = 0, Horizontal = 1 };
    Type GradientType = Type::Vertical;
    float Offset = 0;
    std::shared_ptr<engine::Gradient> gradient = std::make_shared<engine::Gradient>();
    void ModifyMesh(engine::VertexHelper& vh) override;

private:
    std::vector<engine::UIVertex> vertexList_;
};

}  // namespace vantor::ui

#include "engine/core/TypeRegistry.h"
VANTOR_ENUM_TYPE(vantor::ui::UIGradient::Type, "UIGradient.Type",
                 {{"Vertical", vantor::ui::UIGradient::Type::Vertical},
                  {"Horizontal", vantor::ui::UIGradient::Type::Horizontal}})
