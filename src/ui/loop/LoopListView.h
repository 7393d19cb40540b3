#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UIEvent.h"

namespace vantor::ui {

class LoopListView;

enum class LoopListArrangeType { TopToBottom = 0, LeftToRight = 1 };

// How a looping list snaps; copy the defaults and change what a list needs.
struct LoopListViewInitParam {
    VANTOR_SYSTEM_TYPE(LoopListViewInitParam)
public:
    float itemDefaultSize = 20;  // the length of an item not measured yet, until one is
    float snapVelocityThreshold = 145;  // a snap starts once the fling is slower than this
    float snapFinishThreshold = 0.1f;  // distance at which a snap lands
    float smoothDumpRate = 0.3f;  // seconds a snap takes, about
    static std::shared_ptr<LoopListViewInitParam> CopyDefaultInitParam() {
        return std::make_shared<LoopListViewInitParam>();
    }
};

// The lengths of up to kSize consecutive items and their sum: positions are found a group at a
// time. A length not known yet counts as the list's default.
class LoopListItemSizeGroup {
    VANTOR_SYSTEM_TYPE(LoopListItemSizeGroup)
public:
    static constexpr int kSize = 100;
    LoopListItemSizeGroup() = default;
    explicit LoopListItemSizeGroup(int count) : sizes_(size_t(count), -1.0f) {}
    int ItemCount() const { return int(sizes_.size()); }
    bool Known(int i) const { return sizes_[size_t(i)] >= 0; }
    float GetItemSize(int i, float defaultSize) const { return Known(i) ? sizes_[size_t(i)] : defaultSize; }
    void SetItemSize(int i, float size);
    void SetItemCount(int count);
    float GroupSize(float defaultSize) const { return known_ + float(ItemCount() - knownCount_) * defaultSize; }
    // The start of item i from the group's start.
    float GetItemStartPos(int i, float defaultSize) const;

private:
    std::vector<float> sizes_;
    float known_ = 0;
    int knownCount_ = 0;
};

// An item of a looping list: its node comes from the list's pool of its template.
class LoopListViewItem : public engine::Behaviour {
    VANTOR_OBJECT(LoopListViewItem, engine::Behaviour)
public:
    LoopListViewItem() = default;
    int ItemIndex() const { return itemIndex_; }
    void set_ItemIndex(int i) { itemIndex_ = i; }
    LoopListView* ParentListView() const;
    const std::string& ItemPrefabName() const { return prefabName_; }
    float padding = 0;  // space after the item along the list

    engine::RectTransform* rectTransform() const;
    // Its length along the list, padding included.
    float Length(bool vertical) const;

private:
    friend class LoopListView;
    int itemIndex_ = -1;
    engine::Ref<LoopListView> list_;
    std::string prefabName_;
    bool stale_ = false;
};

// A recycling scroll list over the scroll rect of its node: it asks a provider for the item at an
// index, keeps nodes only for the items in view (pooled by template name), snaps to the item
// nearest the view's centre and reports when that item changes.
class LoopListView : public engine::Behaviour {
    VANTOR_OBJECT(LoopListView, engine::Behaviour)
public:
    using Provider = std::function<LoopListViewItem*(LoopListView*, int)>;
    LoopListView() = default;

    std::vector<engine::Ref<engine::GameObject>> itemPrefabList;  // templates, named by their nodes
    LoopListArrangeType arrangeType = LoopListArrangeType::TopToBottom;
    bool itemSnapEnable = false;
    engine::UIEvent<LoopListView*, int> onSnapNearestChanged;

    void InitListView(int itemTotalCount, Provider provider, std::shared_ptr<LoopListViewInitParam> param = nullptr);
    void SetListItemCount(int count, bool resetPos = true);
    // Every shown item is taken from the provider again.
    void RefreshAllShownItem();
    // Pooled items of that template are dropped; shown ones go when they leave the view.
    void OnItemPrefabChanged(const std::string& prefabName);
    // A pooled item of the template, or a new copy; null for an unknown template.
    LoopListViewItem* NewListViewItem(const std::string& prefabName);
    void OnItemSizeChanged(int itemIndex);
    void SetSnapTargetItemIndex(int itemIndex);
    int ItemTotalCount() const { return count_; }
    int CurSnapNearestItemIndex() const { return nearest_; }
    int ShownItemCount() const { return int(shown_.size()); }
    LoopListViewItem* GetShownItemByItemIndex(int itemIndex) const;
    bool IsVertical() const { return arrangeType == LoopListArrangeType::TopToBottom; }
    const LoopListViewInitParam& initParam() const { return param_; }
    // The start of an item from the content's start, and the content's length.
    float GetItemPos(int itemIndex) const;
    float ContentLength() const;
    // How far the content is scrolled (0 at the start).
    float ContentPosition() const;
    void SetContentPosition(float p);
    // Places the shown items for the current position, fetching and recycling as needed.
    void UpdateListView();

protected:
    void LateUpdate() override;
    void OnDestroy() override;

private:
    float DefaultSize() const { return defaultSize_; }
    float ItemSize(int i) const;
    void SetItemSize(int i, float s);
    float ViewLength() const;
    void Recycle(LoopListViewItem* item);
    void RecycleAll();
    void PlaceItem(LoopListViewItem* item);
    void UpdateContentSize();
    void UpdateNearest();
    int IndexAt(float pos) const;
    void Snap(float dt);

    Provider provider_;
    LoopListViewInitParam param_;
    engine::Ref<engine::ScrollRect> scrollRect_;
    int count_ = 0;
    std::vector<LoopListItemSizeGroup> groups_;
    float defaultSize_ = 20;
    bool measured_ = false;
    std::vector<engine::Ref<LoopListViewItem>> shown_;  // in index order
    std::map<std::string, std::vector<engine::Ref<LoopListViewItem>>> pools_;
    int nearest_ = -1;
    int snapTarget_ = -1;
    bool updating_ = false;
};

}  // namespace vantor::ui

#include "engine/core/TypeRegistry.h"
VANTOR_ENUM_TYPE(vantor::ui::LoopListArrangeType, "LoopListView.ArrangeType",
                 {{"TopToBottom", vantor::ui::LoopListArrangeType::TopToBottom},
                  {"LeftToRight", vantor::ui::LoopListArrangeType::LeftToRight}})
