#pragma once
#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/CanvasRenderer.h"

namespace vantor::ui {

// Recolours a UI element through its canvas renderer; setting the colour it has leaves the
// renderer alone.
class UICRenderColorEx final : public engine::Behaviour {
    VANTOR_OBJECT(UICRenderColorEx, engine::Behaviour)
public:
    engine::Ref<engine::CanvasRenderer> cRender;
    engine::Color color{1, 1, 1, 1};
    void SetColor(engine::Color c);
    engine::Color CurColor() const { return color; }

protected:
    void Awake() override;
    void OnEnable() override;

private:
    engine::CanvasRenderer* Renderer();
};

}  // namespace vantor::ui
