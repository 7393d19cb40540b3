#pragma once
#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Rect.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/scene/Component.h"
#include "engine/ui/VertexHelper.h"

namespace vantor::engine {

// What a UI node hands the canvas to draw: the built mesh, its material and texture, a colour that
// multiplies the vertex colours, a cull flag and a clip rectangle in the canvas's space.
class CanvasRenderer final : public Component {
    VANTOR_OBJECT(CanvasRenderer, Component)
public:
    Color GetColor() const { return color_; }
    void SetColor(Color c) {
        color_ = c;
        ++colorSets_;
    }
    bool cull = false;
    void SetMesh(const VertexHelper& vh);
    void Clear();
    const std::vector<UIVertex>& vertices() const { return verts_; }
    int vertexCount() const { return int(verts_.size()); }
    Material* GetMaterial() const { return material_.get(); }
    void SetMaterial(Material* m) { material_ = Ref<Material>(m); }
    Texture* GetTexture() const { return texture_.get(); }
    void SetTexture(Texture* t) { texture_ = Ref<Texture>(t); }
    void EnableRectClipping(Rect r) {
        clipRect_ = r;
        clipping_ = true;
    }
    void DisableRectClipping() { clipping_ = false; }
    bool hasRectClipping() const { return clipping_; }
    Rect clipRect() const { return clipRect_; }
    // How often the colour was set: shows whether a caller left the renderer alone.
    int colorSets() const { return colorSets_; }

private:
    std::vector<UIVertex> verts_;
    Color color_{1, 1, 1, 1};
    Ref<Material> material_;
    Ref<Texture> texture_;
    Rect clipRect_;
    bool clipping_ = false;
    int colorSets_ = 0;
};

}  // namespace vantor::engine
