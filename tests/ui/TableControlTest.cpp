// The tab strip: copies of its template laid out past hidden items, captions, states by mask in
// every transition mode, and the clicks that change the selection.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/core/Error.h"
#include "engine/ui/Text.h"
#include "ui/controls/UITableControl.h"

using namespace uitest;
using vantor::engine::SelectableTransition;
using vantor::ui::UITableControl;
using vantor::ui::UITableItem;
using vantor::ui::UITableItemStatus;

namespace {

struct Strip {
    UITableControl* control;
    std::vector<std::pair<int, std::string>> clicks;
};

// A strip of `count` items 40 x 20 with a caption, built when the control wakes.
Strip MakeStrip(int count, const std::string& names = "",
                SelectableTransition transition = SelectableTransition::SpriteSwap) {
    GameObject* canvas = ScreenCanvas();
    GameObject* tmpl = Node("Tab", canvas, {40, 20});
    auto* item = tmpl->AddComponent<UITableItem>();
    GameObject* caption = Node("Caption", tmpl);
    item->contentText = Ref<Text>(caption->AddComponent<Text>());
    item->normalColor = Color(1, 1, 1, 1);
    item->selectColor = Color(0, 1, 0, 1);
    item->disabledColor = Color(0.5f, 0.5f, 0.5f, 1);
    item->disabledTextColor = Color(1, 0, 0, 1);
    // The template goes inactive before the strip copies it, yet the copies in use come out
    // active, so the strip itself switches the shown ones on.
    tmpl->SetActive(false);
    GameObject* node = Node("Strip", canvas, {400, 20});
    // The node stays inactive until the control is filled in. Adding the component to an active
    // node would wake it at once, and it would build with no template and no count.
    node->SetActive(false);
    auto* c = node->AddComponent<UITableControl>();
    c->itemTemplate = Ref<UITableItem>(item);
    c->tableCount = count;
    c->itemNames = names;
    // Items 40 wide with 5 between them step by 45, the figure behind the positions checked below.
    c->spacing = Vector2(5, 0);
    c->transition = transition;
    node->SetActive(true);
    return {c, {}};
}

Vector2 At(UITableItem* item) { return static_cast<RectTransform*>(item->transform())->anchoredPosition(); }

// Ten items against the default masks: 0 to 7 are shown, 8 and 9 are built but inactive. Hidden
// items still count in cacheItems and can be fetched by index.
TEST(UITableControl, DefaultMasksHideItemsFromEightOnAndKeepThemOutOfTheRow) {
    Strip s = MakeStrip(10, "A,B");
    UITableControl* c = s.control;
    ASSERT_EQ(c->cacheItems.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        UITableItem* item = c->GetItem(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(item->gameObject()->name(), "Element_" + std::to_string(i));
        EXPECT_EQ(item->Index(), i);
        EXPECT_EQ(item->gameObject()->activeSelf(), i < 8);
        // Item 0 is selected from the start, without a click.
        EXPECT_EQ(item->ItemState(), i == 0  ? UITableItemStatus::Selected
                                     : i < 8 ? UITableItemStatus::Normal
                                             : UITableItemStatus::Hided);
        // Only shown items have a checked place: item 7, for example, sits at 7 * 45 = 315.
        if (i < 8) {
            EXPECT_TRUE(Near(At(item), Vector2(45.0f * float(i), 0)));
        }
    }
    // Fewer names than items: the rest are captioned empty.
    EXPECT_EQ(c->GetItem(0)->contentText->text(), "A");
    EXPECT_EQ(c->GetItem(1)->contentText->text(), "B");
    EXPECT_EQ(c->GetItem(2)->contentText->text(), "");
    // An index outside the strip gives null at either end and does not throw.
    EXPECT_EQ(c->GetItem(10), nullptr);
    EXPECT_EQ(c->GetItem(-1), nullptr);

    // Showing item 9 and hiding item 1 lays nothing out again until the strip is rebuilt.
    c->ChangeHidedValue(9, false);
    c->ChangeHidedValue(1, true);
    EXPECT_TRUE(c->GetItem(9)->gameObject()->activeSelf());
    // Item 2 is still at 2 * 45 = 90, leaving a gap where item 1 was.
    EXPECT_TRUE(Near(At(c->GetItem(2)), Vector2(90, 0)));
    c->Perform();
    // Perform closes the gap. The shown items are now 0, 2, 3, 4, 5, 6, 7 and 9, so item 2 takes
    // place 1 (45) and item 9 takes place 7 (315).
    EXPECT_TRUE(Near(At(c->GetItem(2)), Vector2(45, 0)));
    EXPECT_TRUE(Near(At(c->GetItem(9)), Vector2(45.0f * 7, 0)));
    // The rebuild keeps the masks as they were changed: item 8, never shown, is still hidden.
    EXPECT_FALSE(c->GetItem(8)->gameObject()->activeSelf());
}

// States must be the same in all four modes; only the colours differ. None and Animation leave
// item and caption white even when the state is disabled or selected.
TEST(UITableControl, DisablingAndHidingShowInEveryTransitionMode) {
    struct Case {
        SelectableTransition mode;
        bool tinted;  // the state's own colours, or always the normal ones
    } cases[] = {{SelectableTransition::None, false},
                 {SelectableTransition::ColorTint, true},
                 {SelectableTransition::SpriteSwap, true},
                 {SelectableTransition::Animation, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.mode));
        Strip s = MakeStrip(3, "", k.mode);
        UITableControl* c = s.control;
        UITableItem* two = c->GetItem(2);
        // Changing the disable mask is followed by UpdateItemStatus before state and colours are
        // read. Hiding, further down, is checked without that second call.
        c->ChangeItemDisableValue(2, true);
        c->UpdateItemStatus(2);
        EXPECT_EQ(two->ItemState(), UITableItemStatus::Diabeld);
        EXPECT_EQ(two->color(), k.tinted ? Color(0.5f, 0.5f, 0.5f, 1) : Color(1, 1, 1, 1));
        EXPECT_EQ(two->contentText->color(), k.tinted ? Color(1, 0, 0, 1) : Color(1, 1, 1, 1));
        c->ChangeItemDisableValue(2, false);
        c->UpdateItemStatus(2);
        EXPECT_EQ(two->ItemState(), UITableItemStatus::Normal);
        EXPECT_EQ(two->color(), Color(1, 1, 1, 1));
        // The selection comes back selected.
        c->ChangeItemDisableValue(0, true);
        c->ChangeItemDisableValue(0, false);
        c->UpdateItemStatus(0);
        EXPECT_EQ(c->GetItem(0)->ItemState(), UITableItemStatus::Selected);
        EXPECT_EQ(c->GetItem(0)->color(), k.tinted ? Color(0, 1, 0, 1) : Color(1, 1, 1, 1));
        c->ChangeHidedValue(1, true);
        EXPECT_FALSE(c->GetItem(1)->gameObject()->activeSelf());
        c->ChangeHidedValue(1, false);
        EXPECT_TRUE(c->GetItem(1)->gameObject()->activeSelf());
        // An item shown again is back to Normal with no UpdateItemStatus call.
        EXPECT_EQ(c->GetItem(1)->ItemState(), UITableItemStatus::Normal);
    }
}

TEST(UITableControl, OnlyANormalItemsClickChangesTheSelection) {
    Strip s = MakeStrip(4);
    UITableControl* c = s.control;
    std::vector<std::pair<int, int>> raised;
    // Records the item's own index beside the index passed with the event, so that a mismatch
    // between the two would show.
    c->ItemClickedEvent = [&](UITableItem* item, int index) { raised.push_back({item->Index(), index}); };
    PointerEventData e;
    // No UpdateItemStatus follows: the mask alone is enough for the clicks on item 3 to be
    // refused.
    c->ChangeItemDisableValue(3, true);
    c->GetItem(0)->OnPointerClick(e);  // selected
    c->GetItem(3)->OnPointerClick(e);  // disabled
    // Calling the control's handler directly is refused too, so the check does not depend on the
    // click passing through the item.
    c->OnItemClicked(c->GetItem(3));
    EXPECT_TRUE(raised.empty());
    c->GetItem(2)->OnPointerClick(e);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0], std::make_pair(2, 2));
    EXPECT_EQ(c->GetItem(0)->ItemState(), UITableItemStatus::Normal);
    EXPECT_EQ(c->GetItem(2)->ItemState(), UITableItemStatus::Selected);

    // The selection by index: a click, except past the end; a negative index is refused whole.
    c->set_SelectIndex(1);
    EXPECT_EQ(c->SelectIndex(), 1);
    EXPECT_EQ(raised.size(), 2u);
    // Items run from 0 to 3, so 4 is past the end and changes nothing. Selecting 1 again raises
    // nothing either, which keeps the event count at 2.
    c->set_SelectIndex(4);
    c->set_SelectIndex(1);
    // The throw leaves the selection at 1 and raises no event.
    EXPECT_THROW(c->set_SelectIndex(-1), vantor::ArgumentError);
    EXPECT_EQ(c->SelectIndex(), 1);
    EXPECT_EQ(raised.size(), 2u);
    EXPECT_EQ(c->GetItem(1)->ItemState(), UITableItemStatus::Selected);
}

// Either condition alone stops the build: first a template with a count of 0, then a count of 2
// with a null template.
TEST(UITableControl, NoTemplateOrNoCountBuildsNothing) {
    Strip s = MakeStrip(0);
    EXPECT_TRUE(s.control->cacheItems.empty());
    s.control->itemTemplate = Ref<UITableItem>();
    s.control->tableCount = 2;
    s.control->Perform();
    EXPECT_TRUE(s.control->cacheItems.empty());
}

}  // namespace
