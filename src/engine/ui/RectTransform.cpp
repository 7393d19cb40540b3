/*
 * Computes a node's rectangle from its parent's rect, its anchors, size delta, anchored position
 * and pivot. Setters only store values and mark the node and its rect-transform descendants dirty;
 * the work happens in EnsureLayout when a rect is next read. That call resolves the parent first,
 * caches the rect and writes the resulting local position into the transform.
 */
#include "engine/ui/RectTransform.h"

#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

void RectTransform::MarkLayoutDirty() {
    // A dirty node has only dirty rect-transform descendants, so marking stops at one.
    if (dirty_) return;
    dirty_ = true;
    for (Transform* c : children())
        if (auto* r = dynamic_cast<RectTransform*>(c)) r->MarkLayoutDirty();
}

void RectTransform::set_anchorMin(Vector2 v) {
    anchorMin_ = v;
    MarkLayoutDirty();
}
void RectTransform::set_anchorMax(Vector2 v) {
    anchorMax_ = v;
    MarkLayoutDirty();
}
void RectTransform::set_anchoredPosition(Vector2 v) {
    anchoredPosition_ = v;
    MarkLayoutDirty();
}
void RectTransform::set_sizeDelta(Vector2 v) {
    sizeDelta_ = v;
    MarkLayoutDirty();
}
void RectTransform::set_pivot(Vector2 v) {
    pivot_ = v;
    MarkLayoutDirty();
}

// Moves the lower-left corner and keeps the upper-right one still. Moving it by 10 with a centred
// pivot shrinks the size by 10 and shifts the position by 5, so the far edge stays where it was.
void RectTransform::set_offsetMin(Vector2 v) {
    Vector2 d = v - offsetMin();
    sizeDelta_ = sizeDelta_ - d;
    anchoredPosition_ = anchoredPosition_ + Vector2::Scale(d, Vector2::one() - pivot_);
    MarkLayoutDirty();
}

void RectTransform::set_offsetMax(Vector2 v) {
    Vector2 d = v - offsetMax();
    sizeDelta_ = sizeDelta_ + d;
    anchoredPosition_ = anchoredPosition_ + Vector2::Scale(d, pivot_);
    MarkLayoutDirty();
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    if (axis != 0 && axis != 1) throw ArgumentError("axis must be 0 (horizontal) or 1 (vertical)");
    auto* p = dynamic_cast<const RectTransform*>(parent());
    float parentSize = p ? p->rect().size()[axis] : 0;
    // The anchors already contribute their span of the parent, so only the rest is stored. With a
    // parent of 400 and anchors at 0.25 and 0.75 the span is 200, and a size of 300 needs a delta
    // of 100.
    sizeDelta_[axis] = size - parentSize * (anchorMax_[axis] - anchorMin_[axis]);
    MarkLayoutDirty();
}

void RectTransform::EnsureLayout() const {
    if (!layoutDirty()) return;
    Rect parentRect;
    // Reading the parent's rect settles the ancestors first, which upholds the rule that a dirty
    // node has no clean descendants.
    if (auto* p = dynamic_cast<const RectTransform*>(parent())) parentRect = p->rect();
    Vector2 ps = parentRect.size();
    Vector2 size = Vector2::Scale(ps, anchorMax_ - anchorMin_) + sizeDelta_;
    Rect r(-Vector2::Scale(pivot_, size), size);
    // The reference point lies between the anchors at the pivot's fraction. For a parent running
    // from -200 to 200, anchors 0 and 1 and a centred pivot, it is -200 + 400 * 0.5 = 0.
    Vector2 ref = parentRect.position() + Vector2::Scale(ps, Vector2::LerpUnclamped(anchorMin_, anchorMax_, 0) +
                                                                 Vector2::Scale(anchorMax_ - anchorMin_, pivot_));
    Vector2 lp = ref + anchoredPosition_;
    bool changed = !(r == rect_);
    rect_ = r;
    layoutParent_ = parent();
    dirty_ = false;
    auto* self = const_cast<RectTransform*>(this);
    Vector3 cur = localPosition();
    // Layout owns x and y only, so z is kept, and an unchanged position is not written again.
    if (cur.x != lp.x || cur.y != lp.y) self->set_localPosition(Vector3(lp.x, lp.y, cur.z));
    // Children depend on this rect but not on where the node sits, so a mere move leaves their
    // layout valid.
    if (changed)
        for (Transform* c : children())
            if (auto* rc = dynamic_cast<RectTransform*>(c)) rc->MarkLayoutDirty();
}

Rect RectTransform::rect() const {
    EnsureLayout();
    return rect_;
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
    Rect r = rect();
    return {Vector3(r.xMin(), r.yMin(), 0), Vector3(r.xMin(), r.yMax(), 0), Vector3(r.xMax(), r.yMax(), 0),
            Vector3(r.xMax(), r.yMin(), 0)};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
    auto c = GetLocalCorners();
    // The corners must be fetched first, since that settles the local position that TransformPoint
    // relies on.
    for (auto& v : c) v = TransformPoint(v);
    return c;
}

VANTOR_DEFINE_TYPE(RectTransform, "RectTransform")
void RectTransform::Bind(ClassBuilder<RectTransform>& b) {
    // The offsets are left unserialized because their setters store into sizeDelta and
    // anchoredPosition, which are serialized.
    b.Property("anchorMin", &RectTransform::anchorMin, &RectTransform::set_anchorMin, PropSerialized)
        .Property("anchorMax", &RectTransform::anchorMax, &RectTransform::set_anchorMax, PropSerialized)
        .Property("anchoredPosition", &RectTransform::anchoredPosition, &RectTransform::set_anchoredPosition,
                  PropSerialized)
        .Property("sizeDelta", &RectTransform::sizeDelta, &RectTransform::set_sizeDelta, PropSerialized)
        .Property("pivot", &RectTransform::pivot, &RectTransform::set_pivot, PropSerialized)
        .Property("offsetMin", &RectTransform::offsetMin, &RectTransform::set_offsetMin)
        .Property("offsetMax", &RectTransform::offsetMax, &RectTransform::set_offsetMax)
        .Property("rect", &RectTransform::rect)
        .Method("SetSizeWithCurrentAnchors", &RectTransform::SetSizeWithCurrentAnchors);
}

}  // namespace vantor::engine
