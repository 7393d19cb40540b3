/*
 * Shows a flat run of entries as pages, each page being one row of a LoopListView, with dots that
 * follow the snapped page. PageView turns the entry count into a page count; the list then asks it
 * for rows, and each PageItem fills itself with copies of its template and reports every visible
 * entry through OnRefreshItem. PageView's Awake must run before counts are set, since it
 * initialises the list. The dot manager listens to the list's snap event, can also poll its count,
 * and steers the list when a dot is clicked. A separate list item delays its first layout by a
 * frame and reports a changed size.
 */
#include "ui/controls/PageView.h"

#include <algorithm>
#include <charconv>

#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Instantiate.h"
#include "engine/ui/RectTransform.h"
#include "framework/log/Log.h"

namespace vantor::ui {

using engine::GameObject;
using engine::Ref;

namespace {
// For a rect transform the anchored position is written last, so it decides where the node ends
// up.
void ResetLocal(engine::Transform* t) {
    t->set_localScale(engine::Vector3(1, 1, 1));
    t->set_localRotation(engine::Quaternion::identity());
    t->set_localPosition(engine::Vector3());
    if (auto* rt = dynamic_cast<engine::RectTransform*>(t)) rt->set_anchoredPosition(engine::Vector2());
}
}  // namespace

// ---- PageView ----

void PageView::Awake() {
    // Pages divide by this: never fewer than one entry per page.
    pageItemCount = std::max(1, pageItemCount);
    // Replaces whatever the field held with the component found on this node.
    loopListView = Ref<LoopListView>(gameObject()->GetComponent<LoopListView>());
    LoopListView* list = loopListView.get();
    if (!list) {
        CoreFoundation::Log::Error("PageView '" + gameObject()->name() + "' needs a LoopListView on its node");
        return;
    }
    auto param = LoopListViewInitParam::CopyDefaultInitParam();
    param->snapVelocityThreshold = 99999;  // a release always snaps to a page
    // The list holds on to this callback and might call it after the view is destroyed; the
    // reference then tests false and no row is given. The list starts with 0 rows, and
    // SetItemCount supplies the real number.
    Ref<PageView> self(this);
    list->InitListView(
        0, [self](LoopListView* l, int index) -> LoopListViewItem* { return self ? self->Provide(l, index) : nullptr; },
        param);
}

// A row whose template has no PageItem is returned unfilled, and a null row passes through
// unchanged.
LoopListViewItem* PageView::Provide(LoopListView* list, int index) {
    LoopListViewItem* item = list->NewListViewItem(templateName);
    if (auto* page = dynamic_cast<PageItem*>(item)) {
        // The index goes in before RefreshItems, which works out the page's first entry from it.
        page->set_ItemIndex(index);
        page->PageManager = Ref<PageView>(this);
        page->gameObject()->set_name(std::to_string(index));
        page->RefreshItems();
    }
    return item;
}

void PageView::SetItemCount(int count, bool resetPos) {
    if (count == itemCount) return;
    // A count below 1 is stored as 1; Clear is the call that sets the count to zero.
    itemCount = std::max(1, count);
    // Rounds up so that a part-filled last page counts: 10 entries at 4 per page give (10 + 3) / 4
    // = 3 pages.
    PageCount = (itemCount + pageItemCount - 1) / pageItemCount;
    if (LoopListView* list = loopListView.get()) {
        list->SetListItemCount(PageCount, resetPos);
        // Needed even when the page count stays the same: going from 9 to 10 entries at 4 per page
        // keeps 3 pages, but the last one must show another entry.
        list->RefreshAllShownItem();
    }
}

void PageView::Clear() {
    itemCount = 0;
    PageCount = 0;
    if (LoopListView* list = loopListView.get()) {
        list->SetListItemCount(0, true);
        list->OnItemPrefabChanged(templateName);
    }
}

// Clear runs while the old name is still set, because it passes that name to the list. It also
// leaves the count at zero, so SetItemCount has to be called again afterwards.
void PageView::set_TemplateName(const std::string& name) {
    if (name == templateName) return;
    Clear();
    templateName = name;
}

void PageView::RefreshItem(GameObject* entry, int index) {
    if (OnRefreshItem) OnRefreshItem(this, entry, index);
}

// ---- PageItem ----

void PageItem::RefreshItems() {
    PageView* view = PageManager.get();
    if (!tempalte || !view) return;
    int per = std::max(1, view->pageItemCount);
    // With 4 per page and 10 entries, page 2 starts at 8 and ends at min(12, 10) = 10, so it shows
    // entries 8 and 9.
    int first = per * ItemIndex();
    int end = std::min(first + per, view->itemCount);
    // Destroyed copies are dropped first; otherwise they would count as present and too few new
    // ones would be made.
    std::erase_if(items, [](const Ref<GameObject>& g) { return !g; });
    for (int missing = end - first - int(items.size()); missing > 0; --missing) {
        GameObject* copy = engine::Instantiate(tempalte.get(), transform());
        ResetLocal(copy->transform());
        items.push_back(Ref<GameObject>(copy));
    }
    // Copies are kept for reuse, so a page that now needs fewer must hide the rest. All are hidden
    // here and the needed ones are shown again below.
    for (const auto& g : items)
        if (g && g->activeSelf()) g->SetActive(false);
    Ref<PageItem> self(this);
    size_t next = 0;
    for (int index = first; index < end && next < items.size(); ++index) {
        GameObject* node = items[next++].get();
        if (!node) continue;
        node->SetActive(true);
        node->set_name(std::to_string(index));
        view->RefreshItem(node, index);
        // The refresh callback may destroy this page, and the next turn of the loop would read its
        // items.
        if (!self) return;
    }
}

// ---- PageDotManager ----

void PageDotManager::Awake() {
    LoopListView* list = listView.get();
    if (!list) {
        CoreFoundation::Log::Error("Listview cant't be null");
        return;
    }
    if (template_ && template_->activeSelf()) template_->SetActive(false);
    for (int i = 0; i < initCount; ++i) CreateDot();
    cacheItemCount = list->ItemTotalCount();
    Ref<PageDotManager> self(this);
    // The token is kept so that OnDestroy can remove exactly this listener.
    token_ = list->onSnapNearestChanged.AddListener([self](LoopListView*, int) {
        if (self) self->UpdateAllDots();
    });
}

void PageDotManager::OnDestroy() {
    if (listView) listView->onSnapNearestChanged.RemoveListener(token_);
}

void PageDotManager::CreateDot() {
    if (!template_) {
        CoreFoundation::Log::Error("Dot template can't be null");
        return;
    }
    GameObject* copy = engine::Instantiate(template_.get(), transform());
    copy->AddComponent<PageDotEventTrigger>()->PageDotManager = Ref<PageDotManager>(this);
    copy->transform()->set_localScale(engine::Vector3(1, 1, 1));
    copy->transform()->set_localRotation(engine::Quaternion::identity());
    // Dots start hidden; UpdateAllDots shows those whose index is below the item count.
    copy->SetActive(false);
    auto* image = copy->GetComponent<engine::Image>();
    if (!image) {
        CoreFoundation::Log::Error("Can't find Image component");
        return;
    }
    dotList.push_back(Ref<engine::Image>(image));
}

void PageDotManager::UpdateAllDots() {
    LoopListView* list = listView.get();
    if (!list) return;
    if (list->ItemTotalCount() != cacheItemCount) {
        cacheItemCount = list->ItemTotalCount();
        // A missing template makes no dot (and logs each time): stop at the first refusal.
        for (int missing = cacheItemCount - int(dotList.size()); missing > 0; --missing) {
            size_t before = dotList.size();
            CreateDot();
            if (dotList.size() == before) break;
        }
    }
    int nearest = list->CurSnapNearestItemIndex();
    for (size_t i = 0; i < dotList.size(); ++i) {
        engine::Image* dot = dotList[i].get();
        if (!dot) continue;
        GameObject* go = dot->gameObject();
        // The name carries the dot's index: PageDotEventTrigger parses it back on a click, so it
        // must remain a plain decimal number.
        go->set_name(std::to_string(i));
        // Surplus dots are hidden, not destroyed. If the count falls from 5 to 3, dots 3 and 4
        // wait for a later rise.
        if (int(i) >= cacheItemCount) {
            if (go->activeSelf()) go->SetActive(false);
            continue;
        }
        if (!go->activeSelf()) go->SetActive(true);
        bool current = int(i) == nearest;
        engine::Sprite* sprite = (current ? highlightSprite : normalSprite).get();
        if (dot->sprite() != sprite) dot->set_sprite(sprite);
        engine::Color c = current ? highlightColor : normalColor;
        if (dot->color() != c) dot->set_color(c);
    }
}

// Polls the list's count each time more than 0.3 seconds have built up, since a changed count need
// not come with a snap event. Changes of the current page arrive through the listener instead.
void PageDotManager::Update() {
    if (!autoRefresh || !listView) return;
    checkDotsDelta += engine::Time::deltaTime();
    if (checkDotsDelta <= 0.3f) return;
    checkDotsDelta = 0;
    if (listView->ItemTotalCount() != cacheItemCount) UpdateAllDots();
}

void PageDotManager::OnDotClicked(int index) {
    LoopListView* list = listView.get();
    if (!clickNavigation || !list) return;
    int n = list->CurSnapNearestItemIndex();
    if (n < 0 || n >= list->ItemTotalCount() || n == index) return;
    // Moves one page towards the clicked dot, not straight to it: from page 2, a click on dot 5
    // targets page 3.
    list->SetSnapTargetItemIndex(index > n ? n + 1 : n - 1);
}

void PageDotEventTrigger::OnPointerClick(engine::PointerEventData&) {
    const std::string& name = gameObject()->name();
    int index = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), index);
    // The whole name has to be a number: "12" gives 12, while "3a" falls back to 0 and so counts
    // as the first dot.
    if (ec != std::errc() || end != name.data() + name.size()) index = 0;
    if (PageDotManager) PageDotManager->OnDotClicked(index);
}

