/*
 * Turns changes to UI elements into draw data. Setters only mark a graphic dirty; Rebuild later
 * lets OnPopulateMesh fill a shared vertex helper, runs the node's enabled mesh effects over it,
 * and hands mesh, material and texture to the canvas renderer on the same node. Maskable graphics
 * also receive a clip rectangle and pass clipping and culling on to that renderer. The default
 * material and solid textures are created on demand in one shared state.
 */
#include "engine/ui/Graphic.h"

#include <memory>

#include "engine/core/RuntimeState.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasRenderer.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"

namespace vantor::engine {

namespace {
// The built-in resources every graphic may use, made on first use, and the mesh builder graphics
// share while they rebuild (one at a time, on the main thread).
struct GraphicState {
    // Owned here; the static getters hand out raw pointers that callers must not delete.
    std::unique_ptr<Texture2D> white, black;
    std::unique_ptr<Material> defaultMaterial;
    VertexHelper scratch;
};
StateSlot<GraphicState> graphicState;
GraphicState& GraphicS() { return graphicState.Get("Graphics"); }

// Every one of the 4 by 4 texels gets the same colour, so any UV samples that colour.
std::unique_ptr<Texture2D> SolidTexture(const char* name, Color c) {
    auto t = std::make_unique<Texture2D>(4, 4);
    t->set_name(name);
    Color px[16];
    for (Color& p : px) p = c;
    t->SetPixels(px);
    t->Apply();
    return t;
}
}  // namespace

VANTOR_STATE(kGraphicState, "Graphics", graphicState);

// --- VertexHelper

void VertexHelper::AddTriangle(int a, int b, int c) {
    // Indices may only name vertices already added, so vertices go in before their triangles. With
    // 4 vertices, 0 to 3 pass and 4 throws, before anything is appended.
    int n = int(verts_.size());
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n)
        throw ArgumentError("VertexHelper.AddTriangle: index out of the vertex range");
    indices_.push_back(a);
    indices_.push_back(b);
    indices_.push_back(c);
}

void VertexHelper::AddUIVertexQuad(const UIVertex (&q)[4]) {
    // Corners must come in order around the quad, because the two triangles share the diagonal
    // from the first to the third. With 4 vertices already present, the new ones are 4 to 7 and
    // the triangles 4, 5, 6 and 6, 7, 4.
    int start = int(verts_.size());
    for (const UIVertex& v : q) verts_.push_back(v);
    AddTriangle(start, start + 1, start + 2);
    AddTriangle(start + 2, start + 3, start);
}

UIVertex& VertexHelper::Vert(int i) {
    if (i < 0 || i >= int(verts_.size())) throw ArgumentError("VertexHelper: vertex index out of range");
    return verts_[size_t(i)];
}

// --- CanvasRenderer

void CanvasRenderer::SetMesh(const VertexHelper& vh) { verts_.assign(vh.verts().begin(), vh.verts().end()); }
void CanvasRenderer::Clear() { verts_.clear(); }

VANTOR_DEFINE_TYPE(CanvasRenderer, "CanvasRenderer")
void CanvasRenderer::Bind(ClassBuilder<CanvasRenderer>& b) {
    b.Method("GetColor", &CanvasRenderer::GetColor)
        .Method("SetColor", &CanvasRenderer::SetColor)
        .Field("cull", &CanvasRenderer::cull, PropNone)
        .Property("hasRectClipping", &CanvasRenderer::hasRectClipping)
        .Method("EnableRectClipping", &CanvasRenderer::EnableRectClipping)
        .Method("DisableRectClipping", &CanvasRenderer::DisableRectClipping)
        .Method("Clear", &CanvasRenderer::Clear);
}

// --- Graphic

Graphic::~Graphic() = default;

void Graphic::set_color(Color c) {
    // Setting the same colour again must not cost a mesh rebuild. The colour is baked into the
    // vertices, so a real change dirties those and not the material.
    if (c == color_) return;
    color_ = c;
    SetVerticesDirty();
}

Material* Graphic::material() const { return material_ ? material_.get() : defaultGraphicMaterial(); }

void Graphic::set_material(Material* m) {
    // Compares with the stored material, not with the default that material() falls back to.
    // Setting null brings the default back.
    if (m == material_.get()) return;
    material_ = Ref<Material>(m);
    SetMaterialDirty();
}

