/*
 * Builds a strip of items by cloning one template, lays them out along an axis and keeps one of
 * them selected. Each item's status is derived from two bit masks and the selected index, then
 * painted by the item itself. In both masks a set bit is the permissive state: shown, or enabled.
 * A click travels from the item to the control, which repaints the old and new selection before
 * raising its own event. Outside play mode, the strip is rebuilt when the number of live items
 * differs from the requested count.
 */
#include "ui/controls/UITableControl.h"

#include <fmt/format.h>

#include "engine/core/Error.h"
#include "engine/runtime/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/ui/RectTransform.h"
#include "framework/helpers/UObjectHelper.h"

namespace vantor::ui {

using engine::Ref;
using engine::SelectableTransition;
using engine::Vector2;

// ---- UITableItem ----

void UITableItem::SetText(const std::string& text) {
    if (contentText) contentText->set_text(text);
}

// Null stands both for having no data set and for a lookup that reports failure.
engine::Object* UITableItem::GetObject(const std::string& key) const {
    if (!dataSet) return nullptr;
    auto r = dataSet->GetObject(key);
    return r.Result() ? r.Value() : nullptr;
}

// The status is stored before anything is painted, since clicks and layout read it. Hiding returns
// early and leaves the old look in place; the next visible status repaints it.
void UITableItem::RefreshGraphic(UITableItemStatus status, SelectableTransition transition) {
    itemState = status;
    engine::GameObject* go = gameObject();
    if (status == UITableItemStatus::Hided) {
        if (go->activeSelf()) go->SetActive(false);
        return;
    }
    engine::Sprite* sprite = normalSprite.get();
    engine::Color colour = normalColor, textColour = normalTextColor;
    // Both transitions change sprite, colour and text colour together. Under other transitions,
    // selected and disabled items keep the normal look, though their stored status still differs.
    if (transition == SelectableTransition::ColorTint || transition == SelectableTransition::SpriteSwap) {
        if (status == UITableItemStatus::Selected) {
            sprite = selectSprite.get();
            colour = selectColor;
            textColour = selectTextColor;
        } else if (status == UITableItemStatus::Diabeld) {
            sprite = disabledSprite.get();
            colour = disabledColor;
            textColour = disabledTextColor;
        }
    }
    if (this->sprite() != sprite) set_sprite(sprite);
    if (color() != colour) set_color(colour);
    if (contentText && contentText->color() != textColour) contentText->set_color(textColour);
    // Activation comes last, so a node that was hidden appears with its new look already applied.
    if (!go->activeSelf()) go->SetActive(true);
}

void UITableItem::OnPointerClick(engine::PointerEventData&) {
    // Selected and disabled items swallow the click here, so the control hears only from normal
    // ones.
    if (itemState != UITableItemStatus::Normal) return;
    if (ItemClickEvent) ItemClickEvent(this);
}

// ---- UITableControl ----

void UITableControl::Perform() {
    // Without a template or a positive count, the existing items are left as they are.
    if (!itemTemplate || tableCount <= 0) return;
    // Immediate destruction removes the old nodes before their replacements are cloned under the
    // same parent.
    for (const Ref<UITableItem>& item : cacheItems)
        if (item) engine::DestroyImmediate(item->gameObject());
    cacheItems.clear();

    std::vector<std::string> names;
    // Splits at commas and keeps empty pieces so names stay aligned with item indices: "A,,C"
    // gives "A", an empty name and "C", leaving the second item blank.
    for (size_t start = 0;;) {
        size_t comma = itemNames.find(',', start);
        names.push_back(itemNames.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }

    auto* pivotOf = dynamic_cast<engine::RectTransform*>(transform());
    Ref<UITableControl> self(this);
    for (int i = 0; i < tableCount; ++i) {
        auto* copy = dynamic_cast<engine::GameObject*>(
            CoreFoundation::UObjectHelper::Clone(itemTemplate->gameObject(), transform()));
        if (!copy) continue;
        // A clone of an inactive template starts inactive too, and Update switches the template
        // off in the editor.
        if (!copy->activeSelf()) copy->SetActive(true);
        engine::Transform* t = copy->transform();
        t->set_localScale(engine::Vector3(1, 1, 1));
        t->set_localRotation(engine::Quaternion::identity());
        t->set_localPosition(engine::Vector3());
        if (auto* rt = dynamic_cast<engine::RectTransform*>(t)) {
            rt->set_anchoredPosition(Vector2());
            if (pivotOf) rt->set_pivot(pivotOf->pivot());
        }
        copy->set_name(fmt::format("Element_{0}", i));
        auto* item = copy->GetComponent<UITableItem>();
        if (!item) continue;
        // The handler holds a handle rather than a bare pointer, so a click arriving after the
        // control is gone does nothing.
        item->ItemClickEvent = [self](UITableItem* it) {
            if (self) self->OnItemClicked(it);
        };
        // GetItem looks up by position in cacheItems, so this index must match that position. This
        // relies on the template's node carrying a UITableItem.
        item->index = i;
        cacheItems.push_back(Ref<UITableItem>(item));
        // Items beyond the supplied names get empty text: with "A,B" and a count of 3, the third
        // is blank.
        item->SetText(size_t(i) < names.size() && !itemNames.empty() ? names[size_t(i)] : std::string());
        // Must follow the push into cacheItems, because the item is fetched back by index. The
        // selected index survives a rebuild, so its item is painted selected again without raising
        // the event.
        UpdateItemStatus(i);
    }
    // Layout waits until each item has its status, because hidden ones take no slot.
    ReLayout();
}

// Spaces shown items evenly, using the size of the first shown one as the step for the rest. With
// a width of 100 and horizontal spacing of 10, they sit at x = 0, 110 and 220. Hidden items are
// not counted: if index 1 is hidden, index 2 moves up to 110. Vertical strips use negative y and
// so grow downwards.
void UITableControl::ReLayout() {
    Vector2 step;
    bool first = true;
    int n = 0;
    for (const Ref<UITableItem>& item : cacheItems) {
        if (!item || item->itemState == UITableItemStatus::Hided) continue;
        auto* rt = dynamic_cast<engine::RectTransform*>(item->transform());
        // If the first shown item has no RectTransform, the step stays zero and only the spacing
        // separates items.
        if (first) {
            if (rt) step = rt->rect().size();
            first = false;
        }
        Vector2 at = axis == UITableAxis::Horizontal ? Vector2(float(n) * (step.x + spacing.x), 0)
                                                     : Vector2(0, -float(n) * (step.y + spacing.y));
        if (rt) rt->set_anchoredPosition(at);
        else item->transform()->set_localPosition(engine::Vector3(at.x, at.y, 0));
        ++n;
    }
}

// Null covers an index outside the list as well as an item that has since been destroyed.
UITableItem* UITableControl::GetItem(int index) const {
    if (index < 0 || size_t(index) >= cacheItems.size()) return nullptr;
    return cacheItems[size_t(index)].get();
}

// Hidden outranks disabled, and disabled outranks selected. For example, with selectIndex 2, item
// 2 is still painted disabled if its bit in disableMask is clear.
void UITableControl::UpdateItemStatus(int index) {
    UITableItem* item = GetItem(index);
    if (!item) return;
    uint32_t bit = Bit(index);
    UITableItemStatus s = UITableItemStatus::Normal;
    if (!(hidedMask & bit)) s = UITableItemStatus::Hided;
    else if (!(disableMask & bit)) s = UITableItemStatus::Diabeld;
    else if (index == selectIndex) s = UITableItemStatus::Selected;
    item->RefreshGraphic(s, transition);
}

// Paints the given status without touching the masks or the selection, so a later call without a
// status derives it afresh and may replace this one.
void UITableControl::UpdateItemStatus(int index, UITableItemStatus status) {
    if (UITableItem* item = GetItem(index)) item->RefreshGraphic(status, transition);
}

// True means disable, which clears the item's bit. The mask is updated along with the look so that
// a later UpdateItemStatus reaches the same disabled result.
void UITableControl::ChangeItemDisableValue(int index, bool value) {
    UITableItem* item = GetItem(index);
    if (!item) return;
    if (value) disableMask &= ~Bit(index);
    else disableMask |= Bit(index);
    item->RefreshGraphic(value ? UITableItemStatus::Diabeld : UITableItemStatus::Normal, transition);
}

// True means hide, again by clearing the bit; an index without a live item changes neither mask
// nor graphics.
void UITableControl::ChangeHidedValue(int index, bool value) {
    UITableItem* item = GetItem(index);
    if (!item) return;
    if (value) hidedMask &= ~Bit(index);
    else hidedMask |= Bit(index);
    item->RefreshGraphic(value ? UITableItemStatus::Hided : UITableItemStatus::Normal, transition);
}

// A negative index throws, while one past the end or already selected is ignored. Anything else
// takes the click path, so selecting from code raises the same event as a click.
void UITableControl::set_SelectIndex(int value) {
    if (value < 0) throw ArgumentError("UITableControl.SelectIndex: " + std::to_string(value) + " is negative");
    if (value >= int(cacheItems.size()) || value == selectIndex) return;
    OnItemClicked(cacheItems[size_t(value)].get());
}

void UITableControl::OnItemClicked(UITableItem* item) {
    // The setter gets here without passing the item's own click test, so disabled items have to be
    // refused again.
    if (!item || item->index == selectIndex || item->itemState == UITableItemStatus::Diabeld) return;
    if (UITableItem* old = GetItem(selectIndex)) old->RefreshGraphic(UITableItemStatus::Normal, transition);
    item->RefreshGraphic(UITableItemStatus::Selected, transition);
    // Stored before the event is raised, so a handler that reads the selection sees the new index.
    selectIndex = item->index;
    if (ItemClickedEvent) ItemClickedEvent(item, selectIndex);
}

void UITableControl::Update() {
    // The editor's preview: the strip follows the template and the count as they are edited.
    if (engine::Application::isPlaying() || !itemTemplate || tableCount <= 0) return;
    if (itemTemplate->gameObject()->activeSelf()) itemTemplate->gameObject()->SetActive(false);
    int live = 0;
    // Destroyed items count as missing: with three cached and one deleted by hand, live is 2
    // against a count of 3, and the strip is rebuilt.
    for (const Ref<UITableItem>& item : cacheItems) live += bool(item);
    if (live != tableCount) Perform();
}

// ---- script names ----

VANTOR_DEFINE_TYPE(UITableItem, "UITableItem")
void UITableItem::Bind(engine::ClassBuilder<UITableItem>& b) {
    b.Field("ItemClickEvent", &UITableItem::ItemClickEvent, engine::PropNone)
        .Field("index", &UITableItem::index)
        .Field("contentText", &UITableItem::contentText)
        .Field("normalSprite", &UITableItem::normalSprite)
        .Field("selectSprite", &UITableItem::selectSprite)
        .Field("disabledSprite", &UITableItem::disabledSprite)
        .Field("normalColor", &UITableItem::normalColor)
        .Field("selectColor", &UITableItem::selectColor)
        .Field("disabledColor", &UITableItem::disabledColor)
        .Field("normalTextColor", &UITableItem::normalTextColor)
        .Field("selectTextColor", &UITableItem::selectTextColor)
        .Field("disabledTextColor", &UITableItem::disabledTextColor)
        .Field("dataSet", &UITableItem::dataSet)
        .Field("itemState", &UITableItem::itemState)
        .Property("Index", &UITableItem::Index)
        .Property("ItemState", &UITableItem::ItemState)
        .Method("SetText", &UITableItem::SetText)
        .Method("SetIndex", &UITableItem::SetIndex)
        .Method("GetObject", &UITableItem::GetObject)
        .Method("RefreshGraphic", &UITableItem::RefreshGraphic);
}

VANTOR_DEFINE_TYPE(UIElementItem, "UIElementItem")
void UIElementItem::Bind(engine::ClassBuilder<UIElementItem>& b) { b.Field("transition", &UIElementItem::transition); }

VANTOR_DEFINE_TYPE(UITableControl, "UITableControl")
void UITableControl::Bind(engine::ClassBuilder<UITableControl>& b) {
    // Writing the selectIndex field only stores the number, whereas the SelectIndex property runs
    // the setter with its checks, repainting and event. UpdateItemStatus is bound through lambdas
    // because the address of an overloaded method is ambiguous by itself.
    b.Field("ItemClickedEvent", &UITableControl::ItemClickedEvent, engine::PropNone)
        .Field("itemTemplate", &UITableControl::itemTemplate)
        .Field("axis", &UITableControl::axis)
        .Field("transition", &UITableControl::transition)
        .Field("tableCount", &UITableControl::tableCount)
        .Field("cacheItems", &UITableControl::cacheItems)
        .Field("spacing", &UITableControl::spacing)
        .Field("selectIndex", &UITableControl::selectIndex)
        .Field("disableMask", &UITableControl::disableMask)
        .Field("hidedMask", &UITableControl::hidedMask)
        .Field("itemNames", &UITableControl::itemNames)
        .Property("SelectIndex", &UITableControl::SelectIndex, &UITableControl::set_SelectIndex)
        .Property("TableCount", &UITableControl::TableCount)
        .Method("GetItem", &UITableControl::GetItem)
        .Method("ChangeItemDisableValue", &UITableControl::ChangeItemDisableValue)
        .Method("ChangeHidedValue", &UITableControl::ChangeHidedValue)
        .Method("UpdateItemStatus", [](UITableControl& c, int i) { c.UpdateItemStatus(i); })
        .Method("UpdateItemStatus", [](UITableControl& c, int i, UITableItemStatus s) { c.UpdateItemStatus(i, s); })
        .Method("Perform", &UITableControl::Perform);
}

}  // namespace vantor::ui
