// Layout groups and size fitters, run by the canvas pass: children placed one after another or in
// a grid, sizes from layout elements and texts, and a settled layout left alone.
#include "UiFixture.h"

#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Text.h"

using namespace uitest;

namespace {

// A child's rect as (left, top, width, height) from its parent's top left, y down.
Rect FromTopLeft(GameObject* child) {
    // GetWorldCorners starts at the bottom left and goes clockwise, so [1] is the top left and [2]
    // the top right. World y points up, hence the top is the parent's y minus the child's.
    auto p = RT(child->transform()->parent()->gameObject())->GetWorldCorners();
    auto c = RT(child)->GetWorldCorners();
    return Rect(c[1].x - p[1].x, p[1].y - c[1].y, c[2].x - c[1].x, c[1].y - c[0].y);
}

// The node starts at 10 by 10, unlike the preferred sizes used here, so a group that left the
// child alone would show in the rects.
GameObject* Sized(const char* name, GameObject* parent, float prefW, float prefH) {
    GameObject* g = Node(name, parent, {10, 10});
    auto* e = g->AddComponent<LayoutElement>();
    e->preferredWidth = prefW;
    e->preferredHeight = prefH;
    return g;
}

TEST(Layout, HorizontalGroupsPlaceChildrenInARowAndShareTheSpaceLeft) {
    GameObject* canvas = ScreenCanvas();
    GameObject* row = Node("Row", canvas, {300, 50});
    auto* g = row->AddComponent<HorizontalLayoutGroup>();
    // The order is left, right, top, bottom. In a row 50 high this leaves 50 - 5 - 5 = 40 for the
    // children.
    g->padding = Vector4(10, 10, 5, 5);
    g->spacing = 5;
    g->childForceExpandWidth = false;
    GameObject* a = Sized("A", row, 50, 20);
    GameObject* b = Sized("B", row, 50, 20);
    GameObject* c = Sized("C", row, 50, 20);
    GameObject* off = Sized("Off", row, 50, 20);
    // An inactive child takes no slot: with it counted, the preferred width below would be 235
    // instead of 180.
    off->SetActive(false);
    Pass();
    // Height expansion is still on, so the children are 40 high despite preferring 20. Each left
    // edge is the previous one plus 50 + 5: 10, 65, 120.
    EXPECT_EQ(FromTopLeft(a), Rect(10, 5, 50, 40));
    EXPECT_EQ(FromTopLeft(b), Rect(65, 5, 50, 40));
    EXPECT_EQ(FromTopLeft(c), Rect(120, 5, 50, 40));
    EXPECT_FLOAT_EQ(g->PreferredSize(0), 20 + 150 + 10);

    g->childForceExpandWidth = true;  // 120 left over: 40 more each
    Pass();
    EXPECT_EQ(FromTopLeft(a), Rect(10, 5, 90, 40));
    EXPECT_EQ(FromTopLeft(c), Rect(200, 5, 90, 40));

    g->childForceExpandWidth = false;
    g->childForceExpandHeight = false;
    g->childAlignment = TextAnchor::MiddleRight;
    Pass();
    // The right edge is 300 - 10 = 290, so the last child starts at 240. Its preferred height of
    // 20 is centred in the 40 available: 5 + 10 = 15.
    EXPECT_EQ(FromTopLeft(c), Rect(240, 15, 50, 20));
    b->GetComponent<LayoutElement>()->ignoreLayout = true;
    Pass();
    // Two children and one gap take 105, so the first starts at 290 - 105 = 185.
    EXPECT_EQ(FromTopLeft(a), Rect(185, 15, 50, 20));
}

TEST(Layout, AFitterSizesAVerticalListToItsTexts) {
    GameObject* canvas = ScreenCanvas();
    GameObject* list = Node("List", canvas, {200, 10});
    auto* g = list->AddComponent<VerticalLayoutGroup>();
    g->padding = Vector4(0, 0, 4, 4);
    g->spacing = 2;
    g->childForceExpandHeight = false;
    auto* fit = list->AddComponent<ContentSizeFitter>();
    fit->verticalFit = FitMode::PreferredSize;
    std::vector<GameObject*> rows;
    for (const char* t : {"one", "two", "three"}) {
        GameObject* r = Node(t, list);
        auto* text = r->AddComponent<Text>();
        text->set_fontSize(20);
        text->set_text(t);
        rows.push_back(r);
    }
    Pass();
    EXPECT_FLOAT_EQ(RT(list)->rect().height, 8 + 3 * 20 + 2 * 2);
    // Two rows with their gaps come before it: 2 * (20 + 2) = 44 below the top padding of 4. The
    // width is the list's own, as just the height is fitted.
    EXPECT_EQ(FromTopLeft(rows[2]), Rect(0, 4 + 44, 200, 20));

    // Settled: the next pass changes and rebuilds nothing.
    int64_t built = CanvasUpdate::stats().meshesBuilt;
    Pass();
    EXPECT_EQ(CanvasUpdate::stats().meshesBuilt, built);
    // A second line makes this text 40 high, and the fitter has to carry that up to the list: 72
    // becomes 92.
    rows[0]->GetComponent<Text>()->set_text("one\nmore");
    Pass();
    EXPECT_FLOAT_EQ(RT(list)->rect().height, 8 + 4 * 20 + 2 * 2);
}

TEST(Layout, GridsFillRowsFromTheTopLeft) {
    GameObject* canvas = ScreenCanvas();
    GameObject* grid = Node("Grid", canvas, {300, 300});
    auto* g = grid->AddComponent<GridLayoutGroup>();
    g->cellSize = {40, 30};
    g->spacing = {10, 5};
    g->padding = Vector4(2, 0, 3, 0);
    g->constraint = GridConstraint::FixedColumnCount;
    g->constraintCount = 2;
    std::vector<GameObject*> cells;
    for (int i = 0; i < 5; ++i) cells.push_back(Node("Cell", grid));
    Pass();
    EXPECT_EQ(FromTopLeft(cells[0]), Rect(2, 3, 40, 30));
    EXPECT_EQ(FromTopLeft(cells[1]), Rect(52, 3, 40, 30));
    // The fifth cell opens the third row: 3 + 2 * (30 + 5) = 73.
    EXPECT_EQ(FromTopLeft(cells[4]), Rect(2, 73, 40, 30));
    EXPECT_FLOAT_EQ(g->PreferredSize(1), 3 + 3 * 30 + 2 * 5);
    g->constraint = GridConstraint::Flexible;  // as many columns as fit: 6
    Pass();
    // Six columns need 6 * 40 + 5 * 10 = 290 of the 298 inside the padding. The fifth cell now
    // sits in the first row, at 2 + 4 * 50 = 202.
    EXPECT_EQ(FromTopLeft(cells[4]), Rect(202, 3, 40, 30));
}

}  // namespace
