// The recycling list view on the manual clock with injected touches: its cell pool and binding,
// clamping, looping, selection and the cells' press handling; then paging, snapping and the
// snap curves against values computed from their formulas in Python.
#include <cmath>
#include <fstream>
#include <sstream>

#include "PointerFixture.h"

#include "support/TestTypes.h"

#include "engine/runtime/Application.h"

#include "ui/widgets/UIGuide.h"
#include "ui/widgets/UIListView.h"

using namespace uitest;
using vantor::ui::ListTweenType;
using vantor::ui::ListTweenValue;
using vantor::ui::UIListView;
using vantor::ui::UIListViewItem;
using vantor::ui::UIListViewItemEventDispatcher;

namespace {

// A cell that records what the list and its dispatcher tell it.
class RecordingCell : public UIListViewItem {
    VANTOR_OBJECT(RecordingCell, UIListViewItem)
public:
    int binds = 0, forcedBinds = 0, clicks = 0, longPresses = 0;
    std::vector<int> selects;
    bool BindData(int index, bool force) override {
        ++binds;
        forcedBinds += force;
        return UIListViewItem::BindData(index, force);
    }
    void OnSelect(int index) override { selects.push_back(index); }
    void OnItemClickEventHandler() override { ++clicks; }
    void OnLongPressEventHandler() override { ++longPresses; }
};

}  // namespace

VANTOR_DEFINE_TYPE(RecordingCell, "ListViewTest.RecordingCell")
void RecordingCell::Bind(ClassBuilder<RecordingCell>&) {}
VANTOR_TEST_TYPES(RecordingCell);

namespace {

struct Shape {
    UIListView::Arrangement arrangement = UIListView::Arrangement::Vertical;
    int rowCount = 1, colCount = 5;
    Vector2 size{100, 50}, spacing{0, 10};
    bool loop = false;
    int dragScale = 1;
};

class ListViewTest : public PointerTest {
protected:
    void SetUp() override {
        PointerTest::SetUp();
        UIListView::SetItemType<RecordingCell>();
    }
    // A list at the canvas centre whose cells are images (raycast targets) initialised by the
    // usual handler.
    UIListView* Make(const Shape& s) {
        GameObject* node = Node("List", canvas, {400, 400});
        node->SetActive(false);
        GameObject* templ = Box("Cell", {0, 0}, s.size, node);
        list = node->AddComponent<UIListView>();
        list->itemTemplate = Ref<GameObject>(templ);
        list->arrangement = s.arrangement;
        list->rowCount = s.rowCount;
        list->colCount = s.colCount;
        list->itemSize = s.size;
        list->itemSpacing = s.spacing;
        list->loop = s.loop;
        list->dragScale = s.dragScale;
        list->ItemInitializeEvent = [](UIListView* l, UIListViewItem* c, int i) { c->Initialize(l, i); };
        list->tweenComplete = [this](int line) { completes.push_back(line); };
        node->SetActive(true);
        Frames(1);  // the scroll rect has seen its content once
        return list;
    }
    RecordingCell* Cell(size_t i) const { return static_cast<RecordingCell*>(list->itemObjects()[i].item.get()); }
    // The data index of every cell in pool order; -1 for a hidden one.
    std::vector<int> Shown() const {
        std::vector<int> out;
        for (size_t i = 0; i < list->itemObjects().size(); ++i)
            out.push_back(Cell(i)->gameObject()->activeSelf() ? Cell(i)->dataIndex() : -1);
        return out;
    }
    // The canvas position of a pool cell's centre.
    Vector2 CanvasAt(size_t i) const {
        const auto corners = static_cast<RectTransform*>(Cell(i)->transform())->GetWorldCorners();
        const Vector3 w = (corners[0] + corners[2]) * 0.5f;
        return Vector2(w.x - 640, w.y - 360);
    }
    void ScrollTo(float coordinate) {
        Vector2 p = list->containerRect()->anchoredPosition();
        (list->arrangement == UIListView::Arrangement::Vertical ? p.y : p.x) = coordinate;
        list->containerRect()->set_anchoredPosition(p);
        Frames(1);
    }
    // A finger pressed at `from`, moved by `by` in steps (the first past the drag threshold, so
    // the content follows all of `by` after it), then lifted.
    void Swipe(Vector2 from, Vector2 by) {
        const Vector2 lead = by * (20.0f / std::max(1.0f, by.magnitude()));
        Touch(TouchPhase::Began, from);
        Touch(TouchPhase::Moved, from + lead);
        for (int i = 1; i <= 4; ++i) Touch(TouchPhase::Moved, from + lead + by * (float(i) / 4));
        Touch(TouchPhase::Ended, from + lead + by);
    }

