// Tutorial guide anchors: the registry of named elements and its events, dynamic names, pressing
// for the player, and the hollowed mask letting presses through its hole only.
#include "PointerFixture.h"

#include "support/TestTypes.h"

#include "engine/ui/Selectable.h"
#include "engine/ui/Toggle.h"
#include "ui/widgets/UIGuide.h"
#include "ui/widgets/UIListView.h"

using namespace uitest;
using vantor::ui::DynamicUIGuideElement;
using vantor::ui::GuideElementMgrProxy;
using vantor::ui::UIGuideElement;
using vantor::ui::UIHollowedMask;

namespace {

// Fixture for the guide tests: it hooks the registry's enable and disable events and keeps the
// names they deliver in order, so that a test can check both which elements are registered and how
// often each event was raised.
class GuideTest : public PointerTest {
protected:
    void SetUp() override {
        PointerTest::SetUp();
        GuideElementMgrProxy::Init();
        // Both handlers capture this fixture and write into its vectors, so they are valid only
        // while the test object lives.
        GuideElementMgrProxy::ElementEnbaleEvent() = [this](UIGuideElement* e) { enabled.push_back(e->elementName); };
        GuideElementMgrProxy::ElementDisableEvent() = [this](std::string n) { disabled.push_back(n); };
    }
    // The runtime outlives the test: its scene's teardown must not call back into it.
    void TearDown() override {
        GuideElementMgrProxy::ElementEnbaleEvent() = nullptr;
        GuideElementMgrProxy::ElementDisableEvent() = nullptr;
        PointerTest::TearDown();
    }
    // A marked element; it wakes (and registers) when activated.
    UIGuideElement* Mark(const char* node, std::string name) {
        GameObject* g = Node(node, canvas);
        g->SetActive(false);
        auto* e = g->AddComponent<UIGuideElement>();
        // The name is set while the node is still inactive, because the element registers under
        // the name it holds at activation.
        e->elementName = std::move(name);
        g->SetActive(true);
        return e;
    }
    std::vector<std::string> enabled, disabled;
};

// Follows the name to its hash, the hash to the registry entry, and the entry to its removal on
// disable.
TEST_F(GuideTest, EnabledNamedElementsAreFoundByNameUntilDisabled) {
    // The hash starts at zero and, for each UTF-16 unit, multiplies by 31 and adds the unit: "a"
    // gives 97, "ab" gives 97 * 31 + 98 = 3105.
    EXPECT_EQ(UIGuideElement::NameHash("a"), 97);
    EXPECT_EQ(UIGuideElement::NameHash("ab"), 97 * 31 + 98);
    // Long names wrap at 32 bits like the hash of a UTF-16 string: "\u00e9t\u00e9" is three units.
    EXPECT_EQ(UIGuideElement::NameHash("\xC3\xA9t\xC3\xA9"), (233 * 31 + 116) * 31 + 233);

    UIGuideElement* unnamed = Mark("Plain", "");
    // An element that is not effective takes no entry and raises neither event, on enabling or on
    // disabling.
    EXPECT_FALSE(unnamed->effective());
    EXPECT_EQ(GuideElementMgrProxy::elementCount(), 0u);
    unnamed->gameObject()->SetActive(false);
    EXPECT_TRUE(enabled.empty());
    EXPECT_TRUE(disabled.empty());

    UIGuideElement* start = Mark("Start", "StartButton");
    EXPECT_TRUE(start->effective());
    // The ID is the hash of the name, so the lookups by name and by ID below reach the same entry.
    EXPECT_EQ(start->elementID(), UIGuideElement::NameHash("StartButton"));
    EXPECT_TRUE(GuideElementMgrProxy::ElementReady("StartButton"));
    EXPECT_EQ(GuideElementMgrProxy::GetElmenetByName("StartButton"), start);
    EXPECT_EQ(GuideElementMgrProxy::GetElmenet(start->elementID()), start);
    EXPECT_EQ(GuideElementMgrProxy::GetElmenetByName("Other"), nullptr);
    EXPECT_FALSE(GuideElementMgrProxy::PanelReady("Main"));

    start->gameObject()->SetActive(false);
    EXPECT_FALSE(GuideElementMgrProxy::ElementReady("StartButton"));
    // Exactly one event each way; the failed lookups in between raised nothing.
    EXPECT_EQ(enabled, (std::vector<std::string>{"StartButton"}));
    EXPECT_EQ(disabled, (std::vector<std::string>{"StartButton"}));
}

TEST_F(GuideTest, AnOlderElementOfTheSameNameCannotUnregisterTheLiveOne) {
    UIGuideElement* first = Mark("First", "Shop");
    UIGuideElement* second = Mark("Second", "Shop");
    EXPECT_EQ(GuideElementMgrProxy::GetElmenetByName("Shop"), second);  // the last enabled wins
    // The entry for "Shop" holds the second element by now, so disabling the first must leave it
    // alone: removal depends on which element is registered, not on the name alone.
    first->gameObject()->SetActive(false);
    EXPECT_EQ(GuideElementMgrProxy::GetElmenetByName("Shop"), second);
    second->gameObject()->SetActive(false);
    EXPECT_FALSE(GuideElementMgrProxy::ElementReady("Shop"));
}

// Dynamic names run from 0 to 100 and then start over, so 101 names are shared by all dynamic
// elements. The test needs the counter at 0 when it begins.
TEST_F(GuideTest, DynamicNamesCycleAndDisablingDestroysTheElement) {
    GameObject* host = Node("Host", canvas);
    auto* rect = RT(host);
    UIGuideElement* made = GuideElementMgrProxy::CreateDynamicElement(rect);
    EXPECT_EQ(made->elementName, "Dynamic UIGuideElement_0");
    EXPECT_EQ(GuideElementMgrProxy::CreateDynamicElement(rect), made);  // one per node
    EXPECT_EQ(GuideElementMgrProxy::GetElmenetByName("Dynamic UIGuideElement_0"), made);

    // Elements 2..101 take 1..100; the 102nd comes round to 0 and replaces the first's entry.
    std::vector<GameObject*> others;
    // others[0] gets number 1 and others[99] gets number 100, so others[100], the last one made,
    // gets 0 again.
    for (int i = 1; i <= 101; ++i) {
        GameObject* g = Node("Other", canvas);
        others.push_back(g);
        GuideElementMgrProxy::CreateDynamicElement(RT(g));
    }
    UIGuideElement* last = others.back()->GetComponent<DynamicUIGuideElement>();
    EXPECT_EQ(others[99]->GetComponent<DynamicUIGuideElement>()->elementName, "Dynamic UIGuideElement_100");
    EXPECT_EQ(last->elementName, "Dynamic UIGuideElement_0");
    EXPECT_EQ(GuideElementMgrProxy::GetElmenetByName("Dynamic UIGuideElement_0"), last);

    // Emptied so that the check below sees only what disabling the host raises.
    disabled.clear();
    host->SetActive(false);  // the first one goes; the recycled name stays registered
    // The element is looked for after a frame has run, which gives its destruction time to take
    // effect.
    Frames(1);
    EXPECT_EQ(host->GetComponent<DynamicUIGuideElement>(), nullptr);
    // The event is still raised once, although the entry for the recycled name belongs to the
    // later element and stays.
    EXPECT_EQ(disabled, (std::vector<std::string>{""}));
    EXPECT_EQ(GuideElementMgrProxy::GetElmenetByName("Dynamic UIGuideElement_0"), last);

    GuideElementMgrProxy::DeleteDynamicElement(RT(others.back()));
    GuideElementMgrProxy::DeleteDynamicElement(RT(host));  // none left there: nothing happens
    Frames(1);
    EXPECT_EQ(others.back()->GetComponent<DynamicUIGuideElement>(), nullptr);
    EXPECT_FALSE(GuideElementMgrProxy::ElementReady("Dynamic UIGuideElement_0"));
    // Destroying a node with one destroys cleanly too.
    DestroyImmediate(others[0]);
    // others[0] held number 1; its entry is gone at once, with no frame in between.
    EXPECT_FALSE(GuideElementMgrProxy::ElementReady("Dynamic UIGuideElement_1"));
}

TEST_F(GuideTest, PressingForThePlayer) {
    UIGuideElement* withButton = Mark("Go", "Go");
    GameObject* child = Node("Inner", withButton->gameObject());
    child->AddComponent<Image>();
    auto* button = child->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    // The button sits on a child node, so the search for it goes below the element's own node. The
    // return value tells whether there was something to press.
    EXPECT_TRUE(withButton->DoClick());
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(withButton->DoToogle());

    UIGuideElement* withToggle = Mark("Tick", "Tick");
    auto* toggle = withToggle->gameObject()->AddComponent<Toggle>();
    // Switched off before the listener is added, so that the list holds only what DoToogle raises.
    toggle->set_isOn(false);
    std::vector<bool> values;
    toggle->onValueChanged.AddListener([&](bool v) { values.push_back(v); });
    EXPECT_TRUE(withToggle->DoToogle());
    // Listeners are told true, the opposite of the current state, while the toggle itself stays
    // off.
    EXPECT_EQ(values, (std::vector<bool>{true}));
    EXPECT_FALSE(toggle->isOn());  // only the event
    EXPECT_FALSE(withToggle->DoClick());

    // A guide element clicked by the player raises its own event.
    std::vector<UIGuideElement*> clicked;
    // Both elements report into one list, so the final check also proves that the tap did not
    // reach this one.
    withButton->ClickEvent = [&](UIGuideElement* e) { clicked.push_back(e); };
    GameObject* pad = Node("Pad", canvas, {50, 50});
    RT(pad)->set_anchoredPosition({300, 0});
    // The image gives the pad a graphic that a touch can hit.
    pad->AddComponent<Image>();
    pad->SetActive(false);
    auto* padElement = pad->AddComponent<UIGuideElement>();
    padElement->elementName = "Pad";
    padElement->ClickEvent = [&](UIGuideElement* e) { clicked.push_back(e); };
    pad->SetActive(true);
    Frames(1);
    Tap({300, 0});
    EXPECT_EQ(clicked, (std::vector<UIGuideElement*>{padElement}));
}

// Two buttons, 400 units apart, lie under a mask as large as the canvas; the click counters show
// which presses got past the mask.
class HollowedMaskTest : public PointerTest {
protected:
    void SetUp() override {
        PointerTest::SetUp();
        for (int i = 0; i < 2; ++i) {
            GameObject* b = Box(i == 0 ? "Inside" : "Outside", {i == 0 ? -200.0f : 200.0f, 0});
            auto* button = b->AddComponent<Button>();
            button->onClick.AddListener([this, i] { ++clicks[i]; });
        }
        // Created after the buttons, the mask is a later sibling and so lies above them and is hit
        // first.
        GameObject* m = Node("Mask", canvas, {1280, 720});
        mask = m->AddComponent<UIHollowedMask>();
        Frames(1);
    }
    UIHollowedMask* mask = nullptr;
    int clicks[2] = {0, 0};
};

TEST_F(HollowedMaskTest, PressesPassOnlyThroughTheHole) {
    // No hole: everything is swallowed, though nothing is drawn.
    Tap({-200, 0});
    Tap({200, 0});
    EXPECT_EQ(clicks[0] + clicks[1], 0);
    const TraceUiDraw* d = DrawOf(mask);
    EXPECT_TRUE(d == nullptr || Screens(d).empty());

    // A centre and a size: the hole spans x from -250 to -150 and y from -50 to 50. The tap at
    // (-160, 40) is still inside, the one at (200, 0) is not.
    mask->FillHollowedByLocalData({-200, 0}, {100, 100});
    Frames(1);
    Tap({-200, 0});
    Tap({-160, 40});
    Tap({200, 0});
    EXPECT_EQ(clicks[0], 2);
    EXPECT_EQ(clicks[1], 0);
    // The hole's far edges are outside it.
    EXPECT_FALSE(mask->IsRaycastLocationValid(Screen({-250, -50}), nullptr));
    // True means that the mask takes the press. The lower left corner belongs to the hole, while x
    // = -150 and y = 50 are already outside, so the ranges are half open.
    EXPECT_TRUE(mask->IsRaycastLocationValid(Screen({-150, 0}), nullptr));
    EXPECT_TRUE(mask->IsRaycastLocationValid(Screen({-200, 50}), nullptr));

    // Clearing also closes a hole that was given by local data, so the next tap is swallowed and
    // the count stays at 2.
    mask->ClearTarget();
    Frames(1);
    Tap({-200, 0});
    EXPECT_EQ(clicks[0], 2);
}

TEST_F(HollowedMaskTest, TheHoleFollowsATargetRectWithItsOffsets) {
    GameObject* target = Node("Target", canvas, {100, 50});
    RT(target)->set_anchoredPosition({150, -60});
    // The first offset widens the hole, 100 x 50 plus (20, 20) giving 120 x 70; the second shifts
    // its centre, here by nothing.
    mask->FillHollowedByRectTransform(RT(target), {20, 20}, {0, 0});
    EXPECT_TRUE(Near(mask->Size(), {120, 70}));
    EXPECT_TRUE(Near(mask->Position(), {150, -60}));
    EXPECT_EQ(mask->target(), RT(target));

    // Moved: the hole follows on RefreshData, and every frame with needUpdate.
    RT(target)->set_anchoredPosition({0, 100});
    EXPECT_TRUE(Near(mask->Position(), {150, -60}));
    mask->RefreshData();
    EXPECT_TRUE(Near(mask->Position(), {0, 100}));
    mask->needUpdate = true;
    RT(target)->set_anchoredPosition({-40, 0});
    Frames(1);
    EXPECT_TRUE(Near(mask->Position(), {-40, 0}));
    EXPECT_TRUE(Near(mask->Size(), {120, 70}));

    // Corners given once forget the target.
    mask->FillHollowedByWorldCorners({{640, 360, 0}, {660, 400, 0}}, {0, 0}, {5, 5});
    EXPECT_EQ(mask->target(), nullptr);
    // The canvas centre is at (640, 360) on the screen, so the corners become (0, 0) and (20, 40)
    // locally. Their middle (10, 20) plus the shift (5, 5) gives (15, 25).
    EXPECT_TRUE(Near(mask->Position(), {15, 25}));
    EXPECT_TRUE(Near(mask->Size(), {20, 40}));
}

TEST_F(HollowedMaskTest, DrawnItFramesTheHoleWithEightVertices) {
    mask->set_disableGraphic(false);
    mask->FillHollowedByLocalData({100, 50}, {200, 100});
    Frames(1);
    const std::vector<Vector2> v = Screens(DrawOf(mask));
    // Asserted, not just expected, because the loop below indexes all eight.
    ASSERT_EQ(v.size(), 8u);
    // Four outer corners, then four of the hole, each set running top left, bottom left, bottom
    // right, top right. The local centre (100, 50) is (740, 410) on the screen, so a 200 x 100
    // hole spans x 640 to 840 and y 360 to 460.
    const Vector2 want[8] = {{0, 720}, {0, 0}, {1280, 0}, {1280, 720}, {640, 460}, {640, 360}, {840, 360}, {840, 460}};
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(Near(v[size_t(i)], want[i])) << i;
}

}  // namespace
