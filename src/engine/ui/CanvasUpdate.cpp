#include "engine/ui/CanvasUpdate.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <typeinfo>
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
// What the pass asks of a component, by its dynamic type. RTTI casts compare type names at every
// base level; over every component of every canvas node they were most of an idle frame, so each
// type is asked once and the answers kept.
enum RoleBits : uint32_t {
    kBehaviour = 1u << 0,
    kRectTransform = 1u << 1,
    kRectMask = 1u << 2,  // a RectMask2D (the clipping it does)
    kMaskableGraphic = 1u << 3,
    kGraphic = 1u << 4,
    kClippable = 1u << 5,
    // The types GetComponent<T> finds (by the registry's records), for the pass's lookups by type.
    kFindsCanvas = 1u << 6,
    kFindsScaler = 1u << 7,
    kFindsFitter = 1u << 8,
    kFindsGroup = 1u << 9,
    kFindsMask = 1u << 10,
};

struct Roles {
    uint32_t bits = 0;
    ptrdiff_t clippable = 0;  // from the component to its IClippable part (a cross-cast: any offset)
};

Roles Classify(Component* c) {
    Roles r;
    auto set = [&](bool on, uint32_t bit) { r.bits |= on ? bit : 0; };
    set(dynamic_cast<Behaviour*>(c) != nullptr, kBehaviour);
    set(dynamic_cast<RectTransform*>(c) != nullptr, kRectTransform);
    set(dynamic_cast<RectMask2D*>(c) != nullptr, kRectMask);
    set(dynamic_cast<MaskableGraphic*>(c) != nullptr, kMaskableGraphic);
    set(dynamic_cast<Graphic*>(c) != nullptr, kGraphic);
    if (auto* clip = dynamic_cast<IClippable*>(c)) {
        r.bits |= kClippable;
        r.clippable = reinterpret_cast<char*>(clip) - reinterpret_cast<char*>(c);
    }
    set(c->IsA<Canvas>(), kFindsCanvas);
    set(c->IsA<CanvasScaler>(), kFindsScaler);
    set(c->IsA<ContentSizeFitter>(), kFindsFitter);
    set(c->IsA<LayoutGroup>(), kFindsGroup);
    set(c->IsA<RectMask2D>(), kFindsMask);
    return r;
}