// ---- LoopListViewItemEx ----

void LoopListViewItemEx::Awake() {
    // Kept as the reference against which CalculateLayout compares the size after the first
    // layout.
    if (auto* r = rectTransform()) initSize = r->rect().size();
    // The layout components are looked up once here, so later changes to LayoutList have no effect
    // until Awake runs again.
    groups.clear();
    fitters.clear();
    for (const auto& node : LayoutList) {
        if (!node) continue;
        if (auto* g = node->GetComponent<engine::LayoutGroup>()) groups.push_back(Ref<engine::LayoutGroup>(g));
        if (auto* f = node->GetComponent<engine::ContentSizeFitter>())
            fitters.push_back(Ref<engine::ContentSizeFitter>(f));
    }
}

// The first call only schedules the work for the next frame, and further calls during that wait
// are merged by waiting_. On an inactive node nothing is recorded, so a later call can try again.
void LoopListViewItemEx::CalculateLayout() {
    if (!init) {
        if (waiting_ || !gameObject()->activeInHierarchy()) return;
        waiting_ = true;
        StartCoroutine([](LoopListViewItemEx* self) -> engine::Routine {
            co_await engine::NextFrame{};
            // Set before the nested call, which would otherwise take the waiting branch again
            // instead of doing the layout.
            self->init = true;
            self->waiting_ = false;
            self->CalculateLayout();
            engine::Vector2 size = self->rectTransform() ? self->rectTransform()->rect().size() : engine::Vector2();
            // The list placed this row using its earlier size, so it is told only when the size
            // really differs.
            if (size != self->initSize)
                if (LoopListView* list = self->ParentListView()) list->OnItemSizeChanged(self->ItemIndex());
        }(this));
        return;
    }
    // Groups go before fitters, so that the fitters size themselves to children already arranged.
    for (const auto& g : groups)
        if (g) g->SetLayout();
    for (const auto& f : fitters)
        if (f) f->SetLayout();
}

