// Pointer events through the event system: the raycast order and filters, press, release, click
// and drag on injected touches, handler faults, and scroll rects dragged and flung on the manual clock.
#include "PointerFixture.h"

#include "support/TestTypes.h"

#include "engine/runtime/Console.h"
#include "engine/render/Camera.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"

using namespace uitest;

VANTOR_DEFINE_TYPE(EventProbe, "PointerEventsTest.EventProbe")
void EventProbe::Bind(ClassBuilder<EventProbe>&) {}
VANTOR_DEFINE_TYPE(RaycastGate, "PointerEventsTest.RaycastGate")
void RaycastGate::Bind(ClassBuilder<RaycastGate>& b) { b.Field("pass", &RaycastGate::pass); }
VANTOR_TEST_TYPES(EventProbe, RaycastGate);

namespace {

std::vector<std::string> Names(const std::vector<RaycastResult>& hits) {
    std::vector<std::string> out;
    for (const RaycastResult& h : hits) out.push_back(h.gameObject ? h.gameObject->name() : "?");
    return out;
}

std::vector<std::string> HitsAt(EventSystem* es, Vector2 screen) {
    PointerEventData d;
    d.position = screen;
    std::vector<RaycastResult> hits;
    es->RaycastAll(d, hits);
    return Names(hits);
}

TEST_F(PointerTest, RaycastAllIsTopmostFirstAndAFalseFilterHidesItsSubtree) {
    GameObject* below = Box("Below", {0, 0});
    GameObject* panel = Box("Panel", {0, 0}, {300, 300});
    GameObject* child = Box("Child", {10, 0}, {100, 100}, panel);
    Box("Elsewhere", {400, 0});
    child->GetComponent<Image>()->raycastTarget = true;
    GameObject* quiet = Box("Quiet", {0, 0});
    quiet->GetComponent<Image>()->raycastTarget = false;
    // A second canvas sorted above the first takes the top.
    GameObject* top = Node("TopCanvas");
    top->AddComponent<Canvas>()->sortingOrder = 5;
    top->AddComponent<GraphicRaycaster>();
    Node("Badge", top, {40, 40})->AddComponent<Image>();
    Frames(1);

    EXPECT_EQ(HitsAt(system, Screen({0, 0})), (std::vector<std::string>{"Badge", "Child", "Panel", "Below"}));
    EXPECT_EQ(HitsAt(system, Screen({100, 100})), (std::vector<std::string>{"Panel"}));

    RaycastGate* gate = panel->AddComponent<RaycastGate>();
    gate->pass = false;
    EXPECT_EQ(HitsAt(system, Screen({0, 0})), (std::vector<std::string>{"Badge", "Below"}));
    gate->set_enabled(false);  // a disabled filter asks nothing
    EXPECT_EQ(HitsAt(system, Screen({0, 0})).size(), 4u);
    (void)below;
}

TEST_F(PointerTest, AWorldCanvasIsHitThroughItsCamera) {
    // An orthographic camera 10 units back sees 10 units of height over the 720 pixels.
    GameObject* camNode = GameObject::Create("Cam");
    camNode->transform()->set_position({0, 0, -10});
    Camera* cam = camNode->AddComponent<Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 5;
    GameObject* world = Node("World", nullptr, {4, 4});  // 4 x 4 units around the origin
    Canvas* c = world->AddComponent<Canvas>();
    c->renderMode = RenderMode::WorldSpace;
    c->worldCamera = Ref<Camera>(cam);
    world->AddComponent<GraphicRaycaster>();
    world->AddComponent<Image>();
    Frames(1);
    EXPECT_EQ(HitsAt(system, {640, 360}), (std::vector<std::string>{"World"}));
    EXPECT_EQ(HitsAt(system, {640 + 72 * 1.9f, 360}), (std::vector<std::string>{"World"}));  // 72 px a unit
    EXPECT_TRUE(HitsAt(system, {640 + 72 * 2.1f, 360}).empty());
    c->worldCamera = Ref<Camera>();  // no camera of its own and no main camera: nothing is hit
    EXPECT_TRUE(HitsAt(system, {640, 360}).empty());
}

TEST_F(PointerTest, AReleaseOverThePressedNodeClicksUnlessADragBegan) {
    GameObject* box = Box("Box", {0, 0}, {200, 200});
    EventProbe* probe = box->AddComponent<EventProbe>();

    Tap({0, 0});
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"enter", "down", "up", "click1", "exit"}));

    // A move under the threshold (10 px) is no drag: the click stands.
    probe->seen.clear();
    Touch(TouchPhase::Began, {0, 0});
    Touch(TouchPhase::Moved, {6, 6});
    Touch(TouchPhase::Ended, {6, 6});
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"enter", "down", "up", "click2", "exit"}));  // a quick second

    // Past it the drag begins; the release ends it with no click.
    probe->seen.clear();
    Touch(TouchPhase::Began, {0, 0});
    Touch(TouchPhase::Moved, {8, 8});
    Touch(TouchPhase::Moved, {30, 0});
    Touch(TouchPhase::Ended, {30, 0});
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"enter", "down", "begin", "drag", "up", "end", "exit"}));

    // Released elsewhere: up on the pressed node, no click.
    probe->seen.clear();
    system->pixelDragThreshold = 1000;
    Touch(TouchPhase::Began, {0, 0});
    Touch(TouchPhase::Ended, {500, 0});
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"enter", "down", "up", "exit"}));
}

