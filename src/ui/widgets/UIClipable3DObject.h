#pragma once
#include <vector>

#include "engine/core/Ref.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace vantor::ui {

// Lets the UI's rectangular masks clip 3D renderers (particles, meshes) placed in the UI: the clip
// rectangle goes to the renderers' shared materials as "_ClipRect" in world space with the keyword
// "ENABLE_CLIP_RECT", so every user of such a material is clipped alike. Culling is left alone.
class UIClipable3DObject final : public engine::Behaviour, public engine::IClippable {
    VANTOR_OBJECT(UIClipable3DObject, engine::Behaviour)
public:
    engine::Component* clippableComponent() override { return this; }
    void RecalculateClipping() override;
    void SetClipRect(engine::Rect clipRect, bool valid) override;
    void Cull(engine::Rect, bool) override {}
    engine::RectMask2D* parentMask() const { return registeredMask(); }
    const std::vector<engine::Renderer*>& renders() const { return renders_; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Canvas* CacheCanvas();
    std::vector<engine::Renderer*> renders_;
    engine::Ref<engine::Canvas> cacheCanvas_;
};

}  // namespace vantor::ui
