// The page view over the looping list: pages of entries filled by the script's callback, the
// counts, the dots and their clicks, and a layout-sized item that reports its new size a frame on.
#include <gtest/gtest.h>

#include <set>

#include "PointerFixture.h"
#include "engine/runtime/Console.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollRect.h"
#include "ui/controls/PageView.h"
#include "ui/loop/LoopListView.h"

using namespace uitest;
using vantor::ui::LoopListView;
using vantor::ui::LoopListViewItemEx;
using vantor::ui::PageDotManager;
using vantor::ui::PageItem;
using vantor::ui::PageView;

namespace {

// Make builds the scene and leaves its components in list, view and dots; the tests then drive
// those and read back what the list shows. The scene's nodes own the components, so the pointers
// here are plain borrowed ones. dots stays null after Make with withDots false, so DotColor must
// not be called then. filled gathers the index of every entry the callback was asked to fill, in
// order, and is not cleared between steps.
class PageViewTest : public PointerTest {
protected:
    // A 200 x 100 view whose pages are 200 wide, each with entry copies of a 20 x 20 image.
    void Make(int pageItemCount, bool withDots = true, bool dotTemplate = true) {
        GameObject* node = Node("Shop", canvas, {200, 100});
        // The node stays inactive while it is put together, so the list and the page view start
        // only at SetActive(true) below, with their content, prefab list and template name already
        // set.
        node->SetActive(false);
        node->AddComponent<Image>();
        GameObject* content = Node("Content", node, {0, 100});
        auto* scroll = node->AddComponent<ScrollRect>();
        scroll->content = Ref<RectTransform>(RT(content));
        list = node->AddComponent<LoopListView>();
        list->arrangeType = vantor::ui::LoopListArrangeType::LeftToRight;
        list->itemSnapEnable = true;
        GameObject* page = Node("Page", node, {200, 100});
        auto* item = page->AddComponent<PageItem>();
        GameObject* entry = Node("Entry", page, {20, 20});
        entry->AddComponent<Image>();
        // The entry is only the template for the copies. Being inactive, it is left out by Shown,
        // which lists active children.
        entry->SetActive(false);
        item->tempalte = Ref<GameObject>(entry);
        list->itemPrefabList = {Ref<GameObject>(page)};
        view = node->AddComponent<PageView>();
        view->templateName = "Page";
        view->pageItemCount = pageItemCount;
        // Only the index is recorded: the tests check which entries were filled and how often, not
        // what was drawn.
        view->OnRefreshItem = [this](PageView*, GameObject* e, int index) { filled.push_back(index); };
        if (withDots) {
            GameObject* dn = Node("Dots", canvas, {100, 20});
            dn->SetActive(false);
            dots = dn->AddComponent<PageDotManager>();
            dots->listView = Ref<LoopListView>(list);
            dots->highlightColor = Color(1, 0, 0, 1);
            if (dotTemplate) {
                GameObject* dot = Node("Dot", dn, {10, 10});
                dot->AddComponent<Image>();
                dots->template_ = Ref<GameObject>(dot);
            }
            // The list comes alive before the dots that refer to it.
            node->SetActive(true);
            dn->SetActive(true);
        } else {
            node->SetActive(true);
        }
    }
    GameObject* PageNode(int page) const {
        // Only pages the list currently shows have a node; the others give null.
        if (auto* item = list->GetShownItemByItemIndex(page)) return item->gameObject();
        return nullptr;
    }
    // The names of a page's active entries.
    std::vector<std::string> Shown(int page) const {
        std::vector<std::string> out;
        GameObject* p = PageNode(page);
        // A page that is not shown gives an empty list, so a comparison fails with a readable
        // message instead of reading through null.
        if (!p) return out;
        for (Transform* c : p->transform()->children())
            if (c->gameObject()->activeSelf()) out.push_back(c->gameObject()->name());
        return out;
    }
    // The index is not checked: a test has to know that the dot exists, as by asserting the size
    // of dotList first.
    Color DotColor(int i) const { return dots->dotList[size_t(i)]->color(); }