TEST_F(PointerTest, QuickTapsCountClicksOnUnscaledTime) {
    EventProbe* probe = Box("Box", {0, 0})->AddComponent<EventProbe>();
    Time::set_timeScale(0);  // pointer times are unscaled
    Tap({0, 0});
    Tap({0, 0});
    Frames(12);  // 0.4 s later the count starts over
    Tap({0, 0});
    std::vector<std::string> clicks;
    for (auto& s : probe->seen)
        if (s.rfind("click", 0) == 0) clicks.push_back(s);
    EXPECT_EQ(clicks, (std::vector<std::string>{"click1", "click2", "click1"}));
    Time::set_timeScale(1);
}

TEST_F(PointerTest, AFailingHandlerIsLoggedAndTheOthersStillRunAndAHandlerMayDestroyItsNode) {
    GameObject* box = Box("Box", {0, 0});
    EventProbe* failing = box->AddComponent<EventProbe>();
    failing->throwOnDown = true;
    EventProbe* other = box->AddComponent<EventProbe>();
    other->destroyOnClick = true;
    Console::StartCapture();
    Tap({0, 0});
    auto log = Console::StopCapture();
    int faults = 0;
    for (auto& e : log) faults += e.message.find("probe fails") != std::string::npos;
    EXPECT_EQ(faults, 1);
    EXPECT_EQ(GameObject::Find("Canvas/Box"), nullptr);
    Frames(2);  // nothing is left pointing at it
}

TEST_F(PointerTest, AButtonClicksOnALeftTapOnlyWhileInteractable) {
    GameObject* g = Box("Button", {0, 0});
    Button* b = g->AddComponent<Button>();
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    Tap({0, 0});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(system->currentSelectedGameObject(), g);  // a press selects
    b->set_interactable(false);
    Tap({0, 0});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b->currentSelectionState(), SelectionState::Disabled);
    EXPECT_EQ(system->currentSelectedGameObject(), nullptr);

    // Mouse: the right button does not click; the left does.
    b->set_interactable(true);
    Input::InjectFrame(0, {InputEvent::MouseMove(Screen({0, 0})), InputEvent::MouseButton(1, true)});
    Frames(1);
    Input::InjectFrame(0, {InputEvent::MouseButton(1, false)});
    Frames(1);
    EXPECT_EQ(clicks, 1);
    Input::InjectFrame(0, {InputEvent::MouseButton(0, true)});
    Frames(1);
    EXPECT_EQ(b->currentSelectionState(), SelectionState::Pressed);
    Input::InjectFrame(0, {InputEvent::MouseButton(0, false)});
    Frames(1);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(b->currentSelectionState(), SelectionState::Highlighted);  // hovered and selected
}

