/*
 * Keeps a list of clippable elements and hands them one clip rectangle, computed in the root
 * canvas's space. Each element also holds a reference back to its mask; adding, forgetting and
 * destruction keep the two sides in step, so an element is in one mask's list at a time.
 */
#include "engine/ui/RectMask2D.h"

#include <algorithm>

#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace vantor::engine {

RectMask2D::~RectMask2D() {
    for (IClippable* c : clipTargets_) c->mask_ = Ref<RectMask2D>();
}

void RectMask2D::AddClippable(IClippable* c) {
    if (!c || std::find(clipTargets_.begin(), clipTargets_.end(), c) != clipTargets_.end()) return;
    // The old mask only forgets the element, without resetting its clip rect; the next
    // PerformClipping of this mask overwrites it.
    if (RectMask2D* old = c->mask_.get(); old && old != this) old->Forget(c);
    clipTargets_.push_back(c);
    c->mask_ = Ref<RectMask2D>(this);
}

void RectMask2D::Forget(IClippable* c) {
    std::erase(clipTargets_, c);
    if (c->mask_.get() == this) c->mask_ = Ref<RectMask2D>();
}

void RectMask2D::RemoveClippable(IClippable* c) {
    if (!c) return;
    Forget(c);
    c->SetClipRect(Rect(), false);
}

Rect RectMask2D::canvasRect() const {
    auto* rt = dynamic_cast<RectTransform*>(transform());
    Canvas* canvas = nullptr;
    for (Transform* t = transform(); t && !canvas; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) canvas = c;
    if (!rt || !canvas) return Rect();
    Transform* root = canvas->rootCanvas()->transform();
    const Matrix4x4 toCanvas = root->worldToLocalMatrix();
    // Starting from reversed extremes lets the first corner set both bounds. A rotated mask yields
    // the axis-aligned box around its corners.
    Vector2 mn(1e30f, 1e30f), mx(-1e30f, -1e30f);
    for (const Vector3& w : rt->GetWorldCorners()) {
        Vector3 p = toCanvas.MultiplyPoint3x4(w);
        mn = Vector2::Min(mn, Vector2(p.x, p.y));
        mx = Vector2::Max(mx, Vector2(p.x, p.y));
    }
    // Masks above cut it further.
    for (Transform* t = transform()->parent(); t; t = t->parent())
        if (auto* m = t->gameObject()->GetComponent<RectMask2D>(); m && m->isActiveAndEnabled()) {
            Rect o = m->canvasRect();
            mn = Vector2::Max(mn, o.min());
            mx = Vector2::Min(mx, o.max());
            break;  // that mask has taken its own parents in
        }
    // Masks that do not overlap would give a negative size: 0 to 50 against 80 to 120 leaves min
    // 80 and max 50, which becomes zero width at 80.
    if (mx.x < mn.x) mx.x = mn.x;
    if (mx.y < mn.y) mx.y = mn.y;
    return Rect::MinMaxRect(mn.x, mn.y, mx.x, mx.y);
}

void RectMask2D::PerformClipping() {
    Rect r = canvasRect();
    for (IClippable* c : clipTargets_) {
        c->SetClipRect(r, true);
        c->Cull(r, true);
    }
}

void RectMask2D::OnEnable() {}

void RectMask2D::OnDisable() {
    // The elements find their next mask in the coming pass; until then they are not clipped.
    while (!clipTargets_.empty()) RemoveClippable(clipTargets_.back());
}

VANTOR_DEFINE_TYPE(RectMask2D, "RectMask2D")
void RectMask2D::Bind(ClassBuilder<RectMask2D>& b) { b.Property("canvasRect", &RectMask2D::canvasRect); }

}  // namespace vantor::engine