Texture* Graphic::mainTexture() const { return whiteTexture(); }

RectTransform* Graphic::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

CanvasRenderer* Graphic::canvasRenderer() const {
    // Looks up the node's renderer once and caches it; a node without one gets it added here, so
    // this const getter can change the node.
    if (!renderer_) {
        auto* r = gameObject()->GetComponent<CanvasRenderer>();
        if (!r) r = static_cast<CanvasRenderer*>(gameObject()->AddComponent(CanvasRenderer::StaticType()));
        renderer_ = Ref<CanvasRenderer>(r);
    }
    return renderer_.get();
}

Canvas* Graphic::canvas() const {
    // A disabled canvas does not end the search; the walk goes on to the parents above it. Null
    // means that no enabled canvas was found.
    for (Transform* t = transform(); t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) return c;
    return nullptr;
}

Material* Graphic::defaultGraphicMaterial() {
    GraphicState& s = GraphicS();
    if (!s.defaultMaterial) {
        s.defaultMaterial = std::make_unique<Material>(Shader::Find("UI/Default"));
        s.defaultMaterial->set_name("Default UI Material");
    }
    return s.defaultMaterial.get();
}

Texture2D* Graphic::whiteTexture() {
    GraphicState& s = GraphicS();
    if (!s.white) s.white = SolidTexture("WhiteTexture", Color::white());
    return s.white.get();
}

Texture2D* Graphic::blackTexture() {
    GraphicState& s = GraphicS();
    if (!s.black) s.black = SolidTexture("BlackTexture", Color::black());
    return s.black.get();
}

// Emits the corners as bottom left, top left, top right, bottom right, with UVs from 0 to 1, so
// the whole texture is stretched over the rect. A node without a RectTransform gives a default
// Rect.
void Graphic::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    Rect r = rectTransform() ? rectTransform()->rect() : Rect();
    Color32 c(color_);
    vh.AddVert(Vector3(r.xMin(), r.yMin(), 0), c, Vector2(0, 0));
    vh.AddVert(Vector3(r.xMin(), r.yMax(), 0), c, Vector2(0, 1));
    vh.AddVert(Vector3(r.xMax(), r.yMax(), 0), c, Vector2(1, 1));
    vh.AddVert(Vector3(r.xMax(), r.yMin(), 0), c, Vector2(1, 0));
    vh.AddTriangle(0, 1, 2);
    vh.AddTriangle(2, 3, 0);
}

bool Graphic::Rebuild(bool force) {
    Rect r = rectTransform() ? rectTransform()->rect() : Rect();
    // Nothing notifies the graphic of a resize, so the rect is compared with the one of the last
    // build on each call.
    if (!(r == builtRect_)) verticesDirty_ = true;
    if (!force && !verticesDirty_ && !materialDirty_) return false;
    CanvasRenderer* cr = canvasRenderer();
    if (force || verticesDirty_) {
        VertexHelper& vh = GraphicS().scratch;
        // Overrides of OnPopulateMesh may append without clearing, so leftovers of the previously
        // built graphic must go here.
        vh.Clear();
        OnPopulateMesh(vh);
        // Effects run after the graphic's own vertices exist, and each one sees the result of
        // those before it.
        for (Component* c : gameObject()->components())
            if (auto* e = dynamic_cast<BaseMeshEffect*>(c); e && e->isActiveAndEnabled()) e->ModifyMesh(vh);
        cr->SetMesh(vh);
        builtRect_ = r;
    }
    // Sent on every rebuild, even when only the vertices changed; a change of material alone skips
    // the mesh block above.
    cr->SetMaterial(materialForRendering());
    cr->SetTexture(mainTexture());
    // Cleared only after everything was handed over: if a step above throws, the graphic stays
    // dirty and the next pass tries again.
    verticesDirty_ = materialDirty_ = false;
    ++rebuilds_;
    return true;
}

void Graphic::OnEnable() {
    canvasRenderer();  // there from the start, for the node's other components
    SetAllDirty();
}

void Graphic::OnDisable() {
    // Tests the cached pointer rather than calling canvasRenderer(), which would add a renderer
    // just to empty it.
    if (renderer_) renderer_->Clear();
    SetAllDirty();
}