    LoopListView* list = nullptr;
    PageView* view = nullptr;
    PageDotManager* dots = nullptr;
    std::vector<int> filled;
};

TEST_F(PageViewTest, EntriesFillPagesOfTheirCountAndTheLastPageKeepsItsSpareNodesInactive) {
    Make(10);
    // 23 entries at 10 a page make 3 pages, the last holding only entries 20 to 22.
    view->SetItemCount(23, true);
    EXPECT_EQ(view->PageCount, 3);
    EXPECT_EQ(list->ItemTotalCount(), 3);
    EXPECT_EQ(Shown(0), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(PageNode(0)->name(), "0");

    list->SetSnapTargetItemIndex(2);
    // The snap moves over several frames; 60 leave it time to settle on page 2, which starts at 2
    // x 200 = 400.
    Frames(60);
    EXPECT_EQ(list->CurSnapNearestItemIndex(), 2);
    EXPECT_NEAR(list->ContentPosition(), 400, 0.2);
    ASSERT_NE(PageNode(2), nullptr);
    EXPECT_EQ(Shown(2), (std::vector<std::string>{"20", "21", "22"}));
    int entries = 0;
    // Counts the copies whether active or not, leaving out the template by its name: 3 shown and 7
    // spare make 10.
    for (Transform* c : PageNode(2)->transform()->children()) entries += c->gameObject()->name() != "Entry";
    EXPECT_EQ(entries, 10);  // the first page's node, reused: seven entries stand idle
    // The last entry is filled once, however many frames its page stays in view.
    EXPECT_EQ(std::count(filled.begin(), filled.end(), 22), 1);
}

TEST_F(PageViewTest, CountsNeverFallBelowOneEntryOrOnePerPageAndClearEmpties) {
    Make(0, false);  // a page of no entries would divide by zero
    EXPECT_EQ(view->PageItemCount(), 1);
    view->set_PageItemCount(-3);
    EXPECT_EQ(view->PageItemCount(), 1);
    view->set_PageItemCount(2);
    view->SetItemCount(5, true);
    EXPECT_EQ(view->PageCount, 3);
    // A count of zero is raised to one entry on one page. Clear below is what really brings the
    // counts to zero.
    view->SetItemCount(0, true);
    EXPECT_EQ(view->ItemCount(), 1);
    EXPECT_EQ(view->PageCount, 1);
    EXPECT_EQ(Shown(0), (std::vector<std::string>{"0"}));
    view->Clear();
    EXPECT_EQ(view->ItemCount(), 0);
    EXPECT_EQ(list->ItemTotalCount(), 0);
    EXPECT_EQ(list->ShownItemCount(), 0);
    // With no items there is no nearest one, which reads as -1.
    EXPECT_EQ(list->CurSnapNearestItemIndex(), -1);
    // A new template name clears too; the old pages are gone from the pool.
    view->SetItemCount(4, true);
    view->set_TemplateName("Other");
    EXPECT_EQ(view->ItemCount(), 0);
    EXPECT_EQ(view->TemplateName(), "Other");
}

TEST_F(PageViewTest, DotsFollowThePageAndAClickMovesOnePageTowardTheDot) {
    Make(10);
    view->SetItemCount(40, true);
    // The dots are read after a frame has run; 40 entries at 10 a page call for 4 of them.
    Frames(1);
    ASSERT_EQ(dots->dotList.size(), 4u);
    EXPECT_EQ(DotColor(0), Color(1, 0, 0, 1));
    EXPECT_EQ(DotColor(1), Color(1, 1, 1, 1));
    EXPECT_EQ(dots->dotList[3]->gameObject()->name(), "3");

    dots->OnDotClicked(0);  // the current page
    Frames(30);
    EXPECT_EQ(list->CurSnapNearestItemIndex(), 0);
    // The click gives a direction, not a target: from page 0 toward dot 2 the list stops at page
    // 1, position 200.
    dots->OnDotClicked(2);  // two pages on: one page
    Frames(30);
    EXPECT_EQ(list->CurSnapNearestItemIndex(), 1);
    EXPECT_NEAR(list->ContentPosition(), 200, 0.2);
    EXPECT_EQ(DotColor(1), Color(1, 0, 0, 1));
    EXPECT_EQ(DotColor(0), Color(1, 1, 1, 1));
    // A click on the dot's node; a name that is not a number stands for dot 0.
    PointerEventData e;
    // The list stands on page 1 here, so reading the name as dot 0 must bring it one page back.
    dots->dotList[0]->gameObject()->set_name("x");
    dots->dotList[0]->gameObject()->GetComponent<vantor::ui::PageDotEventTrigger>()->OnPointerClick(e);
    Frames(30);
    EXPECT_EQ(list->CurSnapNearestItemIndex(), 0);
}

TEST_F(PageViewTest, AutoRefreshSizesTheDotsWithinAThirdOfASecond) {
    Make(10);
    dots->autoRefresh = true;
    view->SetItemCount(20, true);
    Frames(1);
    ASSERT_EQ(dots->dotList.size(), 2u);
    // The list grows behind the view's back: no nearest change, only the poll sees it.
    list->SetListItemCount(5, false);
    // Five frames are too few for the poll to come round, so there are still 2 dots; the six after
    // them take it past its interval.
    Frames(5);
    int active = 0;
    for (const auto& d : dots->dotList) active += d->gameObject()->activeSelf();
    EXPECT_EQ(dots->dotList.size(), 2u);
    Frames(6);
    active = 0;
    // The active dots are counted apart from the size of dotList, since a dot could be in the list
    // and yet be hidden.
    for (const auto& d : dots->dotList) active += d->gameObject()->activeSelf();
    EXPECT_EQ(dots->dotList.size(), 5u);
    EXPECT_EQ(active, 5);
}

TEST_F(PageViewTest, AMissingDotTemplateLogsAndMakesNoDot) {
    // Capturing starts before Make, so an error logged while the nodes come alive is counted too.
    Console::StartCapture();
    Make(10, true, false);
    dots->initCount = 0;
    view->SetItemCount(20, true);
    auto log = Console::StopCapture();
    EXPECT_TRUE(dots->dotList.empty());
    int errors = 0;
    for (const auto& l : log) errors += l.message == "Dot template can't be null";
    // Exactly one error, although 20 entries at 10 a page would want two dots.
    EXPECT_EQ(errors, 1);
}

TEST_F(PageViewTest, ALayoutSizedItemReportsItsNewSizeAFrameAfterItAsks) {
    GameObject* node = Node("Chat", canvas, {200, 300});
    node->SetActive(false);
    GameObject* content = Node("Content", node, {200, 0});
    auto* scroll = node->AddComponent<ScrollRect>();
    scroll->content = Ref<RectTransform>(RT(content));
    auto* lv = node->AddComponent<LoopListView>();
    GameObject* line = Node("Line", node, {200, 40});
    line->SetActive(false);
    auto* fitter = line->AddComponent<ContentSizeFitter>();
    fitter->verticalFit = vantor::engine::FitMode::PreferredSize;
    auto* group = line->AddComponent<VerticalLayoutGroup>();
    // The group leaves the child's height alone, so Body keeps its 90 and the fitter has that as
    // the line's preferred height.
    group->childControlHeight = false;
    group->childForceExpandHeight = false;
    Node("Body", line, {200, 90});
    auto* ex = line->AddComponent<LoopListViewItemEx>();
    ex->LayoutList = {Ref<GameObject>(line)};
    lv->itemPrefabList = {Ref<GameObject>(line)};
    node->SetActive(true);
    lv->InitListView(3, [](LoopListView* l, int) { return l->NewListViewItem("Line"); });
    // Before any layout the line still has its template's height of 40, so item 1 starts there.
    ASSERT_EQ(lv->GetItemPos(1), 40);
    auto* first = dynamic_cast<LoopListViewItemEx*>(lv->GetShownItemByItemIndex(0));
    ASSERT_NE(first, nullptr);
    first->CalculateLayout();  // asks: nothing happens yet
    EXPECT_FALSE(first->init);
    EXPECT_EQ(lv->GetItemPos(1), 40);
    Frames(1);
    EXPECT_TRUE(first->init);
    // Item 0 has grown from 40 to 90 and the list has moved the items after it; y runs downward as
    // negative values, hence -90 below.
    EXPECT_EQ(lv->GetItemPos(1), 90);
    EXPECT_NEAR(RT(lv->GetShownItemByItemIndex(1)->gameObject())->anchoredPosition().y, -90, 1e-3);
}

}  // namespace

namespace {

// The looping list alone: rows of two heights from one template, recycled through the pool.
TEST_F(PointerTest, LoopListViewShowsOnlyTheRowsInViewAndKeepsItsPositionAcrossCounts) {
    GameObject* node = Node("Rows", canvas, {200, 100});
    node->SetActive(false);
    GameObject* content = Node("Content", node, {200, 0});
    auto* scroll = node->AddComponent<ScrollRect>();
    scroll->content = Ref<RectTransform>(RT(content));
    auto* lv = node->AddComponent<LoopListView>();
    GameObject* row = Node("Row", node, {200, 20});
    row->AddComponent<vantor::ui::LoopListViewItem>();
    lv->itemPrefabList = {Ref<GameObject>(row)};
    node->SetActive(true);
    // Keyed by instance id, so a row node that is handed out again does not count twice.
    std::set<int> nodes;  // every node the list ever handed out
    lv->InitListView(100, [&](LoopListView* l, int index) {
        auto* item = l->NewListViewItem("Row");
        nodes.insert(item->gameObject()->GetInstanceID());
        item->gameObject()->set_name("Row " + std::to_string(index));
        // Even rows are 20 high and odd ones 40, so each pair takes 60. The height is set on every
        // call because a pooled node may come back with the other size.
        RT(item->gameObject())->set_sizeDelta({200, index % 2 ? 40.0f : 20.0f});
        return item;
    });
    // Rows 0 to 3 fill [0, 120): the view's 100 shows four of them.
    EXPECT_EQ(lv->ShownItemCount(), 4);
    // Rows 0 to 3 take 20 + 40 + 20 + 40 = 120, which is where row 4 starts; row 3 starts 40
    // earlier, at 80.
    EXPECT_EQ(lv->GetItemPos(4), 120);
    EXPECT_NEAR(RT(lv->GetShownItemByItemIndex(3)->gameObject())->anchoredPosition().y, -80, 1e-3);
    EXPECT_EQ(lv->CurSnapNearestItemIndex(), 1);  // 50 lies in row 1's [20, 60)

    for (float p = 0; p <= 1500; p += 30) {
        lv->SetContentPosition(p);
        lv->UpdateListView();
        // At these steps of 30 the 100-high view touches four rows, so a limit of six leaves room
        // for a little slack but not for rows piling up.
        ASSERT_LE(lv->ShownItemCount(), 6);
    }
    EXPECT_LE(nodes.size(), 8u);  // nodes come back from the pool
    float at = lv->ContentPosition();
    lv->SetListItemCount(80, false);
    // 80 rows are 2400 long, so position 1500 still fits and must not move.
    EXPECT_EQ(lv->ContentPosition(), at);
    lv->SetListItemCount(10, false);  // 300 long: the position clamps to 200
    EXPECT_EQ(lv->ContentPosition(), 200);
    EXPECT_EQ(lv->GetShownItemByItemIndex(9)->gameObject()->name(), "Row 9");

    // A stale template: pooled copies go now, shown ones as they are replaced.
    Ref<GameObject> shown(lv->GetShownItemByItemIndex(9)->gameObject());
    lv->OnItemPrefabChanged("Row");
    lv->RefreshAllShownItem();
    // The check waits a frame, so that the destruction of the replaced copies has been carried
    // out.
    Frames(1);
    EXPECT_FALSE(shown);
    ASSERT_NE(lv->GetShownItemByItemIndex(9), nullptr);
    // The callback has filled a fresh copy in the old one's place, so row 9 is shown again under
    // the same name.
    EXPECT_EQ(lv->GetShownItemByItemIndex(9)->gameObject()->name(), "Row 9");
}

}  // namespace