TEST_F(PointerTest, AColourTintFadesOverTheFadeDurationOnUnscaledTime) {
    GameObject* g = Box("Button", {0, 0});
    Button* b = g->AddComponent<Button>();
    b->colors.pressedColor = Color(0, 0, 0, 1);
    b->colors.fadeDuration = 0.2f;
    CanvasRenderer* r = g->GetComponent<CanvasRenderer>();
    Touch(TouchPhase::Began, {0, 0});  // the press starts the fade this frame
    Frames(2);  // 0.1 s: halfway
    EXPECT_NEAR(r->GetColor().r, 0.5f, 0.02f);
    Frames(6);
    EXPECT_NEAR(r->GetColor().r, 0.0f, 1e-4f);
}

// A content of 400 x 400 in a 200 x 200 view, its top left at the view's top left.
struct ScrollFixture {
    GameObject* view;
    ScrollRect* scroll;
    RectTransform* content;
};

ScrollFixture MakeScroll(PointerTest& t, GameObject* canvas, MovementType type) {
    GameObject* view = Node("View", canvas, {200, 200});
    view->AddComponent<Image>();
    GameObject* content = Node("Content", view, {400, 400});
    RT(content)->set_pivot({0, 1});
    RT(content)->set_anchorMin({0, 1});
    RT(content)->set_anchorMax({0, 1});
    ScrollRect* s = view->AddComponent<ScrollRect>();
    s->content = Ref<RectTransform>(RT(content));
    s->movementType = type;
    return {view, s, RT(content)};
}

TEST_F(PointerTest, AScrollViewFollowsTheDragThenFlingsDeceleratesAndStops) {
    ScrollFixture f = MakeScroll(*this, canvas, MovementType::Unrestricted);
    f.scroll->vertical = false;
    std::vector<Vector2> changes;
    f.scroll->onValueChanged.AddListener([&](Vector2 v) { changes.push_back(v); });
    Frames(1);
    Touch(TouchPhase::Began, {50, 0});
    for (int i = 1; i <= 6; ++i) Touch(TouchPhase::Moved, {50 - 20.0f * i, 5.0f * i});
    // 20 px a frame after the 10 px threshold: the content trails the finger by the threshold's
    // first step only, and the vertical axis stays put.
    EXPECT_NEAR(f.content->anchoredPosition().x, -120 + 20, 0.01);
    EXPECT_EQ(f.content->anchoredPosition().y, 0);
    EXPECT_TRUE(f.scroll->dragging());
    Touch(TouchPhase::Ended, {-70, 30});
    float speed = f.scroll->velocity.x;
    EXPECT_LT(speed, -300);  // it leaves at the finger's speed (600 px/s), smoothed
    float x = f.content->anchoredPosition().x;
    Frames(1);
    EXPECT_LT(f.content->anchoredPosition().x, x);  // coasting
    Frames(150);
    EXPECT_EQ(f.scroll->velocity.x, 0);
    float rest = f.content->anchoredPosition().x;
    Frames(3);
    EXPECT_EQ(f.content->anchoredPosition().x, rest);
    EXPECT_FALSE(changes.empty());
}

TEST_F(PointerTest, AnElasticViewStretchesUnderTheFingerAndSpringsBackAClampedOneStops) {
    for (MovementType type : {MovementType::Elastic, MovementType::Clamped}) {
        SCOPED_TRACE(int(type));
        ScrollFixture f = MakeScroll(*this, canvas, type);
        f.scroll->inertia = false;
        Frames(1);
        EXPECT_NEAR(f.scroll->normalizedPosition().y, 1, 1e-4);  // the top shows
        // Drag 100 px down: past the top edge.
        Touch(TouchPhase::Began, {0, 0});
        for (int i = 1; i <= 5; ++i) Touch(TouchPhase::Moved, {0, -20.0f * i});
        float y = f.content->anchoredPosition().y;
        if (type == MovementType::Elastic) {
            EXPECT_LT(y, 0);
            EXPECT_GT(y, -90);  // rubber-banded
        } else {
            EXPECT_EQ(y, 0);
        }
        Touch(TouchPhase::Ended, {0, -100});
        Frames(60);
        EXPECT_NEAR(f.content->anchoredPosition().y, 0, 0.5);
        EXPECT_EQ(f.scroll->velocity, Vector2());
        DestroyImmediate(f.view);
    }
}

