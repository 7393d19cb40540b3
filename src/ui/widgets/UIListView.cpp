/*
 * Shows a long list through a small pool of cells that are moved and bound again as the content
 * scrolls. Prepare builds the viewport, the container and the pool; OnRefresh then takes the
 * counts, sizes the content and goes to a begin line, so it needs Prepare to have run first. From
 * there scrolling leads through OnScrollValueChanged and CurrentLine to RefreshItem, which places
 * the cells and binds data to them. Paging, jumps and the end of a drag go through
 * RedressContentPositionToTween, which locks input until CompleteTween. Each cell's dispatcher
 * passes pointer events on to the list and separates clicks from drags and long presses.
 */
#include "ui/widgets/UIListView.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Lifecycle.h"
#include "engine/tween/Ease.h"
#include "engine/ui/EventData.h"
#include "engine/ui/RectMask2D.h"
#include "framework/helpers/UObjectHelper.h"
#include "framework/log/Log.h"

namespace vantor::ui {

using engine::RectTransform;
using engine::Ref;
using engine::Vector2;

namespace {

// The item class is one choice shared by the lists, not a setting of each. It is read when a
// template copy is made, so a change does not touch cells that already exist.
struct ListViewState {
    const engine::TypeInfo* itemType = nullptr;  // null: UIListViewItem
};
engine::StateSlot<ListViewState> listViewState;
ListViewState& ListS() { return listViewState.Get("UIListView"); }

// The remainder in C++ takes the sign of a, so -1 % 5 is -1; this gives 4, which lets a looping
// list scroll to negative lines. n must be above 0.
int ListPosMod(int a, int n) {
    int r = a % n;
    return r < 0 ? r + n : r;
}

// Rounds up so that a partly filled line counts: 7 items at 3 per line need 3 lines, and 0 items
// need none.
int ListCeilDiv(int a, int b) { return (a + b - 1) / b; }  // a >= 0, b >= 1

constexpr double kListPi = std::numbers::pi;

// The curves the tween engine has in the same form: progress from its Ease.
bool SharedEase(ListTweenType type, engine::Ease& out) {
    using E = engine::Ease;
    using T = ListTweenType;
    // A type that is not listed returns false with out unset, and ListTweenValue then computes the
    // curve itself.
    switch (type) {
        case T::linear: out = E::Linear; return true;
        case T::easeInQuad: out = E::InQuad; return true;
        case T::easeOutQuad: out = E::OutQuad; return true;
        case T::easeInOutQuad: out = E::InOutQuad; return true;
        case T::easeInCubic: out = E::InCubic; return true;
        case T::easeOutCubic: out = E::OutCubic; return true;
        case T::easeInOutCubic: out = E::InOutCubic; return true;
        case T::easeInQuart: out = E::InQuart; return true;
        case T::easeOutQuart: out = E::OutQuart; return true;
        case T::easeInOutQuart: out = E::InOutQuart; return true;
        case T::easeInQuint: out = E::InQuint; return true;
        case T::easeOutQuint: out = E::OutQuint; return true;
        case T::easeInOutQuint: out = E::InOutQuint; return true;
        case T::easeInSine: out = E::InSine; return true;
        case T::easeOutSine: out = E::OutSine; return true;
        case T::easeInOutSine: out = E::InOutSine; return true;
        case T::easeOutExpo: out = E::OutExpo; return true;
        case T::easeInCirc: out = E::InCirc; return true;
        case T::easeOutCirc: out = E::OutCirc; return true;
        case T::easeInOutCirc: out = E::InOutCirc; return true;
        case T::easeInBounce: out = E::InBounce; return true;
        case T::easeOutBounce: out = E::OutBounce; return true;
        case T::easeInOutBounce: out = E::InOutBounce; return true;
        case T::easeInBack: out = E::InBack; return true;
        case T::easeOutBack: out = E::OutBack; return true;
        case T::easeInOutBack: out = E::InOutBack; return true;
        case T::easeInElastic: out = E::InElastic; return true;
        case T::easeOutElastic: out = E::OutElastic; return true;
        default: return false;
    }
}

}  // namespace

VANTOR_STATE(kListViewState, "UIListView", listViewState);

float ListTweenValue(ListTweenType type, float start, float end, float t) {
    if (engine::Ease e; SharedEase(type, e)) return start + (end - start) * engine::EaseValue(e, t);
    // The rest differ from the tween engine's: the list's expo curves have no end cases at t = 0,
    // its in-out elastic keeps the period of the in and out ones, and spring is its own.
    const double s = start, c = double(end) - start, u = 2.0 * t;
    switch (type) {
        // The progress is clamped first. At 1 the sine term and the extra factor drop out, leaving
        // exactly the end value; in between the curve can run past it.
        case ListTweenType::spring: {
            const double v = std::clamp(double(t), 0.0, 1.0);
            return float(s + c * (std::sin(v * kListPi * (0.2 + 2.5 * v * v * v)) * std::pow(1 - v, 2.2) + v) *
                                 (1 + 1.2 * (1 - v)));
        }
        // At t = 0 this is already 2^-10 of the way: from 0 to 100 it starts at about 0.1.
        case ListTweenType::easeInExpo: return float(s + c * std::pow(2.0, 10 * (t - 1.0)));
        case ListTweenType::easeInOutExpo:
            // u runs from 0 to 2, each half covering one unit, and the halves meet in the middle.
            // The second stops just short of the end: from 0 to 100 it gives about 99.95 at t = 1,
            // so TweenRoutine writes the exact target itself.
            if (u < 1) return float(s + c / 2 * std::pow(2.0, 10 * (u - 1)));
            return float(s + c / 2 * (2 - std::pow(2.0, -10 * (u - 1))));
        case ListTweenType::easeInOutElastic: {
            if (t == 0) return start;
            if (u == 2) return end;
            // w runs from -1 to 1. At w = 0 the sine is -1 and both branches give the midpoint, so
            // the curve has no jump there.
            const double w = u - 1, k = std::sin((w - 0.075) * 2 * kListPi / 0.3);
            if (u < 1) return float(s - c / 2 * std::pow(2.0, 10 * w) * k);
            return float(s + c + c / 2 * std::pow(2.0, -10 * w) * k);
        }
        default: return end;  // immediate, or a value outside the list
    }
}

// ---- the cell's dispatcher ----

void UIListViewItemEventDispatcher::OnPointerDown(engine::PointerEventData& e) {
    EventTrigger::OnPointerDown(e);
    if (DownEvent) DownEvent();
    if (longPress) {
        beginPress = true;
        // Real time is used, so the long press does not depend on the game's time scale.
        lastPressTime = engine::Time::realtimeSinceStartup();
    }
    // Both marks are cleared by the next press and not by the release, so a click that arrives
    // after the release can still see that the press became a drag or a long press.
    ignoreClick = false;
    isLongPress = false;
}

void UIListViewItemEventDispatcher::Update() {
    if (!longPress || !beginPress) return;
    if (engine::Time::realtimeSinceStartup() - lastPressTime < longPressTime_) return;
    // Disarmed before the handler is called, so one press raises the event once however long it is
    // held.
    beginPress = false;
    isLongPress = true;
    if (LongPressEvent) LongPressEvent();
}

void UIListViewItemEventDispatcher::OnPointerUp(engine::PointerEventData& e) {
    EventTrigger::OnPointerUp(e);
    if (UpEvent) UpEvent();
    // A release before the time is up cancels the pending long press. UpEvent is raised in either
    // case.
    beginPress = false;
}

void UIListViewItemEventDispatcher::OnPointerClick(engine::PointerEventData& e) {
    EventTrigger::OnPointerClick(e);
    // A press that turned into a long press, a drag or a scroll is not a click as well.
    if (isLongPress || ignoreClick) return;
    // The handler may destroy this cell, so a reference is held and tested before the members are
    // read again. The click event thus comes before the selection.
    Ref<UIListViewItemEventDispatcher> self(this);
    if (ClickEvent) ClickEvent();
    if (!self) return;
    if (UIListViewItem* item = listViewItem.get()) item->OnPointerClick(e);
}

void UIListViewItemEventDispatcher::OnInitializePotentialDrag(engine::PointerEventData& e) {
    EventTrigger::OnInitializePotentialDrag(e);
    // The qualified call runs the base class's handling directly, without dispatching to an
    // override in the list.
    if (UIListView* list = listView.get()) list->ScrollRect::OnInitializePotentialDrag(e);
}

void UIListViewItemEventDispatcher::OnBeginDrag(engine::PointerEventData& e) {
    // After a long press the list must not start moving under the finger, so the drag calls are
    // dropped until the next press.
    if (isLongPress) return;
    EventTrigger::OnBeginDrag(e);
    if (UIListView* list = listView.get()) list->OnBeginDrag(e);
}

void UIListViewItemEventDispatcher::OnDrag(engine::PointerEventData& e) {
    if (isLongPress) return;
    EventTrigger::OnDrag(e);
    // The first movement ends the wait for a long press and rules out a click for this press.
    beginPress = false;
    ignoreClick = true;
    if (UIListView* list = listView.get()) list->OnDrag(e);
}

void UIListViewItemEventDispatcher::OnEndDrag(engine::PointerEventData& e) {
    if (isLongPress) return;
    EventTrigger::OnEndDrag(e);
    if (UIListView* list = listView.get()) list->OnEndDrag(e);
}

void UIListViewItemEventDispatcher::OnScroll(engine::PointerEventData& e) {
    if (isLongPress) return;
    EventTrigger::OnScroll(e);
    // Wheel movement under a held pointer also cancels the click.
    ignoreClick = true;
    if (UIListView* list = listView.get()) list->ScrollRect::OnScroll(e);
}

// ---- the cell ----

void UIListViewItem::Initialize(UIListView* list, int index) {
    cellIndex_ = index;
    listView = Ref<UIListView>(list);
    auto* d = gameObject()->GetComponent<UIListViewItemEventDispatcher>();
    if (!d) d = gameObject()->AddComponent<UIListViewItemEventDispatcher>();
    eventDispatcher = Ref<UIListViewItemEventDispatcher>(d);
    d->listView = listView;
    d->listViewItem = Ref<UIListViewItem>(this);
    // The handlers are kept by the dispatcher, so they hold a reference and test it instead of
    // relying on a bare pointer to the cell.
    Ref<UIListViewItem> self(this);
    d->LongPressEvent = [self] {
        if (self) self->OnLongPressEventHandler();
    };
    d->ClickEvent = [self] {
        if (self) self->OnItemClickEventHandler();
    };
}

// The recorded index is what CellShowing searches by. An override that does not record it leaves
// the cell to be found under its former item.
bool UIListViewItem::BindData(int index, bool) {
    dataIndex_ = index;
    return true;
}

void UIListViewItem::OnPointerClick(engine::PointerEventData&) {
    // This flag belongs to the cell and blocks just the selection: the dispatcher has raised its
    // click event by then. The index passed on is the place in the pool, not the data index.
    if (ignoreClick) return;
    if (UIListView* list = listView.get()) list->DoNotifySelectItem(cellIndex_);
}

// ---- the list ----

void UIListView::SetItemType(const engine::TypeInfo& type) {
    // Prepare looks each copy's component up as a UIListViewItem, so an unrelated class is refused
    // here. The address is kept, so the type must outlive its use by the lists.
    if (!type.IsSubclassOf(UIListViewItem::StaticType()))
        throw vantor::ArgumentError("UIListView.SetItemType: " + type.name + " is not a UIListViewItem");
    ListS().itemType = &type;
}

const engine::TypeInfo& UIListView::itemType() {
    return ListS().itemType ? *ListS().itemType : UIListViewItem::StaticType();
}

// 10 items at 4 per line make 3 lines. A list without a shape has none, and the division is not
// reached.
int UIListView::Lines() const { return Shaped() ? ListCeilDiv(itemCount_, PerLine()) : 0; }

void UIListView::Awake() {
    if (dynamicSize) {
        posOffset = realPosOffset;
        sizeOffset = realSizeOffset;
        isRealSize_ = true;
    }
    // Outside play no pool is built on waking; BuildReviewInEditor makes one on request.
    if (!engine::Application::isPlaying()) {
        ScrollRect::Awake();
        return;
    }
    // The scroll axis and movement type are set before the base class wakes. A looping list needs
    // unrestricted movement, since its content position grows without end in both directions.
    horizontal = !Vertical();
    vertical = Vertical();
    if (loop) movementType = engine::MovementType::Unrestricted;
    ScrollRect::Awake();
    Prepare();
}

void UIListView::OnEnable() {
    ScrollRect::OnEnable();
    // The flag keeps a single subscription, so one scroll change does not refresh the cells twice.
    if (!listening_) {
        Ref<UIListView> self(this);
        listenToken_ = onValueChanged.AddListener([self](Vector2) {
            if (self) self->OnScrollValueChanged();
        });
        listening_ = true;
    }
}

void UIListView::OnDisable() {
    if (listening_) {
        onValueChanged.RemoveListener(listenToken_);
        listening_ = false;
    }
    if (tweenRunning_) {
        StopCoroutine(tween_);
        tweenRunning_ = false;
        tween_ = {};
    }
    // A stopped snap does not reach CompleteTween, so its locks are lifted here; otherwise the
    // list would come back refusing drags. tweenComplete is not raised for it.
    if (isTweening_) {
        canDraging = true;
        isFocus = true;
        isTweening_ = false;
    }
    ScrollRect::OnDisable();
}

void UIListView::OnDestroy() {
    itemObjects_.clear();
    templateSpawner_.reset();  // its copies go with the viewport
    ScrollRect::OnDestroy();
}

void UIListView::Prepare() {
    // The old cells are told before they go with the old viewport.
    std::vector<ItemObjectInfo> old;
    // The pool is emptied before the cells are told, so a ShutDown handler that calls back into
    // the list finds no old cells and cannot disturb this loop.
    old.swap(itemObjects_);
    for (const ItemObjectInfo& o : old)
        if (UIListViewItem* item = o.item.get()) item->ShutDown();
    // Destroying the viewport takes the container and the cells below it along, so both references
    // are cleared next.
    if (RectTransform* vpOld = viewPort_.get()) engine::DestroyImmediate(vpOld->gameObject());
    viewPort_ = Ref<RectTransform>();
    container_ = Ref<RectTransform>();

    // The viewport starts with no size, centred on the list; RefreshContentSize gives it its
    // extent. Its mask clips the cells that stand partly outside.
    engine::GameObject* vp = engine::GameObject::Create("ViewPort");
    auto* vpRect = vp->AddComponent<RectTransform>();
    vp->AddComponent<engine::RectMask2D>();
    vp->transform()->SetParent(transform(), false);
    vpRect->set_anchorMin(Vector2(0.5f, 0.5f));
    vpRect->set_anchorMax(Vector2(0.5f, 0.5f));
    vpRect->set_pivot(Vector2(0.5f, 0.5f));
    vpRect->set_anchoredPosition(Vector2());
    vpRect->set_sizeDelta(Vector2());
    vpRect->set_localScale(engine::Vector3(1, 1, 1));
    viewPort_ = Ref<RectTransform>(vpRect);
    viewport = viewPort_;

    engine::GameObject* ct = engine::GameObject::Create("Container");
    auto* ctRect = ct->AddComponent<RectTransform>();
    ct->transform()->SetParent(vpRect, false);
    // The container hangs from the edge where the list begins and stretches across the other axis.
    // It therefore grows away from that edge, and scrolling forward raises y in a vertical list
    // but lowers x in a horizontal one, as ContentPosition and CurrentLine expect.
    if (Vertical()) {
        ctRect->set_anchorMin(Vector2(0, 1));
        ctRect->set_anchorMax(Vector2(1, 1));
        ctRect->set_pivot(Vector2(0.5f, 1));
    } else {
        ctRect->set_anchorMin(Vector2(0, 0));
        ctRect->set_anchorMax(Vector2(0, 1));
        ctRect->set_pivot(Vector2(0, 0.5f));
    }
    ctRect->set_anchoredPosition(Vector2());
    ctRect->set_sizeDelta(Vector2());
    ctRect->set_localScale(engine::Vector3(1, 1, 1));
    container_ = Ref<RectTransform>(ctRect);
    content = container_;

    engine::GameObject* templ = itemTemplate.get();
    // Without a template the frame exists but the pool stays empty, which RefreshItem accepts.
    if (!templ) return;
    // The cache adds spare lines along the scroll axis, so a line coming into view has cells
    // ready. A vertical list of 4 by 5 with a cache of 1 needs 4 * 6 = 24 cells.
    unitRowItemCount_ = Vertical() ? rowCount : rowCount + cacheItemCount;
    unitColItemCount_ = Vertical() ? colCount + cacheItemCount : colCount;
    // Counts below 0, or lines of no extent, make no pool (the build below refuses it).
    const int poolSize =
        Shaped() && unitRowItemCount_ > 0 && unitColItemCount_ > 0 ? unitRowItemCount_ * unitColItemCount_ : 0;

    using Spawner = CoreFoundation::ObjectSpawner<Ref<engine::GameObject>>;
    if (engine::Application::isPlaying() && templateSpawner_) {
        templateSpawner_->RecycleAll();
    } else {
        Ref<UIListView> self(this);
        // The container is looked up when a copy is made, not when the function is stored, so a
        // spawner kept over a rebuild puts its copies under the new container.
        templateSpawner_ = std::make_unique<Spawner>([self](const Ref<engine::GameObject>& t) {
            auto* copy = static_cast<engine::GameObject*>(CoreFoundation::UObjectHelper::Clone(t.get()));
            if (!copy || !self) return Ref<engine::GameObject>(copy);
            copy->SetActive(true);
            const engine::TypeInfo& type = UIListView::itemType();
            if (!copy->GetComponent(type)) copy->AddComponent(type);
            if (RectTransform* c = self->container_.get()) copy->transform()->SetParent(c, false);
            ++self->cellsMade_;
            return Ref<engine::GameObject>(copy);
        });
    }
    templ->SetActive(true);
    // The anchors are centred because RefreshItem computes cell positions from the middle of the
    // container.
    if (auto* tr = dynamic_cast<RectTransform*>(templ->transform())) {
        tr->set_anchorMin(Vector2(0.5f, 0.5f));
        tr->set_anchorMax(Vector2(0.5f, 0.5f));
        tr->set_pivot(Vector2(0.5f, 0.5f));
        tr->set_anchoredPosition(Vector2());
    }
    bool built = false;
    try {
        // The old pool's copies went with the old viewport: a fresh build makes new ones.
        built = templateSpawner_->Build(itemTemplate, poolSize);
    } catch (const std::exception& e) {
        // The exception stops here so that the lines below still run and switch the template off;
        // the general message follows as well, since built stays false.
        CoreFoundation::Log::Error(std::string("Build item template pool failed.\n") + e.what());
    }
    if (!built) CoreFoundation::Log::Error("Build item template pool failed.");
    templ->SetActive(false);
    if (!built) return;
    itemObjects_.reserve(size_t(poolSize));
    for (int i = 0; i < poolSize; ++i) {
        Ref<engine::GameObject> cell = templateSpawner_->Spawn();
        engine::GameObject* g = cell.get();
        // A missing copy ends the pool early. RefreshItem wraps by the real pool size, so a
        // shorter pool does not lead to an index out of range.
        if (!g) break;
        g->set_name("Item " + std::to_string(i));
        g->transform()->set_localScale(engine::Vector3(1, 1, 1));
        auto* item = static_cast<UIListViewItem*>(g->GetComponent(UIListViewItem::StaticType()));
        itemObjects_.push_back(
            {Ref<RectTransform>(dynamic_cast<RectTransform*>(g->transform())), Ref<UIListViewItem>(item)});
    }
    // The next OnRefresh will hand the new cells to ItemInitializeEvent.
    itemInitialized_ = false;
}

void UIListView::OnRefresh(int index, int count, int selectIdx) {
    if (!itemInitialized_) {
        // Set before the handlers run, so a refresh made from within one does not announce the
        // cells a second time.
        itemInitialized_ = true;
        if (ItemInitializeEvent) {
            std::vector<ItemObjectInfo> cells = itemObjects_;  // a handler may refresh again
            for (size_t i = 0; i < cells.size(); ++i)
                if (UIListViewItem* item = cells[i].item.get()) ItemInitializeEvent(this, item, int(i));
        }
    }
    selectIndex_ = selectIdx;
    // The count must be stored before the sizes and limits are worked out, since Lines reads it. A
    // negative count becomes an empty list.
    itemCount_ = std::max(0, count);
    RefreshContentSize();
    maxBeginIndex_ = Lines();
    // 50 items at 5 per line make 10 lines; with 6 visible, the last line that can stand first is
    // 4.
    maxShowBeginIndex_ = std::max(0, maxBeginIndex_ - VisibleLines());
    // No line counts as shown any more. The index is a line, not an item, and passes through
    // GetRealIndex, which also decides how ContentPosition treats the end.
    beginIndex_ = -1;
    ResetBeginIndex(GetRealIndex(index));
}

void UIListView::Refresh() { RefreshItem(beginIndex_, true); }

// Each axis has one leading gap and then a gap after each cell: 3 cells of 100 with spacing 10
// take 10 + 3 * 110 = 340. The size offset changes the viewport, but not viewPortRealSize_, from
// which cells are placed.
void UIListView::RefreshContentSize() {
    const int lines = Lines();
    viewPortRealSize_ = Vector2(itemSpacing.x + float(rowCount) * (itemSize.x + itemSpacing.x),
                                itemSpacing.y + float(colCount) * (itemSize.y + itemSpacing.y));
    if (RectTransform* vp = viewPort_.get()) {
        vp->set_anchoredPosition(posOffset);
        vp->set_sizeDelta(viewPortRealSize_ + sizeOffset);
    }
    if (RectTransform* c = container_.get()) {
        // The content goes back to its start, so a caller has to set the position afterwards, as
        // OnRefresh does.
        c->set_anchoredPosition(Vector2());
        if (Vertical()) c->set_sizeDelta(Vector2(0, itemSpacing.y + float(lines) * (itemSize.y + itemSpacing.y)));
        else c->set_sizeDelta(Vector2(itemSpacing.x + float(lines) * (itemSize.x + itemSpacing.x), 0));
    }
}

// Bounds a begin line and notes in isMoveToMax_ whether it is the last one. It must run before
// ContentPosition, which reads that mark. A looping list takes any line, negative ones too.
int UIListView::GetRealIndex(int index) {
    if (loop) return index;
    int m = Lines() - VisibleLines();
    if (m < 0) return 0;
    // A viewport made smaller than its cells cannot show the last line in full from the usual
    // limit, so one more step is allowed: 10 lines with 6 visible then end at 5, not 4.
    if (AxisSizeOffset() < 0) ++m;
    const int r = std::clamp(index, 0, m);
    isMoveToMax_ = r == m;
    return r;
}

int UIListView::CalculateBeginIndexByDataIndex(int index) const {
    if (PerLine() < 1) return 0;
    const int line = index / PerLine();
    return loop ? line : std::min(line, maxShowBeginIndex_);
}

Vector2 UIListView::ContentPosition(int line) const {
    float coord = float(line) * Step();
    if (!loop && dragScale > 0 && AxisSizeOffset() < 0 && isMoveToMax_)
        coord -= Vertical() ? itemSize.y + sizeOffset.y + itemSpacing.y : itemSize.x + sizeOffset.x + itemSpacing.x;
    return Vertical() ? Vector2(0, coord) : Vector2(-coord, 0);
}

void UIListView::ResetBeginIndex(int line) {
    StopMovement();
    const Vector2 at = ContentPosition(line);
    if (!loop) line = std::clamp(line, 0, std::max(0, maxShowBeginIndex_));
    if (RectTransform* c = container_.get()) c->set_anchoredPosition(at);
    RefreshItem(line, true);
}

void UIListView::RefreshItem(int line, bool force) {
    // Stored before flipEvent, so a handler that asks for the begin line gets the new one.
    beginIndex_ = line;
    // The reported line is wrapped for looping lists: with 10 lines, -1 is reported as 9. The
    // event is raised even when there are no cells to place.
    if (flipEvent) flipEvent(maxBeginIndex_, maxBeginIndex_ > 0 ? ListPosMod(line, maxBeginIndex_) : 0);
    const int pool = int(itemObjects_.size());
    // An empty pool must stop here, since the slot is found by a remainder over its size.
    if (pool == 0 || !Shaped()) return;
    const int perLine = PerLine(), visible = VisibleLines();
    const float sx = itemSize.x + itemSpacing.x, sy = itemSize.y + itemSpacing.y;
    RectTransform* c = container_.get();
    const Vector2 contentSize = c ? c->rect().size() : Vector2();
    for (int i = 0; i < visible + cacheItemCount; ++i) {
        // At the last begin line no data follows the visible lines, so the cache lines are hidden.
        const bool spare = i >= visible && line == maxShowBeginIndex_ && !loop;
        Vector2 origin = Vertical() ? Vector2(itemSpacing.x - viewPortRealSize_.x / 2,
                                              std::fabs(contentSize.y / 2) - float(line + i) * sy - itemSpacing.y)
                                    : Vector2(itemSpacing.x + float(line + i) * sx - std::fabs(contentSize.x / 2),
                                              viewPortRealSize_.y / 2 - itemSpacing.y);
        for (int j = 0; j < perLine; ++j) {
            const int k = line * perLine + i * perLine + j;
            const ItemObjectInfo& info = itemObjects_[size_t(ListPosMod(k, pool))];
            UIListViewItem* item = info.item.get();
            RectTransform* rt = info.rectTrans.get();
            if (!item || !rt) continue;
            engine::GameObject* go = item->gameObject();
            auto show = [go](bool on) {
                // Switching a node on or off is skipped when it is already in that state.
                if (go->activeSelf() != on) go->SetActive(on);
            };
            if (spare) {
                show(false);
                continue;
            }
            const Vector2 centre = Vertical()
                                       ? Vector2(origin.x + itemSize.x / 2 + float(j) * sx, origin.y - itemSize.y / 2)
                                       : Vector2(origin.x + itemSize.x / 2, origin.y - itemSize.y / 2 - float(j) * sy);
            rt->set_anchoredPosition(centre);
            int data = k;
            if (!Vertical() && bagType) data = i + line * colCount + j * rowCount;
            if (loop) {
                // An empty looping list has nothing to wrap into.
                if (itemCount_ == 0) {
                    show(false);
                    continue;
                }
                item->BindData(ListPosMod(data, itemCount_), force);
                show(true);
            } else if (data < itemCount_) {
                // Bound before it is switched on, so the cell does not become active with its
                // former item. The force flag is passed through for the cell to use.
                item->BindData(data, force);
                show(true);
            } else {
                show(false);
            }
        }
    }
}

int UIListView::CurrentLine() const {
    const RectTransform* c = container_.get();
    const float step = Step();
    if (!c || step == 0) return 0;
    const Vector2 p = c->anchoredPosition();
    // The spacing is added so that content resting on a line reads as that line: with a step of
    // 110 and spacing 10, position 220 gives 230 / 110 = 2.09, which rounds up to 3 and yields 2.
    const float v = Vertical() ? (p.y + itemSpacing.y) / step : (itemSpacing.x - p.x) / step;
    if (!std::isfinite(v)) return 0;
    return int(std::ceil(v)) - 1;
}

void UIListView::OnScrollValueChanged() {
    int c = CurrentLine();
    if (loop) {
        if (c != beginIndex_) RefreshItem(c, false);
        return;
    }
    // Pulling the content past its start gives negative lines, which count as the first.
    c = std::max(0, c);
    if (c < maxShowBeginIndex_) {
        if (c != beginIndex_) RefreshItem(c, false);
    } else {
        // At the end the cells are bound on each scroll change, even when the begin line is the
        // same, and overscrolling does not go past the last begin line.
        RefreshItem(std::max(0, maxShowBeginIndex_), false);
    }
}

void UIListView::set_BeginIndex(int index) {
    if (index != beginIndex_) ResetBeginIndex(index);
}

void UIListView::set_ItemBeginIndex(int value) {
    // Bounded before the comparison, so asking for a line beyond the end while already at the end
    // does nothing.
    const int line = GetRealIndex(value);
    if (line != beginIndex_) ResetBeginIndex(line);
}

// Searches the pool only, so an item that is scrolled away gives null. In a short looping list
// several cells can hold the same item, and the first in pool order is returned.
UIListViewItem* UIListView::CellShowing(int dataIndex) const {
    for (const ItemObjectInfo& o : itemObjects_)
        if (UIListViewItem* item = o.item.get(); item && item->dataIndex() == dataIndex) return item;
    return nullptr;
}

void UIListView::NotifySelectItem(int itemDataIndex) {
    // Selection works on pool places, so the data index is translated first. An item that no cell
    // holds leaves the selection as it was.
    if (UIListViewItem* item = CellShowing(itemDataIndex)) DoNotifySelectItem(item->cellIndex());
}

void UIListView::NotifySelectItem(UIListViewItem* item) {
    if (item) DoNotifySelectItem(item->cellIndex());
}

void UIListView::DoNotifySelectItem(int cellIndex) {
    if (itemCount_ == 0) return;
    selectIndex_ = cellIndex;
    std::vector<ItemObjectInfo> cells = itemObjects_;  // a handler may rebuild the pool
    // Each cell is told, so the one selected before can drop its mark. The member is read anew for
    // each call: if a handler selects something else, the remaining cells get the newer choice.
    for (const ItemObjectInfo& o : cells)
        if (UIListViewItem* item = o.item.get()) item->OnSelect(selectIndex_);
}

engine::RectTransform* UIListView::GetItem(int dataIndex) const {
    UIListViewItem* item = CellShowing(dataIndex);
    return item ? dynamic_cast<RectTransform*>(item->transform()) : nullptr;
}

bool UIListView::GetItemClickState(int dataIndex) const {
    UIListViewItem* item = CellShowing(dataIndex);
    return item && item->ignoreClick;
}

void UIListView::SetItemIgnoreClickState(int dataIndex, bool bol) {
    if (UIListViewItem* item = CellShowing(dataIndex)) item->ignoreClick = bol;
}

bool UIListView::ForcedRefreshItem(int dataIndex, const engine::VariantList& datas) {
    UIListViewItem* item = CellShowing(dataIndex);
    if (!item) return false;
    item->ForcedRefresh(dataIndex, datas);
    return true;
}

void UIListView::ShutDown() {
    // Works on a copy because a cell's handler may rebuild the pool during the loop.
    std::vector<ItemObjectInfo> cells = itemObjects_;
    for (const ItemObjectInfo& o : cells)
        if (UIListViewItem* item = o.item.get()) item->ShutDown();
}

// The location plays no part: the list accepts the pointer while isFocus is set, and a running
// snap clears it.
bool UIListView::IsRaycastLocationValid(Vector2, engine::Camera*) { return isFocus; }

void UIListView::RefreshWithCurrent() {
    Prepare();
    itemInitialized_ = false;
    // The arguments are copied from the current state before OnRefresh resets it, so the begin
    // line, count and selection carry over to the new cells.
    OnRefresh(beginIndex_, itemCount_, selectIndex_);
}

void UIListView::set_SizeOffset(Vector2 v) {
    sizeOffset = v;
    RefreshWithCurrent();
}

// This and ChangeRealSize switch between two sets of offsets. False means the list was already in
// that mode and nothing was rebuilt.
bool UIListView::ChangeDynamicSize() {
    if (!isRealSize_) return false;
    isRealSize_ = false;
    posOffset = tempPosOffset;
    sizeOffset = tempSizeOffset;
    RefreshWithCurrent();
    return true;
}

bool UIListView::ChangeRealSize() {
    if (isRealSize_) return false;
    isRealSize_ = true;
    posOffset = realPosOffset;
    sizeOffset = realSizeOffset;
    RefreshWithCurrent();
    return true;
}

void UIListView::BuildReviewInEditor() {
    Prepare();
    itemInitialized_ = false;
    // The configured count: the lines the view shows.
    OnRefresh(0, std::max(0, PerLine()) * std::max(0, VisibleLines()), selectIndex_);
}

void UIListView::ClearReviewInEditor() {
    itemObjects_.clear();
    if (RectTransform* c = container_.get()) engine::DestroyImmediate(c->gameObject());
    if (RectTransform* v = viewPort_.get()) engine::DestroyImmediate(v->gameObject());
    container_ = viewPort_ = Ref<RectTransform>();
    // The base class holds its own references to the two destroyed nodes, so these are cleared
    // too.
    content = viewport = Ref<RectTransform>();
    templateSpawner_.reset();
}

// ---- paging ----

void UIListView::NextPage(float time, int tweenType) {
    // A page is dragScale lines. Calls during a snap are ignored, because the begin line they
    // would count from is still moving.
    if (dragScale == 0 || isTweening_) return;
    RedressContentPositionToTween(beginIndex_ + dragScale, time, tweenType);
}

// Goes one page back from the current line, not to the end of the list.
void UIListView::LastPage(float time, int tweenType) {
    if (dragScale == 0 || isTweening_) return;
    RedressContentPositionToTween(beginIndex_ - dragScale, time, tweenType);
}

// Unlike the paging calls, this replaces a snap that is under way.
void UIListView::JumpTo(int index, float time, int type) { RedressContentPositionToTween(index, time, type); }

void UIListView::JumpToIndex(int index, float time, int type) {
    const int line = GetRealIndex(index);
    if (line == beginIndex_) return;
    // The destination is reported as the begin line from the start; scroll changes during the snap
    // then set it to the lines passed.
    beginIndex_ = line;
    RedressContentPositionToTween(line, time, type);
}

void UIListView::OnBeginDrag(engine::PointerEventData& e) {
    if (!canDraging) return;
    // The start point and line are kept for OnEndDrag, which needs them even when dragAnim is off
    // and the content does not follow the pointer.
    dragBeginPosition_ = e.position;
    lastBeginIndex_ = beginIndex_;
    if (dragAnim) ScrollRect::OnBeginDrag(e);
}

void UIListView::OnDrag(engine::PointerEventData& e) {
    if (dragAnim && canDraging) ScrollRect::OnDrag(e);
}

void UIListView::OnEndDrag(engine::PointerEventData& e) {
    if (!canDraging) return;
    // Without a page size the list scrolls freely and comes to rest where the base class leaves
    // it.
    if (dragScale <= 0) {
        ScrollRect::OnEndDrag(e);
        return;
    }
    ScrollRect::OnEndDrag(e);  // the drag is over: no coasting is left to fight the snap
    isMoveToMax_ = false;
    const int c = CurrentLine();
    int step = dragScale;
    if (c != lastBeginIndex_) {
        const int r = std::abs(c - lastBeginIndex_) % dragScale;
        if (r == 0) {
            RedressContentPositionToTween(c, dragSpeed, int(ListTweenType::linear));
            return;
        }
        step = dragScale - r;
    }
    // The content follows the pointer, so dragging up or to the left moves forward in the list.
    const bool forward = Vertical() ? e.position.y > dragBeginPosition_.y : e.position.x < dragBeginPosition_.x;
    RedressContentPositionToTween(forward ? c + step : c - step, dragSpeed, int(ListTweenType::linear));
}

void UIListView::SetAxis(float value) {
    RectTransform* c = container_.get();
    if (!c) return;
    Vector2 p = c->anchoredPosition();
    (Vertical() ? p.y : p.x) = value;
    c->set_anchoredPosition(p);
}

void UIListView::RedressContentPositionToTween(int index, float time, int type) {
    // Must come before ContentPosition, which depends on the end mark that this call sets.
    const int line = GetRealIndex(index);
    StopMovement();
    const Vector2 target = ContentPosition(line);
    RectTransform* c = container_.get();
    const Vector2 now = c ? c->anchoredPosition() : Vector2();
    // A negative time asks for the list's own drag speed.
    if (time < 0) time = dragSpeed;
    // A snap replaces the one running: only one routine writes the content and completes.
    if (tweenRunning_) {
        StopCoroutine(tween_);
        tweenRunning_ = false;
        tween_ = {};
    }
    // Input stays locked until CompleteTween, or OnDisable if the snap is cut short.
    canDraging = false;
    isFocus = false;
    isTweening_ = true;
    // On an inactive node no routine would carry the snap forward, so the content jumps and the
    // snap completes at once.
    if (!gameObject()->activeInHierarchy()) {
        SetAxis(Vertical() ? target.y : target.x);
        CompleteTween();
        return;
    }
    // Scripts pass a plain number; one outside the list of curves becomes an immediate jump.
    const ListTweenType kind = type >= 0 && type < kListTweenTypeCount ? ListTweenType(type) : ListTweenType::immediate;
    // The start may run the routine to its end, and a handler called there may begin another snap
    // with its own handle. The serial shows whether this snap is still the latest, so that a newer
    // handle is not overwritten.
    const int serial = ++tweenSerial_;
    tweenRunning_ = true;
    engine::RoutineHandle h =
        StartCoroutine(TweenRoutine(Vertical() ? now.y : now.x, Vertical() ? target.y : target.x, time, kind));
    // An immediate snap has completed inside the start (and may have started another).
    if (serial == tweenSerial_ && tweenRunning_) tween_ = h;
}

engine::Routine UIListView::TweenRoutine(float from, float target, float time, ListTweenType type) {
    if (type == ListTweenType::immediate || time == 0) {
        SetAxis(target);
        CompleteTween();
        co_return;
    }
    velocity = Vector2();
    tweenTimeLeft_ = 0;
    for (;;) {
        // tweenTimeLeft_ counts up from 0, so it holds the time passed. With a time of 0.25 and
        // frames of 0.1, the progress written is 0, 0.4 and 0.8, and the next frame writes the
        // target itself.
        if (tweenTimeLeft_ >= time) {
            SetAxis(target);
            CompleteTween();
            co_return;
        }
        SetAxis(ListTweenValue(type, from, target, tweenTimeLeft_ / time));
        // Unscaled time keeps the snap running while the game's time scale is 0.
        tweenTimeLeft_ += engine::Time::unscaledDeltaTime();
        co_await engine::NextFrame{};
    }
}

void UIListView::CompleteTween() {
    tweenRunning_ = false;
    tween_ = {};
    // The cells follow the final position now, so the begin line reported is where the snap ended.
    OnScrollValueChanged();
    if (maxBeginIndex_ == -beginIndex_ && beginIndex_ != 0) ResetBeginIndex(0);
    // The locks are lifted before tweenComplete is raised, so its handler can start the next page
    // at once; NextPage would otherwise refuse.
    canDraging = true;
    isFocus = true;
    isTweening_ = false;
    if (tweenComplete) tweenComplete(beginIndex_);
}

// ---- script names ----

VANTOR_DEFINE_TYPE(UIListViewItemEventDispatcher, "UIListViewItemEventDispatcher")
void UIListViewItemEventDispatcher::Bind(engine::ClassBuilder<UIListViewItemEventDispatcher>& b) {
    using D = UIListViewItemEventDispatcher;
    b.Field("DownEvent", &D::DownEvent, engine::PropNone)
        .Field("UpEvent", &D::UpEvent, engine::PropNone)
        .Field("LongPressEvent", &D::LongPressEvent, engine::PropNone)
        .Field("ClickEvent", &D::ClickEvent, engine::PropNone)
        .Field("listView", &D::listView, engine::PropNone)
        .Field("listViewItem", &D::listViewItem, engine::PropNone)
        .Field("longPress", &D::longPress)
        .Property("longPressTime", &D::longPressTime, &D::set_longPressTime, engine::PropSerialized)
        .Field("beginPress", &D::beginPress, engine::PropNone)
        .Field("isLongPress", &D::isLongPress, engine::PropNone)
        .Field("lastPressTime", &D::lastPressTime, engine::PropNone)
        .Field("ignoreClick", &D::ignoreClick, engine::PropNone);
}

VANTOR_DEFINE_TYPE(UIListViewItem, "UIListViewItem")
void UIListViewItem::Bind(engine::ClassBuilder<UIListViewItem>& b) {
    using I = UIListViewItem;
    b.Field("ignoreClick", &I::ignoreClick)
        .Property("DataIndex", &I::dataIndex)
        .Property("CellIndex", &I::cellIndex)
        .Property(
            "ListView", [](I& i) { return i.listView.get(); },
            [](I& i, UIListView* l) { i.listView = Ref<UIListView>(l); })
        .Property(
            "IgnoreClick", [](I& i) { return i.ignoreClick; }, [](I& i, bool v) { i.ignoreClick = v; })
        .Method("Initialize", &I::Initialize)
        .Method("BindData", &I::BindData)
        .Method("OnSelect", &I::OnSelect)
        .Method("ForcedRefresh", &I::ForcedRefresh)
        .Method("ShutDown", &I::ShutDown)
        .Method("OnLongPressEventHandler", &I::OnLongPressEventHandler)
        .Method("OnItemClickEventHandler", &I::OnItemClickEventHandler)
        .Method("OnPointerClick", [](I& i, std::shared_ptr<engine::PointerEventData> e) {
            // A script may pass no event, and the call then does nothing.
            if (e) i.OnPointerClick(*e);
        });
}

VANTOR_DEFINE_TYPE(UIListView, "UIListView")
void UIListView::Bind(engine::ClassBuilder<UIListView>& b) {
    using L = UIListView;
    // Writing SelectItemIndex goes through NotifySelectItem with a data index, so it takes effect
    // just for an item that a cell holds. The BeginIndex and ItemBeginIndex setters differ in that
    // the latter bounds its value through GetRealIndex.
    b.Field("itemTemplate", &L::itemTemplate)
        .Field("arrangement", &L::arrangement)
        .Field("colCount", &L::colCount)
        .Field("rowCount", &L::rowCount)
        .Field("itemSize", &L::itemSize)
        .Field("itemSpacing", &L::itemSpacing)
        .Field("posOffset", &L::posOffset)
        .Field("sizeOffset", &L::sizeOffset)
        .Field("loop", &L::loop)
        .Field("bagType", &L::bagType)
        .Field("dragScale", &L::dragScale)
        .Field("dragSpeed", &L::dragSpeed)
        .Field("dragAnim", &L::dragAnim)
        .Field("dynamicSize", &L::dynamicSize)
        .Field("realPosOffset", &L::realPosOffset)
        .Field("realSizeOffset", &L::realSizeOffset)
        .Field("tempPosOffset", &L::tempPosOffset)
        .Field("tempSizeOffset", &L::tempSizeOffset)
        .Field("ItemInitializeEvent", &L::ItemInitializeEvent, engine::PropNone)
        .Field("flipEvent", &L::flipEvent, engine::PropNone)
        .Field("tweenComplete", &L::tweenComplete, engine::PropNone)
        .StaticMethod("SetItemType",
                      [](const std::string& typeName) {
                          // Scripts name the class, so an unknown name is reported here, before
                          // SetItemType checks that the class is a cell.
                          const engine::TypeInfo* t = engine::TypeRegistry::Instance().Find(typeName);
                          if (!t) throw vantor::ArgumentError("UIListView.SetItemType: no class " + typeName);
                          SetItemType(*t);
                      })
        .Method("Refresh", [](L& l, int begin, int count) { l.Refresh(begin, count); })
        .Method("Refresh", [](L& l) { l.Refresh(); })
        .Method("RefreshAndSelect", &L::RefreshAndSelect)
        .Property("BeginIndex", &L::beginIndex, &L::set_BeginIndex)
        .Property("ItemBeginIndex", &L::ItemBeginIndex, &L::set_ItemBeginIndex)
        .Method("GetRealIndex", &L::GetRealIndex)
        .Method("CalculateBeginIndexByDataIndex", &L::CalculateBeginIndexByDataIndex)
        .Property("SelectItemIndex", &L::selectIndex, [](L& l, int v) { l.NotifySelectItem(v); })
        .Method("NotifySelectItem", [](L& l, UIListViewItem* item) { l.NotifySelectItem(item); })
        .Method("NotifySelectItem", [](L& l, int index) { l.NotifySelectItem(index); })
        .Method("GetItem", &L::GetItem)
        .Method("GetItemClickState", &L::GetItemClickState)
        .Method("SetItemIgnoreClickState", &L::SetItemIgnoreClickState)
        .Method("ForcedRefreshItem", &L::ForcedRefreshItem)
        .Method("ShutDown", &L::ShutDown)
        .Method("IsRaycastLocationValid",
                [](L& l, Vector2 p, engine::Camera* cam) { return l.IsRaycastLocationValid(p, cam); })
        .Property("SizeOffset", &L::SizeOffset, &L::set_SizeOffset)
        .Method("ChangeDynamicSize", &L::ChangeDynamicSize)
        .Method("ChangeRealSize", &L::ChangeRealSize)
        .Property(
            "IsFocus", [](L& l) { return l.isFocus; }, [](L& l, bool v) { l.isFocus = v; })
        .Property(
            "CanDraging", [](L& l) { return l.canDraging; }, [](L& l, bool v) { l.canDraging = v; })
        .Property("ColCount", [](L& l) { return l.colCount; })
        .Property("RowCount", [](L& l) { return l.rowCount; })
        .Property("IsTweening", &L::isTweening)
        .Property("itemCount", &L::itemCount)
        .Property("maxBeginIndex", &L::maxBeginIndex)
        .Property("maxShowBeginIndex", &L::maxShowBeginIndex)
        .Method("BuildReviewInEditor", &L::BuildReviewInEditor)
        .Method("ClearReviewInEditor", &L::ClearReviewInEditor)
        .Method("NextPage", &L::NextPage)
        .Method("LastPage", &L::LastPage)
        .Method("JumpTo", &L::JumpTo)
        .Method("JumpToIndex", &L::JumpToIndex)
        .Method("OnBeginDrag",
                [](L& l, std::shared_ptr<engine::PointerEventData> e) {
                    if (e) l.OnBeginDrag(*e);
                })
        .Method("OnDrag",
                [](L& l, std::shared_ptr<engine::PointerEventData> e) {
                    if (e) l.OnDrag(*e);
                })
        .Method("OnEndDrag", [](L& l, std::shared_ptr<engine::PointerEventData> e) {
            if (e) l.OnEndDrag(*e);
        });
}

}  // namespace vantor::ui
