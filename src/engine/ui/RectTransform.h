#pragma once
#include <array>

#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/scene/Transform.h"

namespace vantor::engine {

// The transform of a UI node: a rectangle placed by anchors (fractions of the parent's rectangle),
// an anchored position (pivot relative to the anchor reference point), a size delta and a pivot.
// The anchored position is the master of the local x and y: laying out writes them. The rectangle
// is recomputed lazily: a change marks this node and its rect-transform subtree dirty, and a node
// whose parent changed (re-parenting) lays itself out again on its next use.
class RectTransform final : public Transform {
    VANTOR_OBJECT(RectTransform, Transform)
public:
    RectTransform() = default;

    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 anchoredPosition() const { return anchoredPosition_; }
    Vector2 sizeDelta() const { return sizeDelta_; }
    Vector2 pivot() const { return pivot_; }
    void set_anchorMin(Vector2 v);
    void set_anchorMax(Vector2 v);
    void set_anchoredPosition(Vector2 v);
    void set_sizeDelta(Vector2 v);
    void set_pivot(Vector2 v);
    // Edges of the rectangle relative to the anchors (lower left and upper right).
    Vector2 offsetMin() const { return anchoredPosition_ - Vector2::Scale(sizeDelta_, pivot_); }
    Vector2 offsetMax() const { return anchoredPosition_ + Vector2::Scale(sizeDelta_, Vector2::one() - pivot_); }
    void set_offsetMin(Vector2 v);
    void set_offsetMax(Vector2 v);
    void SetSizeWithCurrentAnchors(int axis, float size);  // axis 0 horizontal, 1 vertical

    // The rectangle in local space (its position is -pivot * size).
    Rect rect() const;
    // Corners in the order bottom left, top left, top right, bottom right.
    std::array<Vector3, 4> GetLocalCorners() const;
    std::array<Vector3, 4> GetWorldCorners() const;

    // Lays this node out now when it is dirty or its parent changed (parents first).
    void EnsureLayout() const;
    bool layoutDirty() const { return dirty_ || layoutParent_ != parent(); }
    // Marks this node and its rect-transform subtree for layout (a layout group moved it).
    void MarkLayoutDirty();

private:
    Vector2 anchorMin_{0.5f, 0.5f}, anchorMax_{0.5f, 0.5f};
    Vector2 anchoredPosition_, sizeDelta_{100, 100}, pivot_{0.5f, 0.5f};
    mutable Rect rect_;
    mutable const Transform* layoutParent_ = nullptr;
    mutable bool dirty_ = true;
};

}  // namespace vantor::engine