    UIListView* list = nullptr;
    std::vector<int> completes;
};

TEST_F(ListViewTest, AColumnOfFiveShowsItsLinesThroughSevenCells) {
    Make({});
    list->Refresh(0, 100);
    ASSERT_EQ(list->itemObjects().size(), 7u);
    EXPECT_EQ(Cell(0)->gameObject()->name(), "Item 0");
    EXPECT_EQ(Cell(6)->gameObject()->name(), "Item 6");
    EXPECT_EQ(list->maxBeginIndex(), 100);
    EXPECT_EQ(list->maxShowBeginIndex(), 95);
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    // The first line sits a spacing below the viewport's top edge, the rest one step apart.
    const float top = (5 * 60 + 10) / 2.0f;
    EXPECT_TRUE(Near(CanvasAt(0), {0, top - 10 - 25}));
    EXPECT_TRUE(Near(CanvasAt(1), {0, top - 70 - 25}));

    ScrollTo(10 * 60);
    EXPECT_EQ(list->beginIndex(), 10);
    EXPECT_EQ(list->ItemBeginIndex(), 10);
    // Lines 10..16 land on the cells k mod 7, in view from the top again.
    EXPECT_EQ(Shown(), (std::vector<int>{14, 15, 16, 10, 11, 12, 13}));
    EXPECT_TRUE(Near(CanvasAt(3), {0, top - 10 - 25}));
    // Scrolling within a line binds nothing.
    int binds = 0;
    for (size_t i = 0; i < 7; ++i) binds += Cell(i)->binds;
    ScrollTo(10 * 60 + 20);
    int after = 0;
    for (size_t i = 0; i < 7; ++i) after += Cell(i)->binds;
    EXPECT_EQ(after, binds);
}

TEST_F(ListViewTest, AGridHidesTheCellsPastTheItemsAndTheSpareLinesAtTheEnd) {
    Make({.rowCount = 4, .colCount = 3});
    list->Refresh(0, 10);
    ASSERT_EQ(list->itemObjects().size(), 20u);
    EXPECT_EQ(list->maxBeginIndex(), 3);
    EXPECT_EQ(list->maxShowBeginIndex(), 0);
    std::vector<int> want;
    for (int i = 0; i < 20; ++i) want.push_back(i < 10 ? i : -1);
    EXPECT_EQ(Shown(), want);
    // Cells run across a line from the left edge.
    EXPECT_TRUE(Near(CanvasAt(1) - CanvasAt(0), {100, 0}));
    EXPECT_TRUE(Near(CanvasAt(4) - CanvasAt(0), {0, -60}));
}

TEST_F(ListViewTest, ABagListRunsItsDataRowByRowWithinEachPage) {
    // Two columns of two cells in view; the second page starts at column 2.
    Make({.arrangement = UIListView::Arrangement::Horizontal,
          .rowCount = 2,
          .colCount = 2,
          .size = {50, 50},
          .spacing = {10, 10},
          .dragScale = 2});
    list->bagType = true;
    list->Refresh(2, 8);
    EXPECT_EQ(list->beginIndex(), 2);
    // Pool cells 4..7 hold columns 2 and 3 top to bottom: 4 and 6, then 5 and 7.
    EXPECT_EQ(Shown(), (std::vector<int>{-1, -1, -1, -1, 4, 6, 5, 7}));
    EXPECT_TRUE(Near(CanvasAt(6) - CanvasAt(4), {60, 0}));
    EXPECT_TRUE(Near(CanvasAt(5) - CanvasAt(4), {0, -60}));
}

TEST_F(ListViewTest, RefreshClampsTheBeginLineUnlessItLoops) {
    struct Case {
        int asked, want;
    } cases[] = {{200, 95}, {-3, 0}, {40, 40}, {95, 95}};
    Make({});
    for (const Case& c : cases) {
        list->Refresh(c.asked, 100);
        EXPECT_EQ(list->beginIndex(), c.want) << c.asked;
        EXPECT_EQ(list->GetRealIndex(c.asked), c.want) << c.asked;
    }
    // At the last page the spare lines hide.
    list->Refresh(95, 100);
    const std::vector<int> shown = Shown();
    EXPECT_EQ(shown[size_t(95 % 7)], 95);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), -1), 2);
}

