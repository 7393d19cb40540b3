#include "engine/ui/CanvasUpdate.h"

#include <vector>

#include "engine/core/RuntimeState.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderDevice.h"
#include "engine/runtime/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasRenderer.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"

namespace vantor::engine {

namespace {
// Lists the pass reuses from frame to frame, so a steady frame allocates nothing.
struct CanvasUpdateState {
    CanvasUpdate::Stats stats;
    std::vector<Canvas*> lists;  // canvases drawing a list of their own, in drawing order
    std::vector<Graphic*> graphics;  // of the canvas being drawn, in hierarchy order
    std::vector<RectMask2D*> masks;
};
StateSlot<CanvasUpdateState> canvasUpdateState;
CanvasUpdateState& CanvasUpdateS() { return canvasUpdateState.Get("CanvasUpdate"); }

void LayOutRoot(Canvas* c) {
    RectTransform* rt = c->rectTransform();
    if (!rt || c->renderMode == RenderMode::WorldSpace) return;
    if (auto* scaler = c->gameObject()->GetComponent<CanvasScaler>(); scaler && scaler->isActiveAndEnabled())
        scaler->Handle();
    float f = c->scaleFactor();
    Vector2 screen{float(Screen::width()), float(Screen::height())};
    Vector2 size = screen / f;
    // Written only when they change: a steady screen leaves the layout clean.
    if (!(rt->anchorMin() == Vector2::zero())) rt->set_anchorMin(Vector2::zero());
    if (!(rt->anchorMax() == Vector2::zero())) rt->set_anchorMax(Vector2::zero());
    if (!(rt->pivot() == Vector2(0.5f, 0.5f))) rt->set_pivot(Vector2(0.5f, 0.5f));
    if (!(rt->sizeDelta() == size)) rt->set_sizeDelta(size);
    if (!(rt->anchoredPosition() == screen * 0.5f)) rt->set_anchoredPosition(screen * 0.5f);
    if (!(rt->localScale() == Vector3(f, f, f))) rt->set_localScale(Vector3(f, f, f));
    if (!(rt->localRotation() == Quaternion::identity())) rt->set_localRotation(Quaternion::identity());
}

void Visit(CanvasUpdateState& s, Transform* t, RectMask2D* mask, bool top) {
    GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    if (!top)
        if (auto* c = go->GetComponent<Canvas>(); c && c->isActiveAndEnabled() && c->overrideSorting) return;
    if (auto* rt = dynamic_cast<RectTransform*>(t)) rt->EnsureLayout();
    RectMask2D* childMask = mask;
    // By index: a graphic may add its canvas renderer while it rebuilds.
    for (size_t i = 0; i < go->components().size(); ++i) {
        Component* comp = go->components()[i];
        auto* b = dynamic_cast<Behaviour*>(comp);
        if (!b || !b->isActiveAndEnabled()) continue;
        if (auto* m = dynamic_cast<RectMask2D*>(comp)) {
            childMask = m;
            s.masks.push_back(m);
        }
        if (auto* clip = dynamic_cast<IClippable*>(comp)) {
            // A graphic that is not maskable has no mask.
            auto* mg = dynamic_cast<MaskableGraphic*>(comp);
            RectMask2D* want = mg && !mg->maskable ? nullptr : mask;
            if (clip->registeredMask() != want) {
                if (RectMask2D* old = clip->registeredMask()) old->RemoveClippable(clip);
                if (want) want->AddClippable(clip);
                clip->RecalculateClipping();
            }
        }
        if (auto* g = dynamic_cast<Graphic*>(comp)) {
            if (g->Rebuild()) ++s.stats.meshesBuilt;
            s.graphics.push_back(g);
        }
    }
    for (Transform* c : t->children()) Visit(s, c, childMask, false);
}

void Emit(CanvasUpdateState& s, Canvas* canvas) {
    FrameTrace& trace = RenderDevice::trace();
    Camera* cam = nullptr;
    if (canvas->rootCanvas()->renderMode == RenderMode::WorldSpace) {
        cam = canvas->rootCanvas()->worldCamera.get();
        if (!cam) cam = Camera::main();
    }
    for (Graphic* g : s.graphics) {
        CanvasRenderer* cr = g->canvasRenderer();
        TraceUiDraw d;
        d.canvas = canvas;
        d.graphic = g;
        d.material = cr->GetMaterial();
        d.texture = cr->GetTexture();
        d.clipping = cr->hasRectClipping();
        d.clipRect = cr->clipRect();
        d.culled = cr->cull;
        const std::vector<UIVertex>& verts = cr->vertices();
        TraceUiVertex* out = trace.AddUiDraw(d, uint32_t(verts.size()));
        const Matrix4x4& m = g->transform()->localToWorldMatrix();
        Color tint = cr->GetColor();
        for (const UIVertex& v : verts) {
            Vector3 w = m.MultiplyPoint3x4(v.position);
            if (cam) w = cam->WorldToScreenPoint(w);
            out->screen = Vector2(w.x, w.y);
            out->color = Color32(Color(v.color) * tint);
            out->uv = v.uv0;
            ++out;
        }
        ++s.stats.graphicsDrawn;
    }
}
}  // namespace

VANTOR_STATE(kCanvasUpdateState, "CanvasUpdate", canvasUpdateState);

CanvasUpdate::Stats& CanvasUpdate::stats() { return CanvasUpdateS().stats; }

void CanvasUpdate::RunPass() {
    CanvasUpdateState& s = CanvasUpdateS();
    ++s.stats.passes;
    s.stats.graphicsDrawn = 0;
    RenderDevice::trace().BeginIfNewFrame();
    RenderDevice::trace().ClearUi();
    // Drawing order: sorting order, then the order the canvases were enabled (insertion sort: stable
    // without a buffer).
    s.lists.clear();
    for (Canvas* c : Canvas::allCanvases())
        if (c->isActiveAndEnabled() && c->drawsOwnList()) {
            s.lists.push_back(c);
            for (size_t i = s.lists.size() - 1; i > 0 && s.lists[i - 1]->sortingOrder > s.lists[i]->sortingOrder; --i)
                std::swap(s.lists[i - 1], s.lists[i]);
        }
    for (Canvas* c : s.lists)
        if (c->isRootCanvas()) LayOutRoot(c);
    for (Canvas* c : s.lists) {
        s.graphics.clear();
        s.masks.clear();
        // A nested canvas starts under the mask that applies to it.
        RectMask2D* mask = nullptr;
        for (Transform* t = c->transform()->parent(); t && !mask; t = t->parent())
            if (auto* m = t->gameObject()->GetComponent<RectMask2D>(); m && m->isActiveAndEnabled()) mask = m;
        // Layout first, whole: a graphic may read another node's place while it builds (a line
        // following a node laid out after it).
        if (RectTransform* rt = c->rectTransform()) ForceRebuildLayoutImmediate(rt);
        Visit(s, c->transform(), mask, true);
        for (RectMask2D* m : s.masks) m->PerformClipping();
        Emit(s, c);
    }
}

namespace {
// Top down: the node's rect, its fitter (its own size), its group (its children's places), then
// the children. Groups and fitters write only what changes.
void LayOut(Transform* t) {
    GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    if (auto* rt = dynamic_cast<RectTransform*>(t)) rt->EnsureLayout();
    if (auto* f = go->GetComponent<ContentSizeFitter>(); f && f->isActiveAndEnabled()) f->SetLayout();
    if (auto* g = go->GetComponent<LayoutGroup>(); g && g->isActiveAndEnabled()) g->SetLayout();
    for (Transform* c : t->children()) LayOut(c);
}
}  // namespace

void CanvasUpdate::ForceRebuildLayoutImmediate(RectTransform* rect) {
    if (rect) LayOut(rect);
}

}  // namespace vantor::engine
