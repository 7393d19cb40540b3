// Extended buttons driven by injected mouse input: long press and its click gate, the plug-ins on
// the target graphic's node, the data set, submit, and the companion long-press component.
#include "PointerFixture.h"
#include "support/TestTypes.h"

#include <string>
#include <vector>

#include "engine/runtime/Console.h"
#include "engine/scene/Instantiate.h"
#include "engine/ui/Text.h"
#include "ui/controls/ButtonEx.h"

using namespace uitest;
using vantor::ui::ButtonExtraCom;
using vantor::ui::UIButtonEx;

namespace {

std::vector<std::string>* gCalls = nullptr;  // the running test's record of plug-in calls

void Record(const std::string& s) {
    if (gCalls) gCalls->push_back(s);
}

std::string F(float v) {
    char b[16];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

class AnimProbe : public vantor::ui::UIButtonAnimPluginBase {
    VANTOR_OBJECT(AnimProbe, vantor::ui::UIButtonAnimPluginBase)
public:
    void OnPointerDown(float e, float d, int t) override { Record("anim down " + F(e) + " " + F(d) + " " + F(t)); }
    void OnPointerUp(float e, float d, int t) override { Record("anim up " + F(e) + " " + F(d) + " " + F(t)); }
};
class AudioProbe : public vantor::ui::UIButtonAudioPluginBase {
    VANTOR_OBJECT(AudioProbe, vantor::ui::UIButtonAudioPluginBase)
public:
    void DoPointerClick(AudioClip*) override { Record("audio click"); }
    void OnPointerDown(AudioClip*) override { Record("audio down"); }
    void OnPointerUp(AudioClip*) override { Record("audio up"); }
};
class TextProbe : public vantor::ui::UIButtonTextPluginBase {
    VANTOR_OBJECT(TextProbe, vantor::ui::UIButtonTextPluginBase)
public:
    void OnStateChanged(int state, Text*, const ColorBlock&) override { Record("state " + std::to_string(state)); }
};

}  // namespace

VANTOR_DEFINE_TYPE(AnimProbe, "ButtonExTest.AnimProbe")
void AnimProbe::Bind(ClassBuilder<AnimProbe>&) {}
VANTOR_DEFINE_TYPE(AudioProbe, "ButtonExTest.AudioProbe")
void AudioProbe::Bind(ClassBuilder<AudioProbe>&) {}
VANTOR_DEFINE_TYPE(TextProbe, "ButtonExTest.TextProbe")
void TextProbe::Bind(ClassBuilder<TextProbe>&) {}
VANTOR_TEST_TYPES(AnimProbe, AudioProbe, TextProbe);

namespace {

class ButtonExTest : public PointerTest {
protected:
    void SetUp() override {
        PointerTest::SetUp();
        gCalls = &calls;
    }
    void TearDown() override { gCalls = nullptr; }

    // A button whose events land in `calls`.
    UIButtonEx* MakeButton(GameObject* g) {
        auto* b = g->AddComponent<UIButtonEx>();
        b->onClick.AddListener([this] { calls.push_back("click"); });
        b->onEnterLongPress.AddListener([this] { calls.push_back("enter"); });
        b->onExitLongPress.AddListener([this] { calls.push_back("exit"); });
        return b;
    }
    void Mouse(int button, bool down, float holdAfter = 1.0f / 30) {
        Input::InjectFrame(0, {InputEvent::MouseMove(Screen({0, 0})), InputEvent::MouseButton(button, down)});
        Frames(1);
        if (holdAfter > 1.0f / 30) Frames(int(std::lround((holdAfter - 1.0f / 30) * 30)));
    }
    void Hold(float seconds, int button = 0) {
        Mouse(button, true, seconds);
        Mouse(button, false);
    }
    std::string Seen() {
        std::string s;
        for (const std::string& c : calls) s += (s.empty() ? "" : ", ") + c;
        calls.clear();
        return s;
    }
    std::vector<std::string> calls;
};

TEST_F(ButtonExTest, PressesClickOrLongPressByHowLongTheyLast) {
    struct Case {
        bool longPress;
        float hold;
        const char* heldSeen;  // events while still held
        const char* seen;  // all events once released
    } cases[] = {
        {true, 0.5f, "", "click"},
        {true, 1.2f, "enter", "enter, exit"},
        {false, 2.0f, "", "click"},
    };
    GameObject* g = Box("Button", {0, 0});
    UIButtonEx* b = MakeButton(g);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "longPress " << c.longPress << " hold " << c.hold);
        b->longPress = c.longPress;
        Mouse(0, true, c.hold);
        std::vector<std::string> held = calls;
        std::string h;
        for (const std::string& x : held) h += (h.empty() ? "" : ", ") + x;
        EXPECT_EQ(h, c.heldSeen);
        Mouse(0, false);
        EXPECT_EQ(Seen(), c.seen);
        EXPECT_FALSE(b->isLongPressed);
        EXPECT_EQ(b->lastDownTime, 0);
    }
    // A long press swallows only its own click: the next short press clicks again.
    b->longPress = true;
    Hold(0.2f);
    EXPECT_EQ(Seen(), "click");
}

