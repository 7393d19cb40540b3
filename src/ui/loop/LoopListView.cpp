/*
 * Lays out a scrolling list of any length while keeping nodes only for the indices in view. Item
 * lengths are stored in groups, so turning a position into an index, or back, adds up whole groups
 * first and then the items of one. UpdateListView is the hub: it turns the scroll position into an
 * index range, recycles what fell outside, asks the provider for what is missing, measures it and
 * places it. InitListView has to run first, since it stores the provider and finds the scroll rect
 * whose content is moved.
 */
#include "ui/loop/LoopListView.h"

#include <algorithm>
#include <cmath>

#include "engine/runtime/Time.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"

namespace vantor::ui {

using engine::RectTransform;
using engine::Ref;
using engine::Vector2;

// ---- LoopListItemSizeGroup ----

void LoopListItemSizeGroup::SetItemSize(int i, float size) {
    // The sum and count of known lengths are corrected in place, so GroupSize needs no loop. With
    // 100 unmeasured items and a default of 20 the group is 2000 long; setting one item to 30
    // makes it 30 + 99 * 20 = 2010.
    float& s = sizes_[size_t(i)];
    if (s >= 0) known_ -= s;
    else ++knownCount_;
    // A negative value marks an unmeasured item, so a negative length is stored as 0 and still
    // counts as known.
    s = std::max(0.0f, size);
    known_ += s;
}

// Shrinking takes the dropped items out of the sum before they go; growing adds unmeasured items.
// Items that stay keep their lengths. The count must not be negative.
void LoopListItemSizeGroup::SetItemCount(int count) {
    while (int(sizes_.size()) > count) {
        if (sizes_.back() >= 0) {
            known_ -= sizes_.back();
            --knownCount_;
        }
        sizes_.pop_back();
    }
    sizes_.resize(size_t(count), -1.0f);
}

// An index equal to the item count gives the end of the group.
float LoopListItemSizeGroup::GetItemStartPos(int i, float defaultSize) const {
    float pos = 0;
    for (int k = 0; k < i; ++k) pos += GetItemSize(k, defaultSize);
    return pos;
}

// ---- LoopListViewItem ----

LoopListView* LoopListViewItem::ParentListView() const { return list_.get(); }

// Null when the node has a plain transform, so callers check the result.
RectTransform* LoopListViewItem::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

float LoopListViewItem::Length(bool vertical) const {
    RectTransform* r = rectTransform();
    engine::Rect rect = r ? r->rect() : engine::Rect();
    return (vertical ? rect.height : rect.width) + padding;
}

// ---- LoopListView ----

void LoopListView::InitListView(int itemTotalCount, Provider provider, std::shared_ptr<LoopListViewInitParam> param) {
    provider_ = std::move(provider);
    param_ = param ? *param : LoopListViewInitParam();
    // With a default of 0 the unmeasured items would have no length, and the range in view would
    // run on to the last index.
    defaultSize_ = std::max(1.0f, param_.itemDefaultSize);
    measured_ = false;
    scrollRect_ = Ref<engine::ScrollRect>(gameObject()->GetComponent<engine::ScrollRect>());
    // The templates themselves stay hidden; NewListViewItem switches on each copy it makes.
    for (const auto& t : itemPrefabList)
        if (t && t->activeSelf()) t->SetActive(false);
    if (engine::ScrollRect* sr = scrollRect_.get()) {
        sr->horizontal = !IsVertical();
        sr->vertical = IsVertical();
        // The content is pinned to its start edge (top or left), so an anchored position of 0 is
        // the start of the list and ContentPosition can read the scroll offset straight from it.
        // The other axis keeps its anchors.
        if (RectTransform* c = sr->content.get()) {
            Vector2 amin = c->anchorMin(), amax = c->anchorMax(), pivot = c->pivot();
            if (IsVertical()) {
                amin.y = amax.y = pivot.y = 1;
            } else {
                amin.x = amax.x = pivot.x = 0;
            }
            c->set_anchorMin(amin);
            c->set_anchorMax(amax);
            c->set_pivot(pivot);
        }
    }
    // A second call starts over: shown nodes go back to the pools for reuse, and clearing the
    // groups drops earlier measurements, which SetItemCount would otherwise keep.
    RecycleAll();
    count_ = 0;
    groups_.clear();
    SetListItemCount(itemTotalCount, true);
}

// The index must lie in 0 to count_ - 1. Item 250 is slot 50 of group 2.
float LoopListView::ItemSize(int i) const {
    return groups_[size_t(i / LoopListItemSizeGroup::kSize)].GetItemSize(i % LoopListItemSizeGroup::kSize,
                                                                         DefaultSize());
}

void LoopListView::SetItemSize(int i, float s) {
    groups_[size_t(i / LoopListItemSizeGroup::kSize)].SetItemSize(i % LoopListItemSizeGroup::kSize, s);
}

// An index past the end gives the content's length. With nothing measured and a default of 20,
// item 250 starts at 2 * 2000 + 50 * 20 = 5000. When count_ is a multiple of the group size, index
// count_ has no group of its own, hence the bounds check before the second step.
float LoopListView::GetItemPos(int itemIndex) const {
    if (itemIndex <= 0 || count_ == 0) return 0;
    itemIndex = std::min(itemIndex, count_);
    int g = itemIndex / LoopListItemSizeGroup::kSize;
    float pos = 0;
    for (int k = 0; k < g && k < int(groups_.size()); ++k) pos += groups_[size_t(k)].GroupSize(DefaultSize());
    if (g < int(groups_.size()))
        pos += groups_[size_t(g)].GetItemStartPos(itemIndex % LoopListItemSizeGroup::kSize, DefaultSize());
    return pos;
}

float LoopListView::ContentLength() const {
    float len = 0;
    for (const auto& g : groups_) len += g.GroupSize(DefaultSize());
    return len;
}

// Whole groups are skipped until one reaches past the position. With every length 20, position
// 2030 skips group 0 (2000), passes item 100 (ends at 2020) and returns 101. A position exactly on
// a border belongs to the later item, and one past the end gives the last item.
int LoopListView::IndexAt(float pos) const {
    if (count_ == 0) return -1;
    if (pos <= 0) return 0;
    float acc = 0;
    for (size_t g = 0; g < groups_.size(); ++g) {
        float gs = groups_[g].GroupSize(DefaultSize());
        if (pos < acc + gs) {
            for (int i = 0; i < groups_[g].ItemCount(); ++i) {
                acc += groups_[g].GetItemSize(i, DefaultSize());
                if (pos < acc) return int(g) * LoopListItemSizeGroup::kSize + i;
            }
        }
        acc += gs;
    }
    return count_ - 1;
}

// Falls back to the list's own rect when the scroll rect has no viewport.
float LoopListView::ViewLength() const {
    RectTransform* view = nullptr;
    if (scrollRect_) view = scrollRect_->viewport.get();
    if (!view) view = dynamic_cast<RectTransform*>(transform());
    engine::Rect r = view ? view->rect() : engine::Rect();
    return IsVertical() ? r.height : r.width;
}

// Scrolling forward moves vertical content up (y grows) and horizontal content left (x falls), so
// x is negated to make both count up from 0. SetContentPosition undoes the same sign.
float LoopListView::ContentPosition() const {
    RectTransform* c = scrollRect_ ? scrollRect_->content.get() : nullptr;
    if (!c) return 0;
    return IsVertical() ? c->anchoredPosition().y : -c->anchoredPosition().x;
}

void LoopListView::SetContentPosition(float p) {
    RectTransform* c = scrollRect_ ? scrollRect_->content.get() : nullptr;
    if (!c) return;
    Vector2 a = c->anchoredPosition();
    if (IsVertical()) a.y = p;
    else a.x = -p;
    if (a != c->anchoredPosition()) c->set_anchoredPosition(a);
}

// An item whose template changed is destroyed instead of pooled, or NewListViewItem would hand out
// the old look again. Others are hidden and filed under their template's name.
void LoopListView::Recycle(LoopListViewItem* item) {
    if (!item) return;
    if (item->stale_) {
        engine::Destroy(item->gameObject());
        return;
    }
    if (item->gameObject()->activeSelf()) item->gameObject()->SetActive(false);
    pools_[item->prefabName_].push_back(Ref<LoopListViewItem>(item));
}

// shown_ is emptied before the first node is hidden, so code run by that finds no items rather
// than a half-cleared list.
void LoopListView::RecycleAll() {
    std::vector<Ref<LoopListViewItem>> shown;
    shown.swap(shown_);
    for (const auto& item : shown) Recycle(item.get());
}

// Takes the item pooled last and skips entries whose node is gone. The result is in neither the
// pool nor shown_ until the provider returns it and UpdateListView inserts it.
LoopListViewItem* LoopListView::NewListViewItem(const std::string& prefabName) {
    auto pool = pools_.find(prefabName);
    if (pool != pools_.end()) {
        while (!pool->second.empty()) {
            LoopListViewItem* item = pool->second.back().get();
            pool->second.pop_back();
            if (!item) continue;
            if (!item->gameObject()->activeSelf()) item->gameObject()->SetActive(true);
            return item;
        }
    }
    // The loop does not stop at a match, so of two templates with the same name the later one is
    // used.
    engine::GameObject* model = nullptr;
    for (const auto& t : itemPrefabList)
        if (t && t->name() == prefabName) model = t.get();
    if (!model) return nullptr;
    engine::Transform* parent = scrollRect_ && scrollRect_->content ? scrollRect_->content.get() : transform();
    auto* copy = engine::Instantiate(model, parent);
    auto* item = copy ? copy->GetComponent<LoopListViewItem>() : nullptr;
    // A template without a LoopListViewItem cannot be tracked, so its copy is removed at once
    // instead of being left under the content.
    if (!item) {
        if (copy) engine::DestroyImmediate(copy);
        return nullptr;
    }
    // The name is the pool key Recycle uses later. It and the list are set before the node is
    // switched on, so code run by activation can read them.
    item->prefabName_ = prefabName;
    item->list_ = Ref<LoopListView>(this);
    copy->SetActive(true);
    return item;
}

// Anchors and pivot go to the middle of the start edge, so the offset along the list is the item's
// start. Y points up, hence the minus: with lengths of 20, item 3 of a vertical list lands at (0,
// -60). Values are written only when they differ, as this runs for shown items on every update.
void LoopListView::PlaceItem(LoopListViewItem* item) {
    RectTransform* r = item->rectTransform();
    if (!r) return;
    engine::Transform* parent = scrollRect_ && scrollRect_->content ? scrollRect_->content.get() : transform();
    if (r->parent() != parent) r->SetParent(parent, false);
    float pos = GetItemPos(item->itemIndex_);
    if (IsVertical()) {
        if (r->anchorMin() != Vector2(0.5f, 1) || r->anchorMax() != Vector2(0.5f, 1)) {
            r->set_anchorMin({0.5f, 1});
            r->set_anchorMax({0.5f, 1});
        }
        if (r->pivot() != Vector2(0.5f, 1)) r->set_pivot({0.5f, 1});
        if (r->anchoredPosition() != Vector2(0, -pos)) r->set_anchoredPosition({0, -pos});
    } else {
        if (r->anchorMin() != Vector2(0, 0.5f) || r->anchorMax() != Vector2(0, 0.5f)) {
            r->set_anchorMin({0, 0.5f});
            r->set_anchorMax({0, 0.5f});
        }
        if (r->pivot() != Vector2(0, 0.5f)) r->set_pivot({0, 0.5f});
        if (r->anchoredPosition() != Vector2(pos, 0)) r->set_anchoredPosition({pos, 0});
    }
}

// Axis 1 is the height and 0 the width, matching the side compared here.
void LoopListView::UpdateContentSize() {
    RectTransform* c = scrollRect_ ? scrollRect_->content.get() : nullptr;
    if (!c) return;
    float len = ContentLength();
    engine::Rect r = c->rect();
    if ((IsVertical() ? r.height : r.width) != len) c->SetSizeWithCurrentAnchors(IsVertical() ? 1 : 0, len);
}

void LoopListView::UpdateListView() {
    // The provider may call back into the list; a nested call returns here instead of running the
    // loop inside itself.
    if (updating_) return;
    updating_ = true;
    bool vertical = IsVertical();
    // A measured length can shift the range in view, so the range is worked out again until a pass
    // changes no length. Four passes bound the work.
    for (int pass = 0; pass < 4; ++pass) {
        float p = ContentPosition(), view = ViewLength();
        // The small step back leaves out an item that starts just where the view ends: with a view
        // of 100 and lengths of 20 the last index is 4, not 5. An empty list gives -1, which
        // recycles everything shown and fetches nothing.
        int first = IndexAt(p), last = IndexAt(p + std::max(0.0f, view) - 0.001f);
        bool changed = false;
        for (size_t i = 0; i < shown_.size();) {
            LoopListViewItem* item = shown_[i].get();
            if (item && !item->stale_ && item->itemIndex_ >= first && item->itemIndex_ <= last && first >= 0) {
                ++i;
                continue;
            }
            shown_.erase(shown_.begin() + std::ptrdiff_t(i));
            Recycle(item);
        }
        for (int idx = first; first >= 0 && idx <= last; ++idx) {
            // The search relies on shown_ being sorted by index. An item already there is kept
            // without asking the provider.
            auto at = std::lower_bound(shown_.begin(), shown_.end(), idx,
                                       [](const Ref<LoopListViewItem>& r, int v) { return r && r->itemIndex_ < v; });
            if (at != shown_.end() && *at && (*at)->itemIndex_ == idx) continue;
            if (!provider_) break;
            LoopListViewItem* item = provider_(this, idx);
            // A null item leaves a gap; a later update asks for that index again.
            if (!item) continue;
            item->itemIndex_ = idx;
            item->list_ = Ref<LoopListView>(this);
            if (!item->gameObject()->activeSelf()) item->gameObject()->SetActive(true);
            // The position is looked up again because the provider may have changed shown_, which
            // would make the earlier iterator invalid.
            at = std::lower_bound(shown_.begin(), shown_.end(), idx,
                                  [](const Ref<LoopListViewItem>& r, int v) { return r && r->itemIndex_ < v; });
            shown_.insert(at, Ref<LoopListViewItem>(item));
            float len = item->Length(vertical);
            // Done for one item after each InitListView. With a default of 20 and a view of 100
            // the range is 0 to 4; if item 0 measures 50, the next pass needs only item 1 besides
            // it.
            if (!measured_) {
                measured_ = true;
                if (len > 0 && len != defaultSize_) {
                    // The first measured item sizes the rest: the window is computed again before
                    // any further item is asked for.
                    defaultSize_ = len;
                    SetItemSize(idx, len);
                    changed = true;
                    break;
                }
            }
            if (len != ItemSize(idx) ||
                !groups_[size_t(idx / LoopListItemSizeGroup::kSize)].Known(idx % LoopListItemSizeGroup::kSize)) {
                // A length equal to the default moves nothing, so it is recorded as known without
                // asking for another pass.
                if (len != ItemSize(idx)) changed = true;
                SetItemSize(idx, len);
            }
        }
        // PlaceItem uses its argument unchecked, so entries whose node has gone are dropped first.
        std::erase_if(shown_, [](const Ref<LoopListViewItem>& r) { return !r; });
        if (!changed) break;
    }
    UpdateContentSize();
    for (const auto& item : shown_) PlaceItem(item.get());
    // Cleared before the nearest item is reported, so a listener that changes the list gets a full
    // update.
    updating_ = false;
    UpdateNearest();
}

void LoopListView::SetListItemCount(int count, bool resetPos) {
    count = std::max(0, count);
    count_ = count;
    // Rounds up: 250 items need 3 groups, the last holding 50. Groups that stay keep their
    // measured lengths.
    int groups = (count + LoopListItemSizeGroup::kSize - 1) / LoopListItemSizeGroup::kSize;
    groups_.resize(size_t(groups));
    for (int g = 0; g < groups; ++g)
        groups_[size_t(g)].SetItemCount(
            std::min(LoopListItemSizeGroup::kSize, count - g * LoopListItemSizeGroup::kSize));
    if (snapTarget_ >= count) snapTarget_ = -1;
    if (resetPos) {
        RecycleAll();
        SetContentPosition(0);
    } else {
        // Keeps a shortened list from showing space past its end: content of 400 in a view of 100
        // allows at most 300. Shown items still in range are not fetched again on this path.
        float most = std::max(0.0f, ContentLength() - ViewLength());
        SetContentPosition(std::clamp(ContentPosition(), 0.0f, most));
    }
    UpdateListView();
}

// With shown_ empty, UpdateListView finds every index in range missing. The scroll position and
// measured lengths stay.
void LoopListView::RefreshAllShownItem() {
    RecycleAll();
    UpdateListView();
}

void LoopListView::OnItemPrefabChanged(const std::string& prefabName) {
    auto pool = pools_.find(prefabName);
    if (pool != pools_.end()) {
        for (const auto& item : pool->second)
            if (item) engine::Destroy(item->gameObject());
        pools_.erase(pool);
    }
    // A stale item fails the range test of the next UpdateListView even while in view, so it is
    // destroyed there and its index fetched anew.
    for (const auto& item : shown_)
        if (item && item->prefabName_ == prefabName) item->stale_ = true;
}

// Only a shown item has a node to measure; for others the stored length stays.
void LoopListView::OnItemSizeChanged(int itemIndex) {
    LoopListViewItem* item = GetShownItemByItemIndex(itemIndex);
    if (!item) return;
    SetItemSize(itemIndex, item->Length(IsVertical()));
    UpdateListView();
}

LoopListViewItem* LoopListView::GetShownItemByItemIndex(int itemIndex) const {
    for (const auto& item : shown_)
        if (item && item->itemIndex_ == itemIndex) return item.get();
    return nullptr;
}

void LoopListView::SetSnapTargetItemIndex(int itemIndex) {
    // Only sets the goal; Snap moves towards it on later frames while itemSnapEnable is on.
    snapTarget_ = count_ == 0 ? -1 : std::clamp(itemIndex, 0, count_ - 1);
}

void LoopListView::UpdateNearest() {
    int n = count_ == 0 ? -1 : IndexAt(ContentPosition() + ViewLength() / 2);
    if (n == nearest_) return;
    // Stored before the event, so a listener that updates the list does not set off the same
    // report again.
    nearest_ = n;
    Ref<LoopListView> self(this);
    onSnapNearestChanged.Invoke(this, n);
}

void LoopListView::Snap(float dt) {
    engine::ScrollRect* sr = scrollRect_.get();
    if (!itemSnapEnable || count_ == 0 || !sr) return;
    // A drag by the user cancels the requested target.
    if (sr->dragging()) {
        snapTarget_ = -1;
        return;
    }
    float view = ViewLength(), p = ContentPosition();
    int target = snapTarget_;
    // Without a requested target, wait for the fling to slow down, then settle on the item at the
    // view's centre.
    if (target < 0) {
        float speed = std::fabs(IsVertical() ? sr->velocity.y : sr->velocity.x);
        if (speed > param_.snapVelocityThreshold) return;
        target = IndexAt(p + view / 2);
    }
    float most = std::max(0.0f, ContentLength() - view);
    // The position that centres the target: item 5 of length 20 in a view of 100 gives 100 + 10 -
    // 50 = 60. Item 0 would give -40 and is held at 0.
    float want = std::clamp(GetItemPos(target) + ItemSize(target) / 2 - view / 2, 0.0f, most);
    if (std::fabs(want - p) <= param_.snapFinishThreshold) {
        if (p != want) SetContentPosition(want);
        snapTarget_ = -1;
        return;
    }
    // Stops the remaining fling, which would otherwise move the content as well.
    sr->StopMovement();
    // The share of the remaining distance covered this frame: 0.02 s at a rate of 0.3 gives 0.2.
    // The cap of 1 prevents overshooting, and the floor of 0.001 a division by zero.
    float k = dt <= 0 ? 0 : std::min(1.0f, 3 * dt / std::max(0.001f, param_.smoothDumpRate));
    p += (want - p) * k;
    if (std::fabs(want - p) <= param_.snapFinishThreshold) {
        p = want;
        snapTarget_ = -1;
    }
    SetContentPosition(p);
}

// The first update gives Snap current lengths; the second fetches the items for the position Snap
// has set.
void LoopListView::LateUpdate() {
    UpdateListView();
    Snap(engine::Time::unscaledDeltaTime());
    UpdateListView();
}

// Lets go of the provider and listeners, along with whatever they captured.
void LoopListView::OnDestroy() {
    provider_ = nullptr;
    onSnapNearestChanged.RemoveAllListeners();
}

// ---- script names ----

VANTOR_DEFINE_SYSTEM_TYPE(LoopListViewInitParam, "LoopListViewInitParam", void)
void LoopListViewInitParam::Bind(engine::ClassBuilder<LoopListViewInitParam>& b) {
    b.Field("itemDefaultSize", &LoopListViewInitParam::itemDefaultSize)
        .Field("snapVelocityThreshold", &LoopListViewInitParam::snapVelocityThreshold)
        .Field("snapFinishThreshold", &LoopListViewInitParam::snapFinishThreshold)
        .Field("smoothDumpRate", &LoopListViewInitParam::smoothDumpRate)
        .StaticMethod("CopyDefaultInitParam", &LoopListViewInitParam::CopyDefaultInitParam);
}

VANTOR_DEFINE_SYSTEM_TYPE(LoopListItemSizeGroup, "LoopListItemSizeGroup", void)
void LoopListItemSizeGroup::Bind(engine::ClassBuilder<LoopListItemSizeGroup>& b) {
    b.Constant("GroupItemCount", kSize)
        .Property("ItemCount", &LoopListItemSizeGroup::ItemCount)
        .Method("GetItemSize", &LoopListItemSizeGroup::GetItemSize)
        .Method("SetItemSize", &LoopListItemSizeGroup::SetItemSize)
        .Method("GroupSize", &LoopListItemSizeGroup::GroupSize)
        .StaticMethod("New", [](int count) {
            // Clamped because a group holds at most kSize items and a negative count would become
            // a huge size.
            return std::make_shared<LoopListItemSizeGroup>(std::clamp(count, 0, LoopListItemSizeGroup::kSize));
        });
}

VANTOR_DEFINE_TYPE(LoopListViewItem, "LoopListViewItem")
void LoopListViewItem::Bind(engine::ClassBuilder<LoopListViewItem>& b) {
    b.Field("padding", &LoopListViewItem::padding)
        .Property("ItemIndex", &LoopListViewItem::ItemIndex, &LoopListViewItem::set_ItemIndex)
        .Property("ParentListView", &LoopListViewItem::ParentListView)
        .Property("ItemPrefabName", &LoopListViewItem::ItemPrefabName);
}

VANTOR_DEFINE_TYPE(LoopListView, "LoopListView")
void LoopListView::Bind(engine::ClassBuilder<LoopListView>& b) {
    // A default argument is not part of a method's type, so InitListView is bound in two forms,
    // with and without the parameters.
    b.Field("itemPrefabList", &LoopListView::itemPrefabList)
        .Field("arrangeType", &LoopListView::arrangeType)
        .Field("itemSnapEnable", &LoopListView::itemSnapEnable)
        .Property("ItemTotalCount", &LoopListView::ItemTotalCount)
        .Property("CurSnapNearestItemIndex", &LoopListView::CurSnapNearestItemIndex)
        .Property("ShownItemCount", &LoopListView::ShownItemCount)
        .Method("InitListView", [](LoopListView& l, int n, Provider p) { l.InitListView(n, std::move(p)); })
        .Method("InitListView",
                [](LoopListView& l, int n, Provider p, std::shared_ptr<LoopListViewInitParam> param) {
                    l.InitListView(n, std::move(p), std::move(param));
                })
        .Method("SetListItemCount", &LoopListView::SetListItemCount)
        .Method("RefreshAllShownItem", &LoopListView::RefreshAllShownItem)
        .Method("OnItemPrefabChanged", &LoopListView::OnItemPrefabChanged)
        .Method("NewListViewItem", &LoopListView::NewListViewItem)
        .Method("OnItemSizeChanged", &LoopListView::OnItemSizeChanged)
        .Method("SetSnapTargetItemIndex", &LoopListView::SetSnapTargetItemIndex)
        .Method("GetShownItemByItemIndex", &LoopListView::GetShownItemByItemIndex)
        .Event(
            "onSnapNearestChanged",
            [](LoopListView& l, const engine::CallablePtr& f) { l.onSnapNearestChanged.AddScript(f); },
            [](LoopListView& l, const engine::CallablePtr& f) { l.onSnapNearestChanged.RemoveScript(f); });
}

}  // namespace vantor::ui
