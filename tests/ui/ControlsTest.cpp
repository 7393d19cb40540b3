// The UI layer's controls on injected touches: tabs over a toggle group, vetoed toggles, objects
// shown by a toggle, the trigger listener's callbacks, an overlay passing presses on, and the data
// element's reads.
#include "PointerFixture.h"

#include "support/TestTypes.h"

#include "engine/core/Error.h"
#include "engine/ui/Selectable.h"
#include "ui/controls/PointerControls.h"
#include "ui/controls/TabControls.h"
#include "ui/widgets/Empty4Raycast.h"

using namespace uitest;
using vantor::ui::PassPointerEvent;
using vantor::ui::TabManager;
using vantor::ui::ToggleEx;
using vantor::ui::ToggleObjects;
using vantor::ui::UIDataElement;
using vantor::ui::UIEventTriggerListener;

namespace {

// Tabs A, B (a ToggleEx) and C in a strip, with a child that has no toggle; the manager's node
// starts inactive so that it wakes with its tabs in place.
struct Strip {
    GameObject* node;
    TabManager* tabs;
    std::vector<Toggle*> toggles;
    std::vector<std::string> changes;
};

class TabsTest : public PointerTest {
protected:
    Strip Make(bool withDefault) {
        Strip s;
        s.node = Node("Tabs", canvas, {600, 100});
        s.node->SetActive(false);
        s.tabs = s.node->AddComponent<TabManager>();
        const char* names[] = {"A", "B", "Label", "C"};
        float x = -200;
        for (const char* n : names) {
            GameObject* tab = Box(n, {x, 0}, {100, 100}, s.node);
            x += 130;
            if (std::string(n) == "Label") continue;
            Toggle* t = std::string(n) == "B" ? tab->AddComponent<ToggleEx>() : tab->AddComponent<Toggle>();
            t->set_isOn(std::string(n) == "A");
            s.toggles.push_back(t);
        }
        if (withDefault) s.tabs->defaultSelect = Ref<Toggle>(s.toggles[2]);
        s.node->SetActive(true);
        return s;
    }
    static Vector2 At(int tab) { return {-200 + 130.0f * (tab >= 2 ? tab + 1 : tab), 0}; }
    static std::vector<bool> On(const Strip& s) {
        std::vector<bool> out;
        for (Toggle* t : s.toggles) out.push_back(t->isOn());
        return out;
    }
};

TEST_F(TabsTest, TheDefaultTabIsOnOneFrameAfterWakeAndRaisesTheChange) {
    // The default selection waits a frame: a callback set right after wake hears it.
    Strip s = Make(true);
    s.tabs->OnTabSelectChanged = [&](Toggle* t, std::string name) {
        EXPECT_EQ(t->gameObject()->name(), name);
        s.changes.push_back(name);
    };
    EXPECT_EQ(On(s), (std::vector<bool>{false, false, false}));  // reset at wake, without a change
    EXPECT_TRUE(s.changes.empty());
    ASSERT_EQ(s.tabs->toggles().size(), 3u);  // in child order, the label skipped
    EXPECT_EQ(s.tabs->toggles()[1].get(), s.toggles[1]);
    Frames(1);
    EXPECT_EQ(On(s), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(s.changes, (std::vector<std::string>{"C"}));
}

TEST_F(TabsTest, RefreshingAgainKeepsOneHandlerAndTapsSwitchTabs) {
    Strip s = Make(false);
    s.tabs->OnTabSelectChanged = [&](Toggle*, std::string name) { s.changes.push_back(name); };
    s.tabs->RefreshTabItems(false);
    s.tabs->RefreshTabItems(false);
    EXPECT_EQ(s.toggles[0]->onValueChanged.listenerCount(), 1);
    Tap(At(2));
    EXPECT_EQ(On(s), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(s.changes, (std::vector<std::string>{"C"}));
    // A tap on the tab that is on leaves it on (no switching off).
    Tap(At(2));
    EXPECT_EQ(On(s), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(s.changes.size(), 1u);
    // By name, unknown names doing nothing.
    s.tabs->SetSelectTabByName("Nope", false);
    s.tabs->SetSelectTabByName("A", false);
    EXPECT_EQ(On(s), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(s.changes, (std::vector<std::string>{"C", "A"}));
    // Delayed selections run a frame later, in order: the last one asked wins.
    s.tabs->SetSelectTabByName("C", true);
    s.tabs->SetSelectTab(s.toggles[1], true);
    EXPECT_EQ(On(s), (std::vector<bool>{true, false, false}));
    Frames(1);
    EXPECT_EQ(On(s), (std::vector<bool>{false, true, false}));
}

TEST_F(TabsTest, AVetoedToggleExTabStaysOffAndTheSelectedTabStaysOn) {
    Strip s = Make(false);
    s.tabs->SetSelectTabByName("A", false);
    std::vector<std::string> asked;
    s.tabs->OnPreCheckTabItem = [&](Toggle*, std::string name) {
        asked.push_back(name);
        return false;
    };
    s.tabs->RefreshTabItems(false);  // the pre-check is attached once however often
    Tap(At(1));
    EXPECT_EQ(On(s), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(asked, (std::vector<std::string>{"B"}));
    Tap(At(2));  // a plain toggle is not asked
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(On(s), (std::vector<bool>{false, false, true}));
    // The toggle's own check vetoes as well.
    s.tabs->OnPreCheckTabItem = nullptr;
    auto* ex = static_cast<ToggleEx*>(s.toggles[1]);
    ex->OnPreCheck = [](ToggleEx*) { return false; };
    Tap(At(1));
    EXPECT_FALSE(ex->isOn());
    ex->OnPreCheck = [](ToggleEx*) { return true; };
    Tap(At(1));
    EXPECT_TRUE(ex->isOn());
}

TEST_F(PointerTest, ToggleObjectsShowsItsSetsAtWakeAndOnEachChange) {
    GameObject* host = Box("Switch", {0, 0});
    host->SetActive(false);
    Toggle* t = host->AddComponent<Toggle>();
    GameObject* on = Node("On", canvas);
    GameObject* off = Node("Off", canvas);
    off->SetActive(false);
    ToggleObjects* objs = host->AddComponent<ToggleObjects>();
    objs->actives = {Ref<GameObject>(on), Ref<GameObject>()};  // a missing entry is skipped
    objs->deactives = {Ref<GameObject>(off)};
    host->SetActive(true);
    EXPECT_FALSE(on->activeSelf());
    EXPECT_TRUE(off->activeSelf());
    Tap({0, 0});
    EXPECT_TRUE(t->isOn());
    EXPECT_TRUE(on->activeSelf());
    EXPECT_FALSE(off->activeSelf());
    DestroyImmediate(objs);
    t->set_isOn(false);  // no handler left behind
    EXPECT_TRUE(on->activeSelf());
}

TEST_F(PointerTest, TheListenerHearsItsNodeAndUpOnlyOverANodeOfTheSameName) {
    GameObject* item = Box("Item", {0, 0});
    GameObject* twin = Box("Item", {300, 0});  // another node, the same name
    Box("Other", {-300, 0});
    UIEventTriggerListener* l = UIEventTriggerListener::Get(item);
    EXPECT_EQ(UIEventTriggerListener::Get(item), l);
    std::vector<std::string> heard;
    auto rec = [&](const char* what) {
        return [&heard, what, item](GameObject* go) {
            EXPECT_EQ(go, item);
            heard.push_back(what);
        };
    };
    l->Clicked = rec("clicked");
    l->Down = rec("down");
    l->Up = rec("up");
    l->Entered = rec("entered");
    l->Exited = rec("exited");
    l->Dragging = rec("dragging");
    int entryClicks = 0;
    l->AddListener(EventTriggerType::PointerClick, [&](std::shared_ptr<BaseEventData>) { ++entryClicks; });
    l->AddListener(EventTriggerType::PointerDown, [&](std::shared_ptr<BaseEventData>) { ADD_FAILURE(); });

    Tap({0, 0});
    EXPECT_EQ(heard, (std::vector<std::string>{"entered", "down", "up", "clicked", "exited"}));
    EXPECT_EQ(entryClicks, 1);

    heard.clear();
    system->pixelDragThreshold = 1000;
    Touch(TouchPhase::Began, {0, 0});
    Touch(TouchPhase::Ended, {-300, 0});
    EXPECT_EQ(heard, (std::vector<std::string>{"entered", "down", "exited"}));

    heard.clear();
    Touch(TouchPhase::Began, {0, 0});
    Touch(TouchPhase::Ended, {300, 0});
    EXPECT_EQ(heard, (std::vector<std::string>{"entered", "down", "up", "exited"}));
    (void)twin;
}

TEST_F(PointerTest, AnOverlayThatPassesPointerEventsLetsTheButtonBelowClickToo) {
    GameObject* g = Box("Button", {0, 0});
    Button* b = g->AddComponent<Button>();
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    GameObject* overlay = Node("Overlay", canvas, {1280, 720});
    overlay->AddComponent<vantor::ui::Empty4Raycast>();
    overlay->AddComponent<PassPointerEvent>();
    UIEventTriggerListener* heard = UIEventTriggerListener::Get(overlay);
    int overlayDowns = 0;
    heard->Down = [&](GameObject*) { ++overlayDowns; };
    Touch(TouchPhase::Began, {0, 0});
    EXPECT_TRUE(b->isPointerDown());  // the press reached the button beneath
    Touch(TouchPhase::Ended, {0, 0});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(overlayDowns, 1);
    EXPECT_FALSE(b->isPointerDown());
    // With nothing beneath, nothing else happens.
    Tap({500, 300});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(overlayDowns, 2);
}

TEST_F(PointerTest, DataElementReadsGiveTheirDefaultsAndNeedADataSet) {
    GameObject* g = Node("Cell", canvas);
    UIDataElement* d = g->AddComponent<UIDataElement>();
    EXPECT_THROW(d->GetInt("count"), vantor::InvalidOperationError);
    EXPECT_THROW(d->GetObjects("icons"), vantor::InvalidOperationError);
    d->dataSet = std::make_shared<vantor::variables::UFullDataSet>();
    d->dataSet->SetInt("count", 3);
    d->dataSet->SetString("title", "Hi");
    d->dataSet->SetObjects<Image>("icons", {g->AddComponent<Image>()});
    EXPECT_EQ(d->GetInt("count"), 3);
    EXPECT_EQ(d->GetInt("missing"), 0);
    EXPECT_EQ(d->GetFloat("missing"), 0);
    EXPECT_FALSE(d->GetBool("missing"));
    EXPECT_EQ(d->GetVector3("missing"), Vector3());
    EXPECT_TRUE(d->GetString("missing").IsNil());
    EXPECT_EQ(d->GetString("title").AsString(), "Hi");
    EXPECT_TRUE(d->GetObjects("missing").IsNil());
    EXPECT_EQ(d->GetObject("missing"), nullptr);
    ASSERT_FALSE(d->GetImages("icons").IsNil());
    EXPECT_EQ(d->GetImages("icons").AsList().size(), 1u);
}

}  // namespace