TEST_F(ButtonExTest, RightButtonAndNonInteractableButtonsDoNothing) {
    UIButtonEx::SetAnimPluginType<AnimProbe>();
    GameObject* g = Box("Button", {0, 0});
    UIButtonEx* b = MakeButton(g);
    ASSERT_TRUE(b->animPlugin);
    b->longPress = true;
    Hold(0.2f, 1);
    EXPECT_EQ(Seen(), "anim down 0.8 0.1 29, anim up 1 0.1 29");  // the press shows, no click
    b->set_interactable(false);
    Hold(1.5f);
    EXPECT_EQ(Seen(), "");  // no press, release, click, long press nor plug-in call
    EXPECT_TRUE(b->IsNotInteractabled());
}

TEST_F(ButtonExTest, PlugInsLiveOnTheTargetGraphicsNodeAndHearPressClickAndState) {
    UIButtonEx::SetAnimPluginType<AnimProbe>();
    UIButtonEx::SetAudioPluginType<AudioProbe>();
    UIButtonEx::SetTextPluginType<TextProbe>();
    GameObject* g = Box("Button", {0, 0});
    GameObject* art = Box("Art", {0, 0}, {100, 100}, g);
    // Woken inactive so that the target graphic and the settings are in place first.
    g->SetActive(false);
    auto* b = g->AddComponent<UIButtonEx>();
    b->targetGraphic = Ref<Graphic>(art->GetComponent<Image>());
    b->textControl = true;
    b->onClick.AddListener([this] { calls.push_back("click"); });
    g->SetActive(true);
    ASSERT_TRUE(b->animPlugin && b->audioPlugin && b->textPlugin);
    EXPECT_EQ(b->animPlugin->gameObject(), art);
    EXPECT_TRUE(b->animPlugin->dontSave());
    EXPECT_EQ(b->animPlugin->ownerButton.get(), b);
    EXPECT_EQ(g->GetComponent<AnimProbe>(), nullptr);
    Input::InjectFrame(0, {InputEvent::MouseMove(Screen({0, 0}))});
    Frames(1);
    Seen();
    Hold(0.1f);
    // The press selects first (highlighted), then shows pressed.
    EXPECT_EQ(
        Seen(),
        "state 1, state 2, anim down 0.8 0.1 29, audio down, state 1, anim up 1 0.1 29, audio up, click, audio click");
    // A copy gets plug-ins of its own, not the original's as well.
    GameObject* copy = Instantiate(g);
    std::vector<AnimProbe*> probes;
    copy->GetComponentsInChildren<AnimProbe>(true, probes);
    EXPECT_EQ(probes.size(), 1u);
}