// ---- script names ----

VANTOR_DEFINE_TYPE(PageItem, "PageItem")
void PageItem::Bind(engine::ClassBuilder<PageItem>& b) {
    // The bound name keeps the member's spelling "tempalte"; content and scripts look it up by
    // that string.
    b.Field("PageManager", &PageItem::PageManager, engine::PropNone)
        .Field("tempalte", &PageItem::tempalte)
        .Field("items", &PageItem::items, engine::PropNone)
        .Method("RefreshItems", &PageItem::RefreshItems);
}

VANTOR_DEFINE_TYPE(PageView, "PageView")
void PageView::Bind(engine::ClassBuilder<PageView>& b) {
    // Writing the templateName field directly skips the Clear that the TemplateName property
    // performs.
    b.Field("pageItemCount", &PageView::pageItemCount)
        .Field("templateName", &PageView::templateName)
        .Field("loopListView", &PageView::loopListView)
        .Field("itemCount", &PageView::itemCount)
        .Field("PageCount", &PageView::PageCount, engine::PropNone)
        .Field("OnRefreshItem", &PageView::OnRefreshItem, engine::PropNone)
        .Property("PageItemCount", &PageView::PageItemCount, &PageView::set_PageItemCount)
        .Property("ItemCount", &PageView::ItemCount)
        .Property("TemplateName", &PageView::TemplateName, &PageView::set_TemplateName)
        .Property("ListView", &PageView::ListView)
        .Method("SetItemCount", &PageView::SetItemCount)
        .Method("Clear", &PageView::Clear);
}