TEST_F(PointerTest, TheWheelScrollsTheViewUnderTheMouseAndAClampedViewStopsAtItsEdge) {
    ScrollFixture f = MakeScroll(*this, canvas, MovementType::Clamped);
    f.scroll->scrollSensitivity = 10;
    Frames(1);
    Input::InjectFrame(0, {InputEvent::MouseMove(Screen({0, 0})), InputEvent::MouseScroll({0, -3})});
    Frames(1);
    EXPECT_NEAR(f.content->anchoredPosition().y, 30, 1e-3);  // the wheel down shows what is below
    Input::InjectFrame(0, {InputEvent::MouseScroll({0, -100})});
    Frames(1);
    EXPECT_NEAR(f.content->anchoredPosition().y, 200, 1e-3);  // no further than the bottom edge
    Input::InjectFrame(0, {InputEvent::MouseScroll({0, 100})});
    Frames(1);
    EXPECT_NEAR(f.content->anchoredPosition().y, 0, 1e-3);
}

TEST_F(PointerTest, AFocusedFieldTypesDeletesKeepsItsLimitAndSurvivesAFailingCheck) {
    GameObject* g = Box("Field", {0, 0}, {200, 40});
    auto* field = g->AddComponent<InputField>();
    field->characterLimit = 5;
    std::vector<std::string> changes, ends;
    field->onValueChanged.AddListener([&](std::string t) { changes.push_back(t); });
    field->onEndEdit.AddListener([&](std::string t) { ends.push_back(t); });
    field->onValidateInput = [](std::string, int, char16_t c) -> char16_t {
        if (c == u'!') throw vantor::InvalidOperationError("no shouting");
        return c == u' ' ? 0 : c;  // spaces refused
    };
    Input::InjectFrame(0, {InputEvent::Typed("ab")});
    Frames(1);
    EXPECT_EQ(field->text(), "");  // not focused: typing goes nowhere
    Tap({0, 0});
    ASSERT_TRUE(field->isFocused());
    Console::StartCapture();
    Input::InjectFrame(0, {InputEvent::Typed("a b!cdefg")});
    Frames(1);
    auto log = Console::StopCapture();
    EXPECT_EQ(field->text(), "abcde");
    EXPECT_EQ(log.size(), 1u);
    Input::InjectFrame(0, {InputEvent::KeyEvent(KeyCode::Backspace, true)});
    Frames(1);
    EXPECT_EQ(field->text(), "abcd");
    Input::InjectFrame(0, {InputEvent::KeyEvent(KeyCode::Return, true)});
    Frames(1);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(changes, (std::vector<std::string>{"abcde", "abcd"}));
    EXPECT_EQ(ends, (std::vector<std::string>{"abcd"}));
}

TEST_F(PointerTest, NormalizedPositionPlacesTheContent) {
    ScrollFixture f = MakeScroll(*this, canvas, MovementType::Elastic);
    Frames(1);
    f.scroll->set_normalizedPosition({1, 0});  // right and bottom edges
    EXPECT_NEAR(f.content->anchoredPosition().x, -200, 0.01);
    EXPECT_NEAR(f.content->anchoredPosition().y, 200, 0.01);
    EXPECT_NEAR(f.scroll->normalizedPosition().x, 1, 1e-4);
    f.scroll->StopMovement();
    Frames(5);
    EXPECT_NEAR(f.content->anchoredPosition().y, 200, 0.01);  // in bounds: stays
}

}  // namespace
