#pragma once
#include "engine/ui/Graphic.h"

namespace vantor::ui {

// An invisible raycast target: a maskable graphic whose mesh is always empty.
class Empty4Raycast final : public engine::MaskableGraphic {
    VANTOR_OBJECT(Empty4Raycast, engine::MaskableGraphic)
protected:
    void OnPopulateMesh(engine::VertexHelper& vh) override { vh.Clear(); }
};

// The same on a plain graphic.
class EmptyGraphic final : public engine::Graphic {
    VANTOR_OBJECT(EmptyGraphic, engine::Graphic)
protected:
    void OnPopulateMesh(engine::VertexHelper& vh) override { vh.Clear(); }
};

}  // namespace vantor::ui