VANTOR_DEFINE_TYPE(PageDotManager, "PageDotManager")
void PageDotManager::Bind(engine::ClassBuilder<PageDotManager>& b) {
    // The member has a trailing underscore because template is a C++ keyword; the bound name does
    // not need it.
    b.Field("listView", &PageDotManager::listView)
        .Field("initCount", &PageDotManager::initCount)
        .Field("clickNavigation", &PageDotManager::clickNavigation)
        .Field("autoRefresh", &PageDotManager::autoRefresh)
        .Field("template", &PageDotManager::template_)
        .Field("normalSprite", &PageDotManager::normalSprite)
        .Field("normalColor", &PageDotManager::normalColor)
        .Field("highlightSprite", &PageDotManager::highlightSprite)
        .Field("highlightColor", &PageDotManager::highlightColor)
        .Field("dotList", &PageDotManager::dotList, engine::PropNone)
        .Field("cacheItemCount", &PageDotManager::cacheItemCount, engine::PropNone)
        .Field("checkDotsDelta", &PageDotManager::checkDotsDelta, engine::PropNone)
        .Method("RefreshDots", &PageDotManager::RefreshDots);
}

VANTOR_DEFINE_TYPE(PageDotEventTrigger, "PageDotEventTrigger")
void PageDotEventTrigger::Bind(engine::ClassBuilder<PageDotEventTrigger>& b) {
    b.Field("PageDotManager", &PageDotEventTrigger::PageDotManager);
}

VANTOR_DEFINE_TYPE(LoopListViewItemEx, "LoopListViewItemEx")
void LoopListViewItemEx::Bind(engine::ClassBuilder<LoopListViewItemEx>& b) {
    // The flag and the size are bound without property flags, as Awake and the first layout
    // produce them at run time.
    b.Field("LayoutList", &LoopListViewItemEx::LayoutList)
        .Field("init", &LoopListViewItemEx::init, engine::PropNone)
        .Field("initSize", &LoopListViewItemEx::initSize, engine::PropNone)
        .Method("CalculateLayout", &LoopListViewItemEx::CalculateLayout);
}

}  // namespace vantor::ui