TEST_F(ListViewTest, ALoopingListWrapsItsDataIndicesAndHidesWhenEmpty) {
    Make({.loop = true});
    list->Refresh(0, 3);
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(list->GetItem(0), list->itemObjects()[0].rectTrans.get());
    EXPECT_EQ(list->GetRealIndex(-7), -7);
    // No items: nothing to wrap into, every cell hides.
    list->Refresh(0, 0);
    EXPECT_EQ(Shown(), std::vector<int>(7, -1));
    ScrollTo(-130);
    EXPECT_EQ(Shown(), std::vector<int>(7, -1));
}

TEST_F(ListViewTest, ShapesWithoutLinesMakeNoCellsAndRefreshSafely) {
    struct Case {
        const char* what;
        Shape shape;
    } cases[] = {
        {"default counts", {.rowCount = 0, .colCount = 0}},
        {"no cells across", {.rowCount = 0, .colCount = 5}},
        {"lines of no extent", {.size = {100, 0}, .spacing = {0, 0}}},
        {"looping, no cells across", {.rowCount = 0, .loop = true}},
    };
    for (const Case& c : cases) {
        Make(c.shape);
        list->Refresh(3, 50);
        ScrollTo(120);
        EXPECT_TRUE(list->itemObjects().empty()) << c.what;
        EXPECT_EQ(list->maxBeginIndex(), 0) << c.what;
        EXPECT_EQ(list->CalculateBeginIndexByDataIndex(20), 0) << c.what;
        DestroyImmediate(list->gameObject());
    }
}

TEST_F(ListViewTest, LookupsSelectionAndIgnoredClicks) {
    Make({});
    list->Refresh(0, 100);
    // A data index not on screen: nothing.
    list->set_BeginIndex(0);
    EXPECT_EQ(list->GetItem(50), nullptr);
    EXPECT_FALSE(list->ForcedRefreshItem(50, {}));
    list->NotifySelectItem(50);
    EXPECT_EQ(list->selectIndex(), -1);
    EXPECT_TRUE(Cell(0)->selects.empty());

    // A tap on the first cell selects it: every cell hears the pool index.
    const Vector2 first = CanvasAt(0);
    Tap(first);
    EXPECT_EQ(list->selectIndex(), 0);
    EXPECT_EQ(Cell(0)->clicks, 1);
    EXPECT_EQ(Cell(3)->selects, (std::vector<int>{0}));

    // An ignored cell still hears its click but selects nothing.
    list->SetItemIgnoreClickState(1, true);
    EXPECT_TRUE(list->GetItemClickState(1));
    Tap(CanvasAt(1));
    EXPECT_EQ(Cell(1)->clicks, 1);
    EXPECT_EQ(list->selectIndex(), 0);
    EXPECT_EQ(Cell(3)->selects.size(), 1u);

    // A tutorial pressing a cell for the player runs the cell's click handler.
    auto* guide = Cell(2)->gameObject()->AddComponent<vantor::ui::UIGuideElement>();
    EXPECT_TRUE(guide->DoClick());
    EXPECT_EQ(Cell(2)->clicks, 1);
}

