#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Variant.h"
#include "engine/runtime/Routine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "framework/pool/ObjectSpawner.h"

namespace vantor::ui {

class UIListView;
class UIListViewItem;

// The easing curves of the list's snaps, as (start, end, t) with t in 0..1.
enum class ListTweenType {
    immediate = 0,
    linear,
    spring,
    easeInQuad,
    easeOutQuad,
    easeInOutQuad,
    easeInCubic,
    easeOutCubic,
    easeInOutCubic,
    easeInQuart,
    easeOutQuart,
    easeInOutQuart,
    easeInQuint,
    easeOutQuint,
    easeInOutQuint,
    easeInSine,
    easeOutSine,
    easeInOutSine,
    easeInExpo,
    easeOutExpo,
    easeInOutExpo,
    easeInCirc,
    easeOutCirc,
    easeInOutCirc,
    easeInBounce,
    easeOutBounce,
    easeInOutBounce,
    easeInBack,
    easeOutBack,
    easeInOutBack,
    easeInElastic,
    easeOutElastic,
    easeInOutElastic,
};
constexpr int kListTweenTypeCount = 33;

// The value of a snap curve between start and end at t; an unknown type (or `immediate`) is end.
float ListTweenValue(ListTweenType type, float start, float end, float t);

// Per-cell pointer handling: down, up, long press and click callbacks, and the drags and
// scrolls handed on to the list so that a drag started on a cell scrolls it. Real time.
class UIListViewItemEventDispatcher : public engine::EventTrigger {
    VANTOR_OBJECT(UIListViewItemEventDispatcher, engine::EventTrigger)
public:
    UIListViewItemEventDispatcher() = default;
    std::function<void()> DownEvent, UpEvent, LongPressEvent, ClickEvent;
    engine::Ref<UIListView> listView;
    engine::Ref<UIListViewItem> listViewItem;
    bool longPress = false;
    bool beginPress = false, isLongPress = false, ignoreClick = false;
    float lastPressTime = 0;

    float longPressTime() const { return longPressTime_; }
    void set_longPressTime(float seconds) { longPressTime_ = seconds <= 0 ? 1.0f : seconds; }

    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;
    void OnPointerClick(engine::PointerEventData& e) override;
    void OnInitializePotentialDrag(engine::PointerEventData& e) override;
    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;
    void OnScroll(engine::PointerEventData& e) override;

protected:
    void Update() override;

private:
    float longPressTime_ = 2;
};

// One cell of a list view. The list hands it data indices only; subclasses (the script-backed
// cell) fetch and show the data. Virtual in this order: the long-press and click handlers, the
// wake hook, Initialize, BindData, OnSelect, OnPointerClick, ForcedRefresh, ShutDown.
// Clicks reach it through its dispatcher only (it is no click handler of its own).
class UIListViewItem : public engine::Behaviour {
    VANTOR_OBJECT(UIListViewItem, engine::Behaviour)
public:
    UIListViewItem() = default;
    bool ignoreClick = false;
    int dataIndex() const { return dataIndex_; }
    int cellIndex() const { return cellIndex_; }
    engine::Ref<UIListView> listView;
    engine::Ref<UIListViewItemEventDispatcher> eventDispatcher;

    virtual void OnLongPressEventHandler() {}
    virtual void OnItemClickEventHandler() {}
    virtual void Initialize(UIListView* list, int index);
    virtual bool BindData(int index, bool forceRefresh);
    virtual void OnSelect(int index) {}
    virtual void OnPointerClick(engine::PointerEventData& e);
    virtual void ForcedRefresh(int index, const engine::VariantList& datas) {}
    virtual void ShutDown() {}

protected:
    void Awake() override { OnAwake(); }
    // The wake hook.
    virtual void OnAwake() {}
    void OnDestroy() override { listView = engine::Ref<UIListView>(); }

private:
    int dataIndex_ = -1;
    int cellIndex_ = -1;
};

// A recycling grid list: a fixed pool of cells (the visible lines plus two spare ones) moved to
// the lines in view as the content scrolls, each told the data index it shows. Builds its own
// "ViewPort" (clipped) and "Container" at run time. Snaps to pages of `dragScale` lines after a
// drag and tweens with one of the ListTweenType curves on its node (unscaled time).
class UIListView : public engine::ScrollRect, public engine::ICanvasRaycastFilter {
    VANTOR_OBJECT(UIListView, engine::ScrollRect)
public:
    enum class Arrangement { Horizontal = 0, Vertical = 1 };
    struct ItemObjectInfo {
        engine::Ref<engine::RectTransform> rectTrans;
        engine::Ref<UIListViewItem> item;
    };
    static constexpr int cacheItemCount = 2;