TEST_F(ButtonExTest, AButtonWithoutTargetGraphicLogsOnceAndStillClicks) {
    UIButtonEx::SetAnimPluginType<AnimProbe>();
    UIButtonEx::SetAudioPluginType<AudioProbe>();
    std::vector<std::string> errors;
    int token = Console::AddListener([&](std::string_view m, std::string_view, LogType t) {
        if (t == LogType::Error) errors.emplace_back(m);
    });
    GameObject* g = GameObject::Create("Bare");
    g->AddComponent<RectTransform>();
    g->AddComponent<UIButtonEx>()->playAudio = false;  // woken already: two kinds asked for, one error
    Console::RemoveListener(token);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "UIButtonEx 'Bare': no target graphic for its plug-ins");
    auto* b = g->GetComponent<UIButtonEx>();
    EXPECT_FALSE(b->animPlugin);
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    b->DoPointerClick();
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonExTest, DataSetReadsAndTheirMissingForms) {
    GameObject* g = Box("Button", {0, 0});
    auto* b = g->AddComponent<UIButtonEx>();
    EXPECT_THROW(b->GetColor("tint"), vantor::InvalidOperationError);
    EXPECT_THROW(b->GetObjects("list"), vantor::InvalidOperationError);
    b->dataSet = std::make_shared<vantor::variables::UFullDataSet>();
    b->dataSet->SetColors("tints", std::vector<Color>{Color(1, 0, 0, 1)});
    EXPECT_EQ(b->GetColor("none"), Color(1, 1, 1, 1));
    EXPECT_TRUE(b->GetColors("none").IsNil());
    EXPECT_EQ(b->GetColors("tints").AsList().size(), 1u);
    EXPECT_TRUE(b->GetObjects("none").IsNil());
    EXPECT_EQ(b->GetObject("none"), nullptr);
}

TEST_F(ButtonExTest, SubmitClicksShowsPressedAndComesBackAfterTheFade) {
    UIButtonEx::SetTextPluginType<TextProbe>();
    GameObject* g = Box("Button", {0, 0});
    g->SetActive(false);
    auto* b = g->AddComponent<UIButtonEx>();
    b->textControl = true;
    b->onClick.AddListener([this] { calls.push_back("click"); });
    b->colors.fadeDuration = 0.2f;
    g->SetActive(true);
    system->SetSelectedGameObject(g);
    Seen();
    Input::InjectFrame(0, {InputEvent::KeyEvent(KeyCode::Return, true)});
    Frames(1);
    EXPECT_EQ(Seen(), "click, state 2");
    Frames(8);  // past the fade
    EXPECT_EQ(Seen(), "state 1");  // selected: highlighted
    b->set_interactable(false);
    Seen();
    Input::InjectFrame(0, {InputEvent::KeyEvent(KeyCode::Return, false)});
    Frames(1);
    Input::InjectFrame(0, {InputEvent::KeyEvent(KeyCode::Return, true)});
    Frames(1);
    EXPECT_EQ(Seen(), "");
}

TEST_F(ButtonExTest, ExtraComponentLongPressSwallowsTheClickUnlessDisabled) {
    GameObject* g = Box("Button", {0, 0});
    g->AddComponent<Button>();
    auto* x = g->AddComponent<ButtonExtraCom>();
    const char* names[] = {"click", "long", "down", "up", "exit", "enter"};
    vantor::engine::UIEvent<>* events[] = {&x->onClick, &x->onLongPress, &x->onDown, &x->onUp, &x->onExit, &x->onEnter};
    for (int i = 0; i < 6; ++i) events[i]->AddListener([this, n = names[i]] { calls.push_back(n); });
    Frames(1);
    EXPECT_EQ(x->holdButton.get(), g->GetComponent<Button>());
    Seen();
    Mouse(0, true, 0.8f);
    EXPECT_EQ(Seen(), "enter, down, long");
    Mouse(0, false);
    EXPECT_EQ(Seen(), "up");  // the click is swallowed
    x->SetLongPressEnable(false);
    Hold(0.8f);
    EXPECT_EQ(Seen(), "down, up, click");
    // Losing focus ends a press being timed.
    Mouse(0, true);
    player.SetFocused(false);
    EXPECT_EQ(Seen(), "down, up");
    player.SetFocused(true);
    EXPECT_FALSE(x->isDown);
}

}  // namespace