TEST_F(ListViewTest, LongPressFiresOnceAndADragCancelsBothItAndTheClick) {
    Make({});
    list->Refresh(0, 100);
    for (size_t i = 0; i < 7; ++i) {
        UIListViewItemEventDispatcher* d = Cell(i)->eventDispatcher.get();
        ASSERT_NE(d, nullptr);
        d->longPress = true;
        d->set_longPressTime(0);
        EXPECT_FLOAT_EQ(d->longPressTime(), 1.0f);
    }
    const Vector2 at = CanvasAt(0);
    Touch(TouchPhase::Began, at);
    Frames(20);  // 0.7 s
    EXPECT_EQ(Cell(0)->longPresses, 0);
    Frames(12);
    EXPECT_EQ(Cell(0)->longPresses, 1);
    Frames(40);
    EXPECT_EQ(Cell(0)->longPresses, 1);
    Touch(TouchPhase::Ended, at);
    EXPECT_EQ(Cell(0)->clicks, 0);  // the long press took the click
    EXPECT_EQ(list->selectIndex(), -1);

    // Pressed, then dragged before the second: no long press, no click.
    const Vector2 second = CanvasAt(1);
    Touch(TouchPhase::Began, second);
    Frames(5);
    Touch(TouchPhase::Moved, second + Vector2(0, 30));
    Frames(40);
    Touch(TouchPhase::Ended, second + Vector2(0, 30));
    EXPECT_EQ(Cell(1)->longPresses, 0);
    EXPECT_EQ(Cell(1)->clicks, 0);
    EXPECT_EQ(list->selectIndex(), -1);
}

TEST_F(ListViewTest, SizeChangesRebuildThePoolAndRaiseInitialisationAgain) {
    Make({});
    int inits = 0;
    list->ItemInitializeEvent = [&](UIListView* l, UIListViewItem* c, int i) {
        ++inits;
        c->Initialize(l, i);
    };
    list->Refresh(12, 100);
    EXPECT_EQ(inits, 7);
    list->dynamicSize = true;
    list->tempSizeOffset = Vector2(0, -30);
    EXPECT_TRUE(list->ChangeDynamicSize());
    EXPECT_FALSE(list->ChangeDynamicSize());
    EXPECT_EQ(inits, 14);
    EXPECT_EQ(list->beginIndex(), 12);
    EXPECT_TRUE(Near(list->viewPortRect()->sizeDelta(), {100, 280}));
    EXPECT_TRUE(list->ChangeRealSize());
    EXPECT_TRUE(Near(list->viewPortRect()->sizeDelta(), {100, 310}));
    // One viewport at a time.
    int viewports = 0;
    for (Transform* t : list->transform()->children()) viewports += t->gameObject()->name() == "ViewPort";
    EXPECT_EQ(viewports, 1);
}

TEST_F(ListViewTest, AShortenedViewportEndsFlushWithTheLastLine) {
    Make({});
    list->set_SizeOffset({0, -30});  // 280 high: the last line would be cut off at the last full page
    list->Refresh(200, 100);
    EXPECT_EQ(list->GetRealIndex(200), 96);
    EXPECT_TRUE(list->isMoveToMax());
    EXPECT_EQ(list->beginIndex(), 95);  // the cells stay on the last full page
    // 96 lines down, less one line's shortfall: the content's bottom edge is the viewport's.
    EXPECT_NEAR(list->containerRect()->anchoredPosition().y, 96 * 60.0f - (50 - 30 + 10), 1e-3f);
    EXPECT_NEAR(6010 - list->containerRect()->anchoredPosition().y, 280, 1e-3f);
}

