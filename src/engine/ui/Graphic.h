#pragma once
#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/VertexHelper.h"

namespace vantor::engine {

class Canvas;
class CanvasRenderer;
class RectMask2D;
class RectTransform;

// Something a rectangular clipping mask clips. The mask that applies is the nearest enabled one
// among the node's parents; the canvas pass finds it every frame (so re-parenting is seen) and
// calls RecalculateClipping when it changed, after registering the element with the new mask.
class IClippable {
public:
    virtual ~IClippable();  // leaves its mask
    virtual Component* clippableComponent() = 0;
    // The mask changed (or the element was enabled, disabled or moved to another mask).
    virtual void RecalculateClipping() {}
    // The mask's clip rectangle in the root canvas's space; valid false: no clipping.
    virtual void SetClipRect(Rect clipRect, bool valid) = 0;
    // Hides the element when it lies wholly outside the clip rectangle.
    virtual void Cull(Rect clipRect, bool valid) = 0;
    // The mask it is registered with (the pass keeps it).
    RectMask2D* registeredMask() const;

private:
    friend class RectMask2D;
    Ref<RectMask2D> mask_;
};

// A UI element that draws through its node's canvas renderer. Its mesh is rebuilt by the canvas
// pass only when it is dirty: a change of colour, size or anything a subclass draws marks it.
class Graphic : public Behaviour {
    VANTOR_OBJECT(Graphic, Behaviour)
public:
    ~Graphic() override;
    Color color() const { return color_; }
    void set_color(Color c);
    bool raycastTarget = true;
    // The material set, or the default UI material.
    Material* material() const;
    void set_material(Material* m);
    virtual Material* materialForRendering() const { return material(); }
    // The texture drawn: the built-in white texture unless a subclass has one.
    virtual Texture* mainTexture() const;

    RectTransform* rectTransform() const;
    CanvasRenderer* canvasRenderer() const;  // the node's, added on first use
    Canvas* canvas() const;  // nearest enabled canvas among the node and its parents

    void SetVerticesDirty() { verticesDirty_ = true; }
    void SetMaterialDirty() { materialDirty_ = true; }
    void SetAllDirty() { verticesDirty_ = materialDirty_ = true; }
    bool verticesDirty() const { return verticesDirty_; }
    bool materialDirty() const { return materialDirty_; }
    // Rebuilds what is dirty (or all with force): mesh through OnPopulateMesh and the node's mesh
    // effects, material and texture into the canvas renderer. Answers whether anything was built.
    bool Rebuild(bool force = false);
    int rebuildCount() const { return rebuilds_; }

    static Material* defaultGraphicMaterial();
    static Texture2D* whiteTexture();
    static Texture2D* blackTexture();

protected:
    Graphic() = default;
    // Default: one quad over the rect in the graphic's colour.
    virtual void OnPopulateMesh(VertexHelper& vh);
    void OnEnable() override;
    void OnDisable() override;

private:
    Color color_{1, 1, 1, 1};
    Ref<Material> material_;
    mutable Ref<CanvasRenderer> renderer_;
    Rect builtRect_;
    bool verticesDirty_ = true, materialDirty_ = true;
    int rebuilds_ = 0;
};

// A graphic that rectangular masks clip and cull.
class MaskableGraphic : public Graphic, public IClippable {
    VANTOR_OBJECT(MaskableGraphic, Graphic)
public:
    bool maskable = true;
    Component* clippableComponent() override { return this; }
    void SetClipRect(Rect clipRect, bool valid) override;
    void Cull(Rect clipRect, bool valid) override;
    // The graphic's bounds in its root canvas's space.
    Rect canvasRect() const;

protected:
    MaskableGraphic() = default;
    void OnDisable() override;  // leaves its mask
};

// Changes a graphic's mesh after the graphic built it; every enabled effect on the node runs in
// component order.
class BaseMeshEffect : public Behaviour {
    VANTOR_OBJECT(BaseMeshEffect, Behaviour)
public:
    virtual void ModifyMesh(VertexHelper& vh) = 0;
    Graphic* graphic() const;

protected:
    BaseMeshEffect() = default;
    void OnEnable() override { MarkGraphic(); }
    void OnDisable() override { MarkGraphic(); }
    void MarkGraphic() const;
};

}  // namespace vantor::engine
