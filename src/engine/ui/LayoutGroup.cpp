/*
 * Measures UI nodes and writes the rects of laid-out children. LayoutUtility answers how large a
 * node wants to be, asking an enabled LayoutElement first and then the node's own content; for a
 * nested group that means its PreferredSize, which asks LayoutUtility about its children in turn,
 * so measuring recurses down the tree. The SetLayout methods of the groups use those answers to
 * divide their own current rect and pass each child to Place, one axis at a time.
 * ContentSizeFitter works the other way and sizes its own node from the same measurements.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace vantor::engine {

namespace {
// A disabled component counts as absent, so switching off a LayoutElement or a group makes the
// measurements fall through to the next source.
template <class T>
const T* Enabled(const Transform* t) {
    const T* c = t->gameObject()->GetComponent<T>();
    return c && c->isActiveAndEnabled() ? c : nullptr;
}

float Pick(float w, float h, int axis) { return axis == 0 ? w : h; }

// The first enabled source wins. A group with a background image on the same node is therefore
// measured by its children, not by its sprite.
float OwnPreferred(const RectTransform* r, int axis) {
    if (const LayoutGroup* g = Enabled<LayoutGroup>(r)) return g->PreferredSize(axis);
    if (const Text* t = Enabled<Text>(r)) return axis == 0 ? t->preferredWidth() : t->preferredHeight();
    if (const Image* i = Enabled<Image>(r)) return axis == 0 ? i->preferredWidth() : i->preferredHeight();
    return 0;
}

// Alignment as a fraction of the free space: from the left (axis 0) or the top (axis 1).
float AlignFraction(TextAnchor a, int axis) { return 0.5f * float(axis == 0 ? int(a) % 3 : int(a) / 3); }

float PadStart(const Vector4& padding, int axis) { return axis == 0 ? padding.x : padding.z; }
float Padding(const Vector4& padding, int axis) { return axis == 0 ? padding.x + padding.y : padding.z + padding.w; }
}  // namespace

// The layout loops cast children to RectTransform with static_cast on the strength of this test,
// so the type check must stay here.
bool LayoutUtility::TakesPart(const Transform* child) {
    if (!child->gameObject()->activeInHierarchy() || !dynamic_cast<const RectTransform*>(child)) return false;
    const LayoutElement* e = Enabled<LayoutElement>(child);
    return !(e && e->ignoreLayout);
}

// An override of 0 counts as set; only a negative one falls through. Text and images have no
// minimum of their own, so without an element or a group the answer is 0.
float LayoutUtility::GetMinSize(const RectTransform* r, int axis) {
    if (!r) return 0;
    const LayoutElement* e = Enabled<LayoutElement>(r);
    if (e && Pick(e->minWidth, e->minHeight, axis) >= 0) return Pick(e->minWidth, e->minHeight, axis);
    if (const LayoutGroup* g = Enabled<LayoutGroup>(r)) return g->MinSize(axis);
    return 0;
}

float LayoutUtility::GetPreferredSize(const RectTransform* r, int axis) {
    if (!r) return 0;
    const LayoutElement* e = Enabled<LayoutElement>(r);
    float pref = e && Pick(e->preferredWidth, e->preferredHeight, axis) >= 0
                     ? Pick(e->preferredWidth, e->preferredHeight, axis)
                     : OwnPreferred(r, axis);
    // The preferred size never falls below the minimum: preferred 50 with minimum 80 gives 80.
    return std::max(pref, GetMinSize(r, axis));
}

float LayoutUtility::GetFlexibleSize(const RectTransform* r, int axis) {
    const LayoutElement* e = r ? Enabled<LayoutElement>(r) : nullptr;
    return e ? std::max(0.0f, Pick(e->flexibleWidth, e->flexibleHeight, axis)) : 0;
}

VANTOR_DEFINE_TYPE(LayoutElement, "LayoutElement")
void LayoutElement::Bind(ClassBuilder<LayoutElement>& b) {
    b.Field("ignoreLayout", &LayoutElement::ignoreLayout)
        .Field("minWidth", &LayoutElement::minWidth)
        .Field("minHeight", &LayoutElement::minHeight)
        .Field("preferredWidth", &LayoutElement::preferredWidth)
        .Field("preferredHeight", &LayoutElement::preferredHeight)
        .Field("flexibleWidth", &LayoutElement::flexibleWidth)
        .Field("flexibleHeight", &LayoutElement::flexibleHeight);
}

// Null when the node has a plain Transform, so callers must check it.
RectTransform* LayoutGroup::rect() const { return dynamic_cast<RectTransform*>(transform()); }

// pos: from the parent's left edge (axis 0) or top edge (axis 1). Written only when it changes,
// so a settled layout leaves every rect clean.
void LayoutGroup::Place(RectTransform* child, int axis, float pos, float size) const {
    // Both anchors on this axis go to one edge, which makes sizeDelta equal to the size whatever
    // the parent measures. Vertical anchors count upward, so the top edge is 1.
    float anchor = axis == 0 ? 0.0f : 1.0f;
    Vector2 amin = child->anchorMin(), amax = child->anchorMax(), sd = child->sizeDelta(),
            ap = child->anchoredPosition();
    Vector2 pivot = child->pivot();
    // The anchored position is that of the pivot, and y grows upward. With pos 10, size 40 and a
    // centred pivot, x becomes 30 and y becomes -30.
    float p = axis == 0 ? pos + size * pivot.x : -(pos + size * (1 - pivot.y));
    // Only this axis's component is changed in each copied vector, so placing one axis keeps what
    // was set for the other.
    if (amin[axis] != anchor) {
        amin[axis] = anchor;
        child->set_anchorMin(amin);
    }
    if (amax[axis] != anchor) {
        amax[axis] = anchor;
        child->set_anchorMax(amax);
    }
    if (sd[axis] != size) {
        sd[axis] = size;
        child->set_sizeDelta(sd);
    }
    if (ap[axis] != p) {
        ap[axis] = p;
        child->set_anchoredPosition(ap);
    }
}

VANTOR_DEFINE_TYPE(LayoutGroup, "LayoutGroup")
void LayoutGroup::Bind(ClassBuilder<LayoutGroup>& b) {
    b.Abstract().Field("padding", &LayoutGroup::padding).Field("childAlignment", &LayoutGroup::childAlignment);
}

// Sizes add up along the group's axis, while across it the largest child decides. Children of 100
// and 50 with spacing 10 and padding 5 on each side ask for 170 along the axis and, if those were
// cross sizes, 110 across it.
float HorizontalOrVerticalLayoutGroup::PreferredSize(int axis) const {
    float total = 0;
    int n = 0;
    for (Transform* c : transform()->children()) {
        if (!LayoutUtility::TakesPart(c)) continue;
        auto* r = static_cast<RectTransform*>(c);
        bool control = axis == 0 ? childControlWidth : childControlHeight;
        float s = control ? LayoutUtility::GetPreferredSize(r, axis) : r->rect().size()[axis];
        total = axis == axis_ ? total + s : std::max(total, s);
        ++n;
    }
    // Spacing lies only between children; without the count check an empty group would subtract
    // one gap.
    if (axis == axis_ && n > 1) total += spacing * float(n - 1);
    return total + Padding(padding, axis);
}

// Works in two passes: the first totals the sizes and flexible weights, the second places the
// children. With 300 inside the padding, preferred sizes 100 and 50, and spacing 10, 160 is used
// and 140 is left. Force expand then adds 70 to each, giving 170 and 120, which with the gap fill
// the 300 exactly.
void HorizontalOrVerticalLayoutGroup::SetLayout() {
    RectTransform* self = rect();
    if (!self) return;
    Vector2 size = self->rect().size();
    int a = axis_, c = 1 - axis_;
    // The flags are named by width and height, so they are mapped to main and cross axis here; in
    // a vertical group the width flags govern the cross axis.
    bool controlA = a == 0 ? childControlWidth : childControlHeight;
    bool controlC = c == 0 ? childControlWidth : childControlHeight;
    bool expandA = a == 0 ? childForceExpandWidth : childForceExpandHeight;
    bool expandC = c == 0 ? childForceExpandWidth : childForceExpandHeight;
    float innerA = size[a] - Padding(padding, a), innerC = size[c] - Padding(padding, c);
    // Along the axis: preferred sizes, then the space left shared by flexible (or, with force
    // expand, all) children; with none to take it, the alignment places the row.
    int n = 0;
    float used = 0, flexTotal = 0;
    for (Transform* t : transform()->children()) {
        if (!LayoutUtility::TakesPart(t)) continue;
        auto* r = static_cast<RectTransform*>(t);
        used += controlA ? LayoutUtility::GetPreferredSize(r, a) : r->rect().size()[a];
        // Under force expand every child weighs 1 and its own flexible size is ignored.
        flexTotal += expandA ? 1 : LayoutUtility::GetFlexibleSize(r, a);
        ++n;
    }
    if (n == 0) return;
    used += spacing * float(n - 1);
    // When the children need more than there is, nothing is left to share; they keep their sizes
    // and run past the far edge.
    float left = std::max(0.0f, innerA - used);
    // Spare space can be given to children only when the group controls their size. Otherwise it
    // shifts the whole row: with 60 left and a centred alignment, the row starts 30 further in.
    bool fills = controlA && flexTotal > 0;
    float pos = PadStart(padding, a) + (fills ? 0 : left * AlignFraction(childAlignment, a));
    for (Transform* t : transform()->children()) {
        if (!LayoutUtility::TakesPart(t)) continue;
        auto* r = static_cast<RectTransform*>(t);
        // This must measure just as the first pass did, or the shares would no longer add up to
        // the space left.
        float s = controlA ? LayoutUtility::GetPreferredSize(r, a) : r->rect().size()[a];
        if (fills) s += left * (expandA ? 1 : LayoutUtility::GetFlexibleSize(r, a)) / flexTotal;
        Place(r, a, pos, s);
        pos += s + spacing;
        float sc = r->rect().size()[c];
        // A controlled child fills the cross axis if it expands or is flexible, and otherwise
        // takes its preferred size, capped at the inner size. With 80 inside and a preferred 30,
        // centring offsets it by 25.
        if (controlC)
            sc = expandC || LayoutUtility::GetFlexibleSize(r, c) > 0
                     ? innerC
                     : std::min(innerC, LayoutUtility::GetPreferredSize(r, c));
        Place(r, c, PadStart(padding, c) + (innerC - sc) * AlignFraction(childAlignment, c), sc);
    }
}

VANTOR_DEFINE_TYPE(HorizontalOrVerticalLayoutGroup, "HorizontalOrVerticalLayoutGroup")
void HorizontalOrVerticalLayoutGroup::Bind(ClassBuilder<HorizontalOrVerticalLayoutGroup>& b) {
    using G = HorizontalOrVerticalLayoutGroup;
    b.Abstract()
        .Field("spacing", &G::spacing)
        .Field("childControlWidth", &G::childControlWidth)
        .Field("childControlHeight", &G::childControlHeight)
        .Field("childForceExpandWidth", &G::childForceExpandWidth)
        .Field("childForceExpandHeight", &G::childForceExpandHeight);
}
VANTOR_DEFINE_TYPE(HorizontalLayoutGroup, "HorizontalLayoutGroup")
void HorizontalLayoutGroup::Bind(ClassBuilder<HorizontalLayoutGroup>&) {}
VANTOR_DEFINE_TYPE(VerticalLayoutGroup, "VerticalLayoutGroup")
void VerticalLayoutGroup::Bind(ClassBuilder<VerticalLayoutGroup>&) {}

// Never returns less than 1, since callers divide by the result.
int GridLayoutGroup::Columns(int n) const {
    if (constraint == GridConstraint::FixedColumnCount) return std::max(1, constraintCount);
    if (constraint == GridConstraint::FixedRowCount) {
        int rows = std::max(1, constraintCount);
        // Rounds up so that all children fit in the fixed rows: 7 children in 2 rows need 4
        // columns.
        return std::max(1, (n + rows - 1) / rows);
    }
    float width = rect() ? rect()->rect().width - Padding(padding, 0) : 0;
    float step = cellSize.x + spacing.x;
    // The last column needs no gap after it, so one gap is added to the width: 320 with cells of
    // 100 and gaps of 10 gives 330 / 110 = 3. The small term keeps a quotient just under a whole
    // number from losing a column.
    return step > 0 ? std::max(1, int(std::floor((width + spacing.x) / step + 1e-4f))) : 1;
}

float GridLayoutGroup::PreferredSize(int axis) const {
    int n = 0;
    for (Transform* t : transform()->children()) n += LayoutUtility::TakesPart(t);
    // The width asked for by a flexible grid cannot depend on its current width, so a near-square
    // shape is assumed: 7 children give 3 columns. The height, below, uses the columns that fit
    // the current width.
    int cols = constraint == GridConstraint::Flexible ? std::max(1, int(std::ceil(std::sqrt(float(n))))) : Columns(n);
    if (axis == 1) cols = Columns(n);
    // The width counts no more columns than there are children, but at least one; the height
    // rounds up to whole rows, so 7 children in 3 columns take 3, and an empty grid takes none.
    int count = axis == 0 ? std::min(cols, std::max(n, 1)) : (n + cols - 1) / cols;
    float cell = axis == 0 ? cellSize.x : cellSize.y, gap = axis == 0 ? spacing.x : spacing.y;
    return Padding(padding, axis) + float(count) * cell + float(std::max(0, count - 1)) * gap;
}

void GridLayoutGroup::SetLayout() {
    int n = 0;
    for (Transform* t : transform()->children()) n += LayoutUtility::TakesPart(t);
    int cols = Columns(n), i = 0;
    for (Transform* t : transform()->children()) {
        if (!LayoutUtility::TakesPart(t)) continue;
        auto* r = static_cast<RectTransform*>(t);
        // The index counts only children that take part, so skipped ones leave no hole. With 3
        // columns, index 4 lands in column 1 of row 1.
        int col = i % cols, row = i / cols;
        Place(r, 0, padding.x + float(col) * (cellSize.x + spacing.x), cellSize.x);
        Place(r, 1, padding.z + float(row) * (cellSize.y + spacing.y), cellSize.y);
        ++i;
    }
}

VANTOR_DEFINE_TYPE(GridLayoutGroup, "GridLayoutGroup")
void GridLayoutGroup::Bind(ClassBuilder<GridLayoutGroup>& b) {
    b.Field("cellSize", &GridLayoutGroup::cellSize)
        .Field("spacing", &GridLayoutGroup::spacing)
        .Field("constraint", &GridLayoutGroup::constraint)
        .Field("constraintCount", &GridLayoutGroup::constraintCount);
}

void ContentSizeFitter::SetLayout() {
    auto* r = dynamic_cast<RectTransform*>(transform());
    if (!r) return;
    // Width goes first because a height may depend on it: a flexible grid counts its columns from
    // the width just set.
    for (int axis = 0; axis < 2; ++axis) {
        FitMode m = axis == 0 ? horizontalFit : verticalFit;
        if (m == FitMode::Unconstrained) continue;
        float want =
            m == FitMode::MinSize ? LayoutUtility::GetMinSize(r, axis) : LayoutUtility::GetPreferredSize(r, axis);
        // The tolerance keeps rounding noise from rewriting the size, and so dirtying the layout,
        // on each run.
        if (std::fabs(r->rect().size()[axis] - want) > 1e-4f) r->SetSizeWithCurrentAnchors(axis, want);
    }
}

VANTOR_DEFINE_TYPE(ContentSizeFitter, "ContentSizeFitter")
void ContentSizeFitter::Bind(ClassBuilder<ContentSizeFitter>& b) {
    b.Field("horizontalFit", &ContentSizeFitter::horizontalFit).Field("verticalFit", &ContentSizeFitter::verticalFit);
}

}  // namespace vantor::engine