TEST_F(ListViewTest, OutsidePlayOnlyThePreviewBuildsTheCells) {
    vantor::engine::Application::SetPlaying(false);
    Make({});
    EXPECT_EQ(list->viewPortRect(), nullptr);
    EXPECT_TRUE(list->itemObjects().empty());
    list->BuildReviewInEditor();
    ASSERT_EQ(list->itemObjects().size(), 7u);
    EXPECT_EQ(list->itemCount(), 5);  // the configured count: the lines in view
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 3, 4, -1, -1}));
    list->ClearReviewInEditor();
    EXPECT_EQ(list->viewPortRect(), nullptr);
    EXPECT_EQ(list->transform()->childCount(), 1);  // the template only
    vantor::engine::Application::SetPlaying(true);
}

// ---- paging ----

TEST_F(ListViewTest, ASwipeSnapsToTheNextWholePageInItsDirection) {
    struct Case {
        const char* what;
        int from;
        float lines;  // content moved, in lines (positive: up)
        int want;
    } cases[] = {
        {"four lines up, pages of 3: two more", 0, 4, 6},
        {"four lines up near the end: clamped", 90, 4, 95},
        {"exactly one page up", 0, 3, 3},
        {"exactly one page down", 10, -3, 7},
        {"one line down: back a page from where it ended", 10, -1, 7},
    };
    for (const Case& c : cases) {
        Make({.dragScale = 3});
        list->Refresh(c.from, 100);
        completes.clear();
        Swipe(CanvasAt(size_t(c.from % 7)) + Vector2(0, 5), Vector2(0, c.lines * 60));
        EXPECT_TRUE(list->isTweening()) << c.what;
        Frames(30);
        EXPECT_FALSE(list->isTweening()) << c.what;
        EXPECT_EQ(list->beginIndex(), c.want) << c.what;
        EXPECT_EQ(completes, (std::vector<int>{c.want})) << c.what;
        EXPECT_NEAR(list->containerRect()->anchoredPosition().y, c.want * 60.0f, 1e-3f) << c.what;
        DestroyImmediate(list->gameObject());
    }
}

TEST_F(ListViewTest, ATapLengthSwipeLeftTurnsOnePageOfAHorizontalList) {
    Make({.arrangement = UIListView::Arrangement::Horizontal,
          .rowCount = 5,
          .colCount = 1,
          .size = {50, 100},
          .spacing = {10, 0},
          .dragScale = 2});
    list->Refresh(0, 40);
    const Vector2 at = CanvasAt(2);
    Touch(TouchPhase::Began, at);
    Touch(TouchPhase::Moved, at + Vector2(-15, 0));
    Touch(TouchPhase::Moved, at + Vector2(-20, 0));
    Touch(TouchPhase::Ended, at + Vector2(-20, 0));
    Frames(30);
    EXPECT_EQ(list->beginIndex(), 2);
    EXPECT_NEAR(list->containerRect()->anchoredPosition().x, -120.0f, 1e-3f);
    // Without following the finger every swipe turns exactly one page.
    list->dragAnim = false;
    Touch(TouchPhase::Began, at);
    Touch(TouchPhase::Moved, at + Vector2(100, 0));
    Touch(TouchPhase::Ended, at + Vector2(100, 0));
    Frames(30);
    EXPECT_EQ(list->beginIndex(), 0);
}

TEST_F(ListViewTest, PagesTurnWithTheirCurveAndTimeOrAtOnce) {
    Make({.dragScale = 5});
    list->Refresh(0, 100);
    list->dragSpeed = 0.4f;
    list->NextPage(-1, int(ListTweenType::easeOutBounce));
    EXPECT_TRUE(list->isTweening());
    EXPECT_FALSE(list->isFocus);
    EXPECT_FALSE(list->canDraging);
    list->NextPage(-1, 1);  // refused while one runs
    Frames(6);  // 0.2 s of 0.4
    EXPECT_TRUE(list->isTweening());
    EXPECT_TRUE(completes.empty());
    Frames(8);
    EXPECT_FALSE(list->isTweening());
    EXPECT_TRUE(list->isFocus && list->canDraging);
    EXPECT_EQ(completes, (std::vector<int>{5}));
    EXPECT_NEAR(list->containerRect()->anchoredPosition().y, 300.0f, 1e-3f);

    completes.clear();
    list->NextPage(0.3f, int(ListTweenType::immediate));
    EXPECT_EQ(completes, (std::vector<int>{10}));  // in the call itself
    EXPECT_NEAR(list->containerRect()->anchoredPosition().y, 600.0f, 1e-3f);
    // Past the end: the last full page.
    for (int i = 0; i < 30; ++i) list->NextPage(0, 0);
    EXPECT_EQ(list->beginIndex(), 95);
    list->LastPage(0, 0);
    EXPECT_EQ(list->beginIndex(), 90);
}