// Open addressing on the type_info's address; grows (and allocates) only when a type is first seen.
class RoleTable {
public:
    Roles Of(Component* c) {
        const std::type_info* type = &typeid(*c);
        if (!slots_.empty())
            for (size_t m = slots_.size() - 1, i = Hash(type) & m;; i = (i + 1) & m) {
                if (slots_[i].type == type) return slots_[i].roles;
                if (!slots_[i].type) break;
            }
        Roles r = Classify(c);
        if ((used_ + 1) * 2 > slots_.size()) Grow();
        Put(type, r);
        return r;
    }

private:
    struct Slot {
        const std::type_info* type = nullptr;
        Roles roles;
    };
    static size_t Hash(const std::type_info* t) {
        return size_t((reinterpret_cast<uintptr_t>(t) >> 3) * 0x9E3779B97F4A7C15ull >> 20);
    }
    void Put(const std::type_info* type, Roles r) {
        size_t m = slots_.size() - 1, i = Hash(type) & m;
        while (slots_[i].type) i = (i + 1) & m;
        slots_[i] = Slot{type, r};
        ++used_;
    }
    void Grow() {
        std::vector<Slot> old(std::max<size_t>(16, slots_.size() * 2));
        old.swap(slots_);
        used_ = 0;
        for (const Slot& s : old)
            if (s.type) Put(s.type, s.roles);
    }
    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// Lists the pass reuses from frame to frame, so a steady frame allocates nothing.
struct CanvasUpdateState {
    CanvasUpdate::Stats stats;
    struct List {
        Canvas* canvas;
        Canvas* root;
    };
    std::vector<List> lists;  // canvases drawing a list of their own, in drawing order
    std::vector<Graphic*> graphics;  // of the canvas being drawn, in hierarchy order
    std::vector<RectMask2D*> masks;
    RoleTable roles;
};
StateSlot<CanvasUpdateState> canvasUpdateState;
CanvasUpdateState& CanvasUpdateS() { return canvasUpdateState.Get("CanvasUpdate"); }

// GetComponent<T> by the table: the node's first component whose type has the bit.
template <class T>
T* Find(RoleTable& roles, const GameObject* go, uint32_t bit) {
    for (Component* c : go->components())
        if (roles.Of(c).bits & bit) return static_cast<T*>(c);
    return nullptr;
}

RectTransform* RectOf(RoleTable& roles, Transform* t) {
    return roles.Of(t).bits & kRectTransform ? static_cast<RectTransform*>(t) : nullptr;
}

// Canvas::rootCanvas by the table: the outermost enabled canvas among the node and its parents.
Canvas* RootOf(RoleTable& roles, Canvas* c) {
    Canvas* root = c;
    for (Transform* t = c->transform()->parent(); t; t = t->parent())
        if (auto* p = Find<Canvas>(roles, t->gameObject(), kFindsCanvas); p && p->isActiveAndEnabled()) root = p;
    return root;
}

void LayOutRoot(RoleTable& roles, Canvas* c) {
    RectTransform* rt = RectOf(roles, c->transform());
    if (!rt || c->renderMode == RenderMode::WorldSpace) return;
    if (auto* scaler = Find<CanvasScaler>(roles, c->gameObject(), kFindsScaler); scaler && scaler->isActiveAndEnabled())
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
        if (auto* c = Find<Canvas>(s.roles, go, kFindsCanvas); c && c->isActiveAndEnabled() && c->overrideSorting)
            return;
    if (auto* rt = RectOf(s.roles, t)) rt->EnsureLayout();
    RectMask2D* childMask = mask;
    // By index: a graphic may add its canvas renderer while it rebuilds.
    for (size_t i = 0; i < go->components().size(); ++i) {
        Component* comp = go->components()[i];
        Roles r = s.roles.Of(comp);
        if (!(r.bits & kBehaviour) || !static_cast<Behaviour*>(comp)->isActiveAndEnabled()) continue;
        if (r.bits & kRectMask) {
            auto* m = static_cast<RectMask2D*>(comp);
            childMask = m;
            s.masks.push_back(m);
        }
        if (r.bits & kClippable) {
            auto* clip = reinterpret_cast<IClippable*>(reinterpret_cast<char*>(comp) + r.clippable);
            // A graphic that is not maskable has no mask.
            auto* mg = r.bits & kMaskableGraphic ? static_cast<MaskableGraphic*>(comp) : nullptr;
            RectMask2D* want = mg && !mg->maskable ? nullptr : mask;
            if (clip->registeredMask() != want) {
                if (RectMask2D* old = clip->registeredMask()) old->RemoveClippable(clip);
                if (want) want->AddClippable(clip);
                clip->RecalculateClipping();
            }
        }
        if (r.bits & kGraphic) {
            auto* g = static_cast<Graphic*>(comp);
            if (g->Rebuild()) ++s.stats.meshesBuilt;
            s.graphics.push_back(g);
        }
    }
    for (Transform* c : t->children()) Visit(s, c, childMask, false);
}

// Top down: the node's rect, its fitter (its own size), its group (its children's places), then
// the children. Groups and fitters write only what changes.
void LayOut(RoleTable& roles, Transform* t) {
    GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    if (auto* rt = RectOf(roles, t)) rt->EnsureLayout();
    uint32_t any = 0;
    for (Component* c : go->components()) any |= roles.Of(c).bits;
    if (any & kFindsFitter)
        if (auto* f = Find<ContentSizeFitter>(roles, go, kFindsFitter); f && f->isActiveAndEnabled()) f->SetLayout();
    if (any & (kFindsFitter | kFindsGroup))  // the fitter runs first and may change the node
        if (auto* g = Find<LayoutGroup>(roles, go, kFindsGroup); g && g->isActiveAndEnabled()) g->SetLayout();
    for (Transform* c : t->children()) LayOut(roles, c);
}

void Emit(CanvasUpdateState& s, Canvas* canvas) {
    FrameTrace& trace = RenderDevice::trace();
    if (s.graphics.empty()) return;
    Camera* cam = nullptr;
    Canvas* root = RootOf(s.roles, canvas);  // after the rebuilds, which run scripts' graphics
    if (root->renderMode == RenderMode::WorldSpace) {
        cam = root->worldCamera.get();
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
    for (Canvas* c : Canvas::allCanvases()) {
        if (!c->isActiveAndEnabled()) continue;
        Canvas* root = RootOf(s.roles, c);
        if (root != c && !c->overrideSorting) continue;  // drawn with its root
        s.lists.push_back({c, root});
        for (size_t i = s.lists.size() - 1;
             i > 0 && s.lists[i - 1].canvas->sortingOrder > s.lists[i].canvas->sortingOrder; --i)
            std::swap(s.lists[i - 1], s.lists[i]);
    }
    for (const auto& l : s.lists)
        if (l.root == l.canvas) LayOutRoot(s.roles, l.canvas);
    for (const auto& l : s.lists) {
        Canvas* c = l.canvas;
        s.graphics.clear();
        s.masks.clear();
        // A nested canvas starts under the mask that applies to it.
        RectMask2D* mask = nullptr;
        for (Transform* t = c->transform()->parent(); t && !mask; t = t->parent())
            if (auto* m = Find<RectMask2D>(s.roles, t->gameObject(), kFindsMask); m && m->isActiveAndEnabled())
                mask = m;
        // Layout first, whole: a graphic may read another node's place while it builds (a line
        // following a node laid out after it).
        if (RectTransform* rt = RectOf(s.roles, c->transform())) LayOut(s.roles, rt);
        Visit(s, c->transform(), mask, true);
        for (RectMask2D* m : s.masks) m->PerformClipping();
        Emit(s, c);
    }
}

void CanvasUpdate::ForceRebuildLayoutImmediate(RectTransform* rect) {
    if (rect) LayOut(CanvasUpdateS().roles, rect);
}

}  // namespace vantor::engine
