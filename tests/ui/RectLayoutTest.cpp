// Rect transforms placed by anchors, pivot, anchored position and size delta inside their parent,
// and the canvas scaler's factor for a screen.
#include "UiFixture.h"

#include "engine/ui/RectTransformUtility.h"

using namespace uitest;

namespace {

// One row of the table: the first five vectors are written to the transform, rect and local are
// what must come back. The rect is measured from the child's own pivot, so its origin is minus
// pivot times size. Local is where that pivot lands in the parent, also measured from the parent's
// pivot. With margins: the size is 200 - 20 = 180 wide, and x starts at -0.5 * 180 = -90.
struct Placement {
    const char* name;
    Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    Rect rect;
    Vector2 local;
};

// Parent: 200 x 100 with its pivot in the middle, so its rect runs from (-100, -50) to (100, 50).
const Placement kPlacements[] = {
    {"centred", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {10, 5}, {50, 20}, {-25, -10, 50, 20}, {10, 5}},
    {"stretched with margins", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-20, -10}, {-90, -45, 180, 90}, {0, 0}},
    {"bottom left corner", {0, 0}, {0, 0}, {0, 0}, {5, 5}, {10, 10}, {0, 0, 10, 10}, {-95, -45}},
    {"top right corner", {1, 1}, {1, 1}, {1, 1}, {0, 0}, {30, 30}, {-30, -30, 30, 30}, {100, 50}},
    {"horizontal band from the top", {0, 1}, {1, 1}, {.5f, 1}, {0, -5}, {0, 40}, {-100, -40, 200, 40}, {0, 45}},
    {"stretched, pivot off centre", {0, 0}, {1, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0, 200, 100}, {-100, -50}},
};

// Reads the results straight after the setters, with no layout pass between. In the bottom left
// row the anchor sits at the parent's corner (-100, -50), and adding (5, 5) gives the local
// position (-95, -45).
TEST(RectLayout, AnchorsPivotAndSizePlaceTheRectInItsParent) {
    GameObject* parent = Node("Parent", nullptr, {200, 100});
    for (const Placement& c : kPlacements) {
        SCOPED_TRACE(c.name);
        GameObject* child = Node("Child", parent);
        RectTransform* rt = RT(child);
        rt->set_anchorMin(c.anchorMin);
        rt->set_anchorMax(c.anchorMax);
        rt->set_pivot(c.pivot);
        rt->set_anchoredPosition(c.anchoredPosition);
        rt->set_sizeDelta(c.sizeDelta);
        Rect r = rt->rect();
        EXPECT_TRUE(Near(r.position(), c.rect.position()));
        EXPECT_TRUE(Near(r.size(), c.rect.size()));
        Vector3 lp = rt->localPosition();
        EXPECT_TRUE(Near(Vector2(lp.x, lp.y), c.local));
        // The offsets describe the same edges: writing them back changes nothing.
        Vector2 omin = rt->offsetMin(), omax = rt->offsetMax();
        rt->set_offsetMin(omin);
        rt->set_offsetMax(omax);
        EXPECT_TRUE(Near(rt->rect().size(), c.rect.size()));
        EXPECT_TRUE(Near(rt->anchoredPosition(), c.anchoredPosition));
        // The parent is shared by the whole table, so the child goes before the next row adds its
        // own.
        DestroyImmediate(child);
    }
}

// The child is never resized directly after its setup; its size follows from the parent's, less
// the 10 of its size delta.
TEST(RectLayout, ChildrenFollowTheirParentsSizeAndANewParent) {
    GameObject* a = Node("A", nullptr, {200, 100});
    GameObject* b = Node("B", nullptr, {400, 300});
    RT(b)->set_anchoredPosition({1000, 0});
    GameObject* child = Node("Child", a);
    RT(child)->set_anchorMin({0, 0});
    RT(child)->set_anchorMax({1, 1});
    RT(child)->set_sizeDelta({-10, -10});
    EXPECT_TRUE(Near(RT(child)->rect().size(), {190, 90}));
    RT(a)->set_sizeDelta({300, 100});
    EXPECT_TRUE(Near(RT(child)->rect().size(), {290, 90}));
    // With false the local values are kept instead of the world placement, so the same anchors and
    // margins now apply to B: 400 - 10 by 300 - 10.
    child->transform()->SetParent(b->transform(), false);
    EXPECT_TRUE(Near(RT(child)->rect().size(), {390, 290}));
    // World corners: bottom left, top left, top right, bottom right.
    auto w = RT(child)->GetWorldCorners();
    // B is centred on x = 1000 and the child fills it evenly, so the corners lie half of 390 and
    // half of 290 from (1000, 0).
    EXPECT_TRUE(Near({w[0].x, w[0].y}, {1000 - 195, -145}));
    EXPECT_TRUE(Near({w[1].x, w[1].y}, {1000 - 195, 145}));
    EXPECT_TRUE(Near({w[2].x, w[2].y}, {1000 + 195, 145}));
    EXPECT_TRUE(Near({w[3].x, w[3].y}, {1000 + 195, -145}));
    // Axis 0 is horizontal and 1 vertical; any other index is refused with an exception.
    EXPECT_THROW(RT(child)->SetSizeWithCurrentAnchors(2, 10), vantor::ArgumentError);
}