VANTOR_DEFINE_TYPE(Graphic, "Graphic")
void Graphic::Bind(ClassBuilder<Graphic>& b) {
    b.Abstract()
        .Property("color", &Graphic::color, &Graphic::set_color, PropSerialized)
        .Property("material", &Graphic::material, &Graphic::set_material)
        .Field("raycastTarget", &Graphic::raycastTarget)
        .Property("mainTexture", &Graphic::mainTexture)
        .Property("rectTransform", &Graphic::rectTransform)
        .Property("canvasRenderer", &Graphic::canvasRenderer)
        .Property("canvas", &Graphic::canvas)
        .Method("SetVerticesDirty", &Graphic::SetVerticesDirty)
        .Method("SetMaterialDirty", &Graphic::SetMaterialDirty)
        .Method("SetAllDirty", &Graphic::SetAllDirty);
}

// --- MaskableGraphic and clippables

RectMask2D* IClippable::registeredMask() const { return mask_.get(); }

IClippable::~IClippable() {
    // The derived object is already destroyed at this point, so the mask may use the pointer only
    // to drop it, not to call SetClipRect or Cull on it.
    if (RectMask2D* m = mask_.get()) m->Forget(this);
}

// Gives the axis-aligned box around the four corners in root canvas space. For a rotated element
// it is larger than the element: a unit square turned by 45 degrees yields about 1.41 by 1.41.
// Without a RectTransform or an enabled canvas the result is a default Rect.
Rect MaskableGraphic::canvasRect() const {
    RectTransform* rt = rectTransform();
    Canvas* c = canvas();
    if (!rt || !c) return Rect();
    Canvas* root = c->rootCanvas();
    auto corners = rt->GetWorldCorners();
    const Matrix4x4 toCanvas = root->transform()->worldToLocalMatrix();  // one inverse, not four
    // Starts inverted, so the first corner sets both bounds.
    Vector2 mn(1e30f, 1e30f), mx(-1e30f, -1e30f);
    for (auto& w : corners) {
        Vector3 p = toCanvas.MultiplyPoint3x4(w);
        mn = Vector2::Min(mn, Vector2(p.x, p.y));
        mx = Vector2::Max(mx, Vector2(p.x, p.y));
    }
    return Rect::MinMaxRect(mn.x, mn.y, mx.x, mx.y);
}

void MaskableGraphic::SetClipRect(Rect clipRect, bool valid) {
    if (valid) {
        canvasRenderer()->EnableRectClipping(clipRect);
    } else {
        // No longer under a mask: nothing clips or culls it.
        canvasRenderer()->DisableRectClipping();
        canvasRenderer()->cull = false;
    }
}

void MaskableGraphic::Cull(Rect clipRect, bool valid) {
    // An invalid rectangle hides the graphic here, whereas in SetClipRect it lifts the clipping. A
    // partial overlap keeps it drawn and leaves the rest to the clipping.
    bool cull = !valid || !clipRect.Overlaps(canvasRect());
    canvasRenderer()->cull = cull;
}

void MaskableGraphic::OnDisable() {
    // An override of this method has to call it, or the graphic stays registered with its mask
    // while disabled.
    if (RectMask2D* m = registeredMask()) m->RemoveClippable(this);
    Graphic::OnDisable();
}

VANTOR_DEFINE_TYPE(MaskableGraphic, "MaskableGraphic")
void MaskableGraphic::Bind(ClassBuilder<MaskableGraphic>& b) {
    b.Abstract().Field("maskable", &MaskableGraphic::maskable);
}

// --- BaseMeshEffect

Graphic* BaseMeshEffect::graphic() const { return gameObject()->GetComponent<Graphic>(); }

void BaseMeshEffect::MarkGraphic() const {
    // Only marks the graphic; the effect is applied or dropped at the next Rebuild, which skips
    // disabled effects.
    if (Graphic* g = graphic()) g->SetVerticesDirty();
}

VANTOR_DEFINE_TYPE(BaseMeshEffect, "BaseMeshEffect")
void BaseMeshEffect::Bind(ClassBuilder<BaseMeshEffect>& b) { b.Abstract(); }

}  // namespace vantor::engine