TEST_F(ListViewTest, ALoopingListTurnedBackOneWholeCycleResetsToTheStart) {
    Make({.loop = true, .dragScale = 5});
    list->Refresh(0, 10);  // 10 lines
    list->NextPage(0, 0);
    list->NextPage(0, 0);
    list->NextPage(0, 0);
    EXPECT_EQ(list->beginIndex(), 15);  // it keeps growing
    list->Refresh(0, 10);
    completes.clear();
    list->LastPage(0, 0);
    list->LastPage(0, 0);
    EXPECT_EQ(completes, (std::vector<int>{-5, 0}));
    EXPECT_NEAR(list->containerRect()->anchoredPosition().y, 0.0f, 1e-3f);
    EXPECT_EQ(Shown()[0], 0);
}

TEST_F(ListViewTest, ASnapStartedWhileOneRunsReplacesIt) {
    Make({});
    list->Refresh(0, 100);
    list->JumpTo(10, 0.5f, int(ListTweenType::linear));
    Frames(5);
    list->JumpToIndex(40, 0.5f, int(ListTweenType::easeInOutQuad));
    EXPECT_EQ(list->beginIndex(), 40);
    Frames(10);
    list->JumpTo(20, 0.3f, int(ListTweenType::linear));
    Frames(30);
    EXPECT_EQ(completes, (std::vector<int>{20}));
    EXPECT_EQ(list->beginIndex(), 20);
    EXPECT_NEAR(list->containerRect()->anchoredPosition().y, 1200.0f, 1e-3f);
    // The same line again: JumpToIndex has nothing to do.
    list->JumpToIndex(20, 0, 0);
    EXPECT_EQ(completes.size(), 1u);
}

TEST_F(ListViewTest, DisablingMidSnapRestoresTheFlagsWithoutCompleting) {
    Make({});
    list->Refresh(0, 100);
    list->JumpTo(10, 0.5f, int(ListTweenType::linear));
    Frames(3);
    list->gameObject()->SetActive(false);
    EXPECT_FALSE(list->isTweening());
    EXPECT_TRUE(list->isFocus && list->canDraging);
    list->gameObject()->SetActive(true);
    Frames(30);
    EXPECT_TRUE(completes.empty());
}

TEST(ListTweenCurves, MatchTheValuesComputedFromTheFormulas) {
    std::ifstream in(std::string(VANTOR_SOURCE_DIR) + "/tests/ui/data/list_ease_values.txt");
    ASSERT_TRUE(in) << "list_ease_values.txt";
    int type = 0, rows = 0;
    float start, end, t, want;
    std::vector<bool> seen(vantor::ui::kListTweenTypeCount);
    while (in >> type >> start >> end >> t >> want) {
        ASSERT_GE(type, 0);
        ASSERT_LT(type, vantor::ui::kListTweenTypeCount);
        seen[size_t(type)] = true;
        const float got = ListTweenValue(ListTweenType(type), start, end, t);
        EXPECT_NEAR(got, want, 2e-4f * std::max(1.0f, std::fabs(end - start))) << "type " << type << " t " << t;
        ++rows;
    }
    EXPECT_EQ(rows, 660);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), vantor::ui::kListTweenTypeCount);
}

}  // namespace
