#pragma once
#include "engine/math/Vector2.h"
#include "engine/math/Vector4.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/Text.h"

namespace vantor::engine {

class RectTransform;

// Overrides of the sizes a layout reads from a node (a negative value: not set).
class LayoutElement final : public Behaviour {
    VANTOR_OBJECT(LayoutElement, Behaviour)
public:
    bool ignoreLayout = false;
    float minWidth = -1, minHeight = -1;
    float preferredWidth = -1, preferredHeight = -1;
    float flexibleWidth = -1, flexibleHeight = -1;
};

// Sizes a layout reads from a node, axis 0 horizontal, 1 vertical: a layout element's overrides,
// else a layout group's from its children, else the text's or image's own.
class LayoutUtility {
public:
    static float GetMinSize(const RectTransform* rect, int axis);
    static float GetPreferredSize(const RectTransform* rect, int axis);
    static float GetFlexibleSize(const RectTransform* rect, int axis);
    // Active children that take part in layout (no ignoreLayout element).
    static bool TakesPart(const Transform* child);
};

// Places the node's children; the canvas pass runs it top-down after the rect layout. Children
// get top-left anchors and their sizes and positions written (only when they change).
class LayoutGroup : public Behaviour {
    VANTOR_OBJECT(LayoutGroup, Behaviour)
public:
    Vector4 padding;  // left, right, top, bottom
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    virtual void SetLayout() = 0;
    // The size the children ask for along an axis, padding included.
    virtual float PreferredSize(int axis) const = 0;
    virtual float MinSize(int axis) const { return PreferredSize(axis); }

protected:
    LayoutGroup() = default;
    RectTransform* rect() const;
    void Place(RectTransform* child, int axis, float pos, float size) const;
};

// Children one after another along an axis (HorizontalLayoutGroup: 0, VerticalLayoutGroup: 1).
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
    VANTOR_OBJECT(HorizontalOrVerticalLayoutGroup, LayoutGroup)
public:
    float spacing = 0;
    bool childControlWidth = true, childControlHeight = true;
    bool childForceExpandWidth = true, childForceExpandHeight = true;
    void SetLayout() override;
    float PreferredSize(int axis) const override;

protected:
    explicit HorizontalOrVerticalLayoutGroup(int axis = 0) : axis_(axis) {}

private:
    int axis_;
};

class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
    VANTOR_OBJECT(HorizontalLayoutGroup, HorizontalOrVerticalLayoutGroup)
public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(0) {}
};

class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
    VANTOR_OBJECT(VerticalLayoutGroup, HorizontalOrVerticalLayoutGroup)
public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(1) {}
};

enum class GridConstraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

// Children in cells of one size, rows from the top left.
class GridLayoutGroup final : public LayoutGroup {
    VANTOR_OBJECT(GridLayoutGroup, LayoutGroup)
public:
    Vector2 cellSize{100, 100};
    Vector2 spacing;
    GridConstraint constraint = GridConstraint::Flexible;
    int constraintCount = 2;
    void SetLayout() override;
    float PreferredSize(int axis) const override;

private:
    int Columns(int children) const;
};

enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };

// Sizes its own rect to what its content asks for.
class ContentSizeFitter final : public Behaviour {
    VANTOR_OBJECT(ContentSizeFitter, Behaviour)
public:
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;
    void SetLayout();
};

}  // namespace vantor::engine

#include "engine/core/TypeRegistry.h"
VANTOR_ENUM_TYPE(vantor::engine::GridConstraint, "GridLayoutGroup.Constraint",
                 {{"Flexible", vantor::engine::GridConstraint::Flexible},
                  {"FixedColumnCount", vantor::engine::GridConstraint::FixedColumnCount},
                  {"FixedRowCount", vantor::engine::GridConstraint::FixedRowCount}})
VANTOR_ENUM_TYPE(vantor::engine::FitMode, "ContentSizeFitter.FitMode",
                 {{"Unconstrained", vantor::engine::FitMode::Unconstrained},
                  {"MinSize", vantor::engine::FitMode::MinSize},
                  {"PreferredSize", vantor::engine::FitMode::PreferredSize}})