// A canvas scaler's settings, the screen they meet and the factor expected. The constant goes into
// scaleFactor; the rows that scale with the screen leave it at 1.
struct ScaleCase {
    ScaleMode mode;
    float constant, match;
    int w, h;
    float scale;
};

// Against the 1280 x 720 reference, a 2400 x 1080 screen gives 2400 / 1280 = 1.875 by width (match
// 0) and 1080 / 720 = 1.5 by height (match 1). Halfway is the geometric mean, about 1.677; the
// plain average, 1.6875, would miss the tolerance.
TEST(RectLayout, TheScalerSizesTheRootCanvasToTheScreen) {
    const ScaleCase cases[] = {
        {ScaleMode::ConstantPixelSize, 1, 0, 1280, 720, 1},
        {ScaleMode::ConstantPixelSize, 2, 0, 1280, 720, 2},
        {ScaleMode::ScaleWithScreenSize, 1, 0, 1280, 720, 1},
        {ScaleMode::ScaleWithScreenSize, 1, 0, 2400, 1080, 1.875f},
        {ScaleMode::ScaleWithScreenSize, 1, 1, 2400, 1080, 1.5f},
        {ScaleMode::ScaleWithScreenSize, 1, 0.5f, 2400, 1080, std::sqrt(1.875f * 1.5f)},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " match " << c.match);
        GameObject* canvas = ScreenCanvas(c.w, c.h);
        auto* scaler = canvas->AddComponent<CanvasScaler>();
        scaler->uiScaleMode = c.mode;
        scaler->scaleFactor = c.constant;
        scaler->referenceResolution = {1280, 720};
        scaler->matchWidthOrHeight = c.match;
        Pass();
        EXPECT_NEAR(canvas->GetComponent<Canvas>()->scaleFactor(), c.scale, 1e-4);
        // The root rect is in canvas units, so it shrinks as the factor grows: 2400 x 1080 at
        // 1.875 is 1280 x 576.
        EXPECT_TRUE(Near(RT(canvas)->rect().size(), Vector2(float(c.w), float(c.h)) / c.scale, 1e-2f));
        // The canvas covers the screen exactly, whatever its scale.
        auto w = RT(canvas)->GetWorldCorners();
        EXPECT_TRUE(Near({w[0].x, w[0].y}, {0, 0}, 1e-2f));
        EXPECT_TRUE(Near({w[2].x, w[2].y}, {float(c.w), float(c.h)}, 1e-2f));
        DestroyImmediate(canvas);
    }
}

// The box's centre is 100 right of the screen's, at pixel (740, 360), and it covers x 690 to 790
// and y 335 to 385. The null camera means the points are plain screen pixels.
TEST(RectLayout, ScreenPointsMapIntoRects) {
    GameObject* canvas = ScreenCanvas(1280, 720);
    GameObject* box = Node("Box", canvas, {100, 50});
    RT(box)->set_anchoredPosition({100, 0});
    Pass();
    auto local = RectTransformUtility::ScreenPointToLocalPointInRectangle(RT(box), {740 + 10, 360 - 5}, nullptr);
    ASSERT_TRUE(local);
    EXPECT_TRUE(Near(*local, {10, -5}));
    // One pixel inside the top right corner, then one pixel beyond the right edge.
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(RT(box), {740 + 49, 360 + 24}, nullptr));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(RT(box), {740 + 51, 360}, nullptr));
    EXPECT_TRUE(Near(RectTransformUtility::WorldToScreenPoint(nullptr, box->transform()->position()), {740, 360}));
}

}  // namespace