    UIListView() = default;

    // Settings.
    engine::Ref<engine::GameObject> itemTemplate;
    Arrangement arrangement = Arrangement::Horizontal;
    int colCount = 0, rowCount = 0;
    engine::Vector2 itemSize, itemSpacing, posOffset, sizeOffset;
    bool loop = false, bagType = false;
    int dragScale = 1;
    float dragSpeed = 0.5f;
    bool dragAnim = true;
    bool dynamicSize = false;
    engine::Vector2 realPosOffset, realSizeOffset, tempPosOffset, tempSizeOffset;

    // Callbacks.
    std::function<void(UIListView*, UIListViewItem*, int)> ItemInitializeEvent;
    std::function<void(int, int)> flipEvent;
    std::function<void(int)> tweenComplete;

    // The cell class added to every cell (UIListViewItem unless the application set one).
    template <class T>
    static void SetItemType() {
        SetItemType(T::StaticType());
    }
    static void SetItemType(const engine::TypeInfo& type);  // ArgumentError for a non-cell class
    static const engine::TypeInfo& itemType();

    void Refresh(int beginIndex, int count) { OnRefresh(beginIndex, count, selectIndex_); }
    void RefreshAndSelect(int beginIndex, int count, int selectIdx) { OnRefresh(beginIndex, count, selectIdx); }
    void Refresh();

    int beginIndex() const { return beginIndex_; }
    void set_BeginIndex(int index);
    int ItemBeginIndex() const { return beginIndex_ * PerLine(); }
    void set_ItemBeginIndex(int value);
    int GetRealIndex(int index);
    int CalculateBeginIndexByDataIndex(int index) const;
    int selectIndex() const { return selectIndex_; }
    void NotifySelectItem(int itemDataIndex);
    void NotifySelectItem(UIListViewItem* item);
    void DoNotifySelectItem(int cellIndex);
    engine::RectTransform* GetItem(int dataIndex) const;
    bool GetItemClickState(int dataIndex) const;
    void SetItemIgnoreClickState(int dataIndex, bool bol);
    bool ForcedRefreshItem(int dataIndex, const engine::VariantList& datas);
    virtual void ShutDown();
    bool IsRaycastLocationValid(engine::Vector2 screenPoint, engine::Camera* eventCamera) override;

    engine::Vector2 SizeOffset() const { return sizeOffset; }
    void set_SizeOffset(engine::Vector2 v);
    bool ChangeDynamicSize();
    bool ChangeRealSize();
    bool isFocus = true, canDraging = true;
    bool isTweening() const { return isTweening_; }
    bool isMoveToMax() const { return isMoveToMax_; }
    bool isRealSize() const { return isRealSize_; }

    void BuildReviewInEditor();
    void ClearReviewInEditor();

    // Paging and snapping.
    void NextPage(float time, int tweenType);
    void LastPage(float time, int tweenType);
    void JumpTo(int index, float time, int type);
    void JumpToIndex(int index, float time, int type);
    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;

