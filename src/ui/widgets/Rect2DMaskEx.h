#pragma once
#include "engine/ui/RectMask2D.h"

namespace vantor::ui {

// A rectangular mask whose maskable graphics are clipped by the shader but never culled, so
// elements moving in from outside (scrolling) keep their meshes.
class Rect2DMaskEx final : public engine::RectMask2D {
    VANTOR_OBJECT(Rect2DMaskEx, engine::RectMask2D)
public:
    void PerformClipping() override;
};

}  // namespace vantor::ui
