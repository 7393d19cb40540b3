#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "variables/UFullDataSet.h"

namespace vantor::ui {

enum class UITableItemStatus { Normal = 0, Selected = 1, Diabeld = 2, Hided = 3 };
enum class UITableAxis { Horizontal = 0, Vertical = 1 };

// One tab of a table control: an image that shows its state by sprite and colour and answers
// clicks only while normal.
class UITableItem : public engine::Image, public engine::IPointerClickHandler {
    VANTOR_OBJECT(UITableItem, engine::Image)
public:
    UITableItem() = default;
    std::function<void(UITableItem*)> ItemClickEvent;
    int index = -1;
    engine::Ref<engine::Text> contentText;
    engine::Ref<engine::Sprite> normalSprite, selectSprite, disabledSprite;
    engine::Color normalColor{1, 1, 1, 1}, selectColor{1, 1, 1, 1}, disabledColor{1, 1, 1, 1};
    engine::Color normalTextColor{1, 1, 1, 1}, selectTextColor{1, 1, 1, 1}, disabledTextColor{1, 1, 1, 1};
    std::shared_ptr<variables::UFullDataSet> dataSet;
    UITableItemStatus itemState = UITableItemStatus::Normal;

    void SetText(const std::string& text);
    void SetIndex(int i) { index = i; }
    int Index() const { return index; }
    UITableItemStatus ItemState() const { return itemState; }
    // The object under key in the data set; null without one.
    engine::Object* GetObject(const std::string& key) const;
    void RefreshGraphic(UITableItemStatus status, engine::SelectableTransition transition);
    void OnPointerClick(engine::PointerEventData& e) override;
};

// A table item that carries a transition of its own (the control still shows states by its own).
class UIElementItem : public UITableItem {
    VANTOR_OBJECT(UIElementItem, UITableItem)
public:
    UIElementItem() = default;
    engine::SelectableTransition transition = engine::SelectableTransition::SpriteSwap;
};

// A tab strip: copies of one template item captioned from a comma-separated list, laid out in a
// row or a column, exactly one selected; items are disabled or hidden by bit masks.
class UITableControl : public engine::Behaviour {
    VANTOR_OBJECT(UITableControl, engine::Behaviour)
public:
    UITableControl() = default;
    std::function<void(UITableItem*, int)> ItemClickedEvent;
    engine::Ref<UITableItem> itemTemplate;
    UITableAxis axis = UITableAxis::Horizontal;
    engine::SelectableTransition transition = engine::SelectableTransition::SpriteSwap;
    int tableCount = 0;
    std::vector<engine::Ref<UITableItem>> cacheItems;
    engine::Vector2 spacing;
    int selectIndex = 0;
    uint32_t disableMask = 255;  // bit i set: item i is enabled
    uint32_t hidedMask = 255;  // bit i set: item i is shown
    std::string itemNames;

    int SelectIndex() const { return selectIndex; }
    // Acts as a click on that item; values at or above the count are ignored, negative ones are
    // an ArgumentError.
    void set_SelectIndex(int value);
    int TableCount() const { return tableCount; }
    UITableItem* GetItem(int index) const;
    void ChangeItemDisableValue(int index, bool value);
    void ChangeHidedValue(int index, bool value);
    void UpdateItemStatus(int index);
    void UpdateItemStatus(int index, UITableItemStatus status);
    void Perform();
    void ReLayout();
    void OnItemClicked(UITableItem* item);

protected:
    void Awake() override { Perform(); }
    void Update() override;

private:
    static uint32_t Bit(int index) { return 1u << (uint32_t(index) % 32u); }
};

}  // namespace vantor::ui

#include "engine/core/TypeRegistry.h"
VANTOR_ENUM_TYPE(vantor::ui::UITableItemStatus, "UITableItemStatus",
                 {{"Normal", vantor::ui::UITableItemStatus::Normal},
                  {"Selected", vantor::ui::UITableItemStatus::Selected},
                  {"Diabeld", vantor::ui::UITableItemStatus::Diabeld},
                  {"Hided", vantor::ui::UITableItemStatus::Hided}})
VANTOR_ENUM_TYPE(vantor::ui::UITableAxis, "UITableControl.Axis",
                 {{"Horizontal", vantor::ui::UITableAxis::Horizontal}, {"Vertical", vantor::ui::UITableAxis::Vertical}})