    // State, read-only.
    int itemCount() const { return itemCount_; }
    int maxBeginIndex() const { return maxBeginIndex_; }
    int maxShowBeginIndex() const { return maxShowBeginIndex_; }
    engine::Vector2 viewPortRealSize() const { return viewPortRealSize_; }
    bool itemInitialized() const { return itemInitialized_; }
    int unitRowItemCount() const { return unitRowItemCount_; }
    int unitColItemCount() const { return unitColItemCount_; }
    const std::vector<ItemObjectInfo>& itemObjects() const { return itemObjects_; }
    engine::RectTransform* viewPortRect() const { return viewPort_.get(); }
    engine::RectTransform* containerRect() const { return container_.get(); }
    // Cells made since the list was created (every preparation adds its pool's new copies).
    int cellsMade() const { return cellsMade_; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    bool Vertical() const { return arrangement == Arrangement::Vertical; }
    int PerLine() const { return Vertical() ? rowCount : colCount; }
    int VisibleLines() const { return Vertical() ? colCount : rowCount; }
    float Step() const { return Vertical() ? itemSize.y + itemSpacing.y : itemSize.x + itemSpacing.x; }
    // A list with no cells across a line, or lines of no extent, has no lines at all.
    bool Shaped() const { return PerLine() >= 1 && Step() != 0; }
    int Lines() const;
    float AxisSizeOffset() const { return Vertical() ? sizeOffset.y : sizeOffset.x; }

    void Prepare();
    void OnRefresh(int index, int count, int selectIdx);
    void RefreshContentSize();
    engine::Vector2 ContentPosition(int line) const;
    void ResetBeginIndex(int line);
    void RefreshItem(int line, bool force);
    int CurrentLine() const;
    void OnScrollValueChanged();
    void RefreshWithCurrent();
    UIListViewItem* CellShowing(int dataIndex) const;
    void SetAxis(float value);

    void RedressContentPositionToTween(int index, float time, int type);
    engine::Routine TweenRoutine(float from, float target, float time, ListTweenType type);
    void CompleteTween();

    std::unique_ptr<CoreFoundation::ObjectSpawner<engine::Ref<engine::GameObject>>> templateSpawner_;
    std::vector<ItemObjectInfo> itemObjects_;
    engine::Ref<engine::RectTransform> viewPort_, container_;
    int itemCount_ = 0;
    int beginIndex_ = -1, maxBeginIndex_ = -1, maxShowBeginIndex_ = -1;
    engine::Vector2 viewPortRealSize_;
    int selectIndex_ = -1;
    bool itemInitialized_ = false;
    bool isTweening_ = false, isMoveToMax_ = false, isRealSize_ = true;
    int unitRowItemCount_ = 0, unitColItemCount_ = 0;
    engine::Vector2 dragBeginPosition_;
    int lastBeginIndex_ = 0;
    float tweenTimeLeft_ = 0;
    engine::RoutineHandle tween_{};
    bool tweenRunning_ = false;
    int tweenSerial_ = 0;
    int listenToken_ = 0;
    bool listening_ = false;
    int cellsMade_ = 0;
};

}  // namespace vantor::ui

#include "engine/core/TypeRegistry.h"
VANTOR_ENUM_TYPE(vantor::ui::UIListView::Arrangement, "UIListView.Arrangement",
                 {{"Horizontal", vantor::ui::UIListView::Arrangement::Horizontal},
                  {"Vertical", vantor::ui::UIListView::Arrangement::Vertical}})
VANTOR_ENUM_TYPE(vantor::ui::ListTweenType, "UIListView.TweenType",
                 {{"immediate", vantor::ui::ListTweenType::immediate},
                  {"linear", vantor::ui::ListTweenType::linear},
                  {"spring", vantor::ui::ListTweenType::spring},
                  {"easeInQuad", vantor::ui::ListTweenType::easeInQuad},
                  {"easeOutQuad", vantor::ui::ListTweenType::easeOutQuad},
                  {"easeInOutQuad", vantor::ui::ListTweenType::easeInOutQuad},
                  {"easeInCubic", vantor::ui::ListTweenType::easeInCubic},
                  {"easeOutCubic", vantor::ui::ListTweenType::easeOutCubic},
                  {"easeInOutCubic", vantor::ui::ListTweenType::easeInOutCubic},
                  {"easeInQuart", vantor::ui::ListTweenType::easeInQuart},
                  {"easeOutQuart", vantor::ui::ListTweenType::easeOutQuart},
                  {"easeInOutQuart", vantor::ui::ListTweenType::easeInOutQuart},
                  {"easeInQuint", vantor::ui::ListTweenType::easeInQuint},
                  {"easeOutQuint", vantor::ui::ListTweenType::easeOutQuint},
                  {"easeInOutQuint", vantor::ui::ListTweenType::easeInOutQuint},
                  {"easeInSine", vantor::ui::ListTweenType::easeInSine},
                  {"easeOutSine", vantor::ui::ListTweenType::easeOutSine},
                  {"easeInOutSine", vantor::ui::ListTweenType::easeInOutSine},
                  {"easeInExpo", vantor::ui::ListTweenType::easeInExpo},
                  {"easeOutExpo", vantor::ui::ListTweenType::easeOutExpo},
                  {"easeInOutExpo", vantor::ui::ListTweenType::easeInOutExpo},
                  {"easeInCirc", vantor::ui::ListTweenType::easeInCirc},
                  {"easeOutCirc", vantor::ui::ListTweenType::easeOutCirc},
                  {"easeInOutCirc", vantor::ui::ListTweenType::easeInOutCirc},
                  {"easeInBounce", vantor::ui::ListTweenType::easeInBounce},
                  {"easeOutBounce", vantor::ui::ListTweenType::easeOutBounce},
                  {"easeInOutBounce", vantor::ui::ListTweenType::easeInOutBounce},
                  {"easeInBack", vantor::ui::ListTweenType::easeInBack},
                  {"easeOutBack", vantor::ui::ListTweenType::easeOutBack},
                  {"easeInOutBack", vantor::ui::ListTweenType::easeInOutBack},
                  {"easeInElastic", vantor::ui::ListTweenType::easeInElastic},
                  {"easeOutElastic", vantor::ui::ListTweenType::easeOutElastic},
                  {"easeInOutElastic", vantor::ui::ListTweenType::easeInOutElastic}})
