#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "ui/loop/LoopListView.h"

namespace vantor::ui {

class PageView;

// One page of a page view: entry nodes copied from its own template, filled by the view's script.
class PageItem : public LoopListViewItem {
    VANTOR_OBJECT(PageItem, LoopListViewItem)
public:
    PageItem() = default;
    engine::Ref<PageView> PageManager;
    engine::Ref<engine::GameObject> tempalte;  // the entry template
    std::vector<engine::Ref<engine::GameObject>> items;  // entry nodes made so far, reused
    void RefreshItems();
};

// A flat list of entries shown as swipeable pages of pageItemCount entries, over the looping list
// on the same node (one list item per page, snapping a page at a time).
class PageView : public engine::Behaviour {
    VANTOR_OBJECT(PageView, engine::Behaviour)
public:
    PageView() = default;
    int PageCount = 0;
    std::function<void(PageView*, engine::GameObject*, int)> OnRefreshItem;
    int pageItemCount = 1;
    std::string templateName;
    engine::Ref<LoopListView> loopListView;
    int itemCount = 0;

    void SetItemCount(int count, bool resetPos);
    void Clear();
    void RefreshItem(engine::GameObject* entry, int index);
    int PageItemCount() const { return pageItemCount; }
    void set_PageItemCount(int v) { pageItemCount = std::max(1, v); }
    int ItemCount() const { return itemCount; }
    const std::string& TemplateName() const { return templateName; }
    // A different name clears the view first (the old template's pooled pages go).
    void set_TemplateName(const std::string& name);
    LoopListView* ListView() const { return loopListView.get(); }

protected:
    void Awake() override;

private:
    LoopListViewItem* Provide(LoopListView* list, int index);
};

// The page indicator: one dot per page of a looping list, the current page's highlighted.
class PageDotManager : public engine::Behaviour {
    VANTOR_OBJECT(PageDotManager, engine::Behaviour)
public:
    PageDotManager() = default;
    engine::Ref<LoopListView> listView;
    int initCount = 0;
    bool clickNavigation = true;
    bool autoRefresh = false;
    engine::Ref<engine::GameObject> template_;
    engine::Ref<engine::Sprite> normalSprite, highlightSprite;
    engine::Color normalColor{1, 1, 1, 1}, highlightColor{1, 1, 1, 1};
    std::vector<engine::Ref<engine::Image>> dotList;
    int cacheItemCount = 0;
    float checkDotsDelta = 0;

    void RefreshDots() { UpdateAllDots(); }
    // One page toward the clicked dot.
    void OnDotClicked(int index);
    virtual void CreateDot();
    virtual void UpdateAllDots();

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    int token_ = 0;
};

// Makes a dot clickable: its node's name is the page it stands for.
class PageDotEventTrigger : public engine::Behaviour, public engine::IPointerClickHandler {
    VANTOR_OBJECT(PageDotEventTrigger, engine::Behaviour)
public:
    PageDotEventTrigger() = default;
    engine::Ref<ui::PageDotManager> PageDotManager;
    void OnPointerClick(engine::PointerEventData& e) override;
};

// A looping list item sized by layout components inside it: their layout runs again one frame
// after it is first asked for, and the list is told when that changed the item's size.
class LoopListViewItemEx : public LoopListViewItem {
    VANTOR_OBJECT(LoopListViewItemEx, LoopListViewItem)
public:
    LoopListViewItemEx() = default;
    std::vector<engine::Ref<engine::GameObject>> LayoutList;
    std::vector<engine::Ref<engine::LayoutGroup>> groups;
    std::vector<engine::Ref<engine::ContentSizeFitter>> fitters;
    bool init = false;
    engine::Vector2 initSize;
    void CalculateLayout();

protected:
    void Awake() override;

private:
    bool waiting_ = false;
};

}  // namespace vantor::ui
