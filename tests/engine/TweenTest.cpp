#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "engine/player/Player.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/tween/TweenAnimation.h"

using namespace vantor::engine;

namespace {

class TweenTest : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        clock = Time::UseManualClock();
    }
    void TearDown() override { Time::UseManualClock(); }
    // One player frame of dt seconds (the tween pass runs inside it).
    void Frames(int n, double dt = 0.1) {
        for (int i = 0; i < n; ++i) {
            clock->Advance(dt);
            player.RunFrame();
        }
    }
    // A float tween over `value` from its present value.
    Tween Value(float& value, float to, float duration) {
        return Tween::ToFloat([&value] { return value; }, [&value](float v) { value = v; }, to, duration)
            .SetEase(Ease::Linear);
    }
    std::shared_ptr<ManualClock> clock;
    Player player;
    std::vector<std::string> log;
    Tween::Callback Note(std::string s) {
        return [this, s] { log.push_back(s); };
    }
};

Ease EaseByName(const std::string& name) {
    static const char* const names[] = {
        "Unset",      "Linear",       "InSine",     "OutSine",   "InOutSine", "InQuad",     "OutQuad",   "InOutQuad",
        "InCubic",    "OutCubic",     "InOutCubic", "InQuart",   "OutQuart",  "InOutQuart", "InQuint",   "OutQuint",
        "InOutQuint", "InExpo",       "OutExpo",    "InOutExpo", "InCirc",    "OutCirc",    "InOutCirc", "InElastic",
        "OutElastic", "InOutElastic", "InBack",     "OutBack",   "InOutBack", "InBounce",   "OutBounce", "InOutBounce"};
    for (size_t i = 0; i < std::size(names); ++i)
        if (name == names[i]) return static_cast<Ease>(i);
    ADD_FAILURE() << "unknown curve " << name;
    return Ease::Linear;
}

// Every curve against the published equations, evaluated by tests/engine/data/ease_values.py.
TEST(TweenEase, CurvesMatchThePublishedEquations) {
    std::ifstream in(std::filesystem::path(VANTOR_SOURCE_DIR) / "tests/engine/data/ease_values.txt");
    ASSERT_TRUE(in) << "ease_values.txt missing";
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        std::string name;
        double t = 0, expected = 0;
        row >> name >> t >> expected;
        EXPECT_NEAR(EaseValue(EaseByName(name), static_cast<float>(t)), expected, 2e-5) << name << " at " << t;
        ++rows;
    }
    EXPECT_GT(rows, 600);
    EXPECT_FLOAT_EQ(EaseValue(Ease::Unset, 0.5f), EaseValue(Ease::OutQuad, 0.5f));
    EXPECT_FLOAT_EQ(EaseValue(Ease::InQuad, 2.0f), 1.0f);  // clamped
}

TEST_F(TweenTest, DelayedTweenRunsCompletesAndIsKilledWithItsCallbacksInOrder) {
    float v = 2;
    Tween t = Value(v, 4, 1).SetDelay(0.5f);
    t.OnStart(Note("start")).OnPlay(Note("play")).OnComplete(Note("complete")).OnKill(Note("kill"));
    int updates = 0;
    t.OnUpdate([&] { ++updates; });
    EXPECT_FLOAT_EQ(t.Duration(), 1);
    EXPECT_FLOAT_EQ(t.Delay(), 0.5f);
    Frames(5);  // 0.5 s: the delay
    EXPECT_FLOAT_EQ(v, 2);
    EXPECT_TRUE(log.empty());
    Frames(5);  // 0.5 s into the tween
    EXPECT_NEAR(v, 3, 1e-4);
    EXPECT_NEAR(t.Elapsed(), 0.5f, 1e-4);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "play"}));
    Frames(6);
    EXPECT_FLOAT_EQ(v, 4);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "play", "complete", "kill"}));
    EXPECT_FALSE(t.IsValid());
    EXPECT_EQ(updates, 10);
    t.Restart();  // a control on a killed tween does nothing
    Frames(2);
    EXPECT_FLOAT_EQ(v, 4);
}

TEST_F(TweenTest, LoopsRestartYoyoAndEndless) {
    struct Case {
        LoopType type;
        int loops;
        float after;  // seconds
        float expected;
    };
    const Case cases[] = {
        {LoopType::Restart, 3, 1.5f, 5},  {LoopType::Yoyo, 3, 1.5f, 5}, {LoopType::Yoyo, 2, 1.25f, 7.5f},
        {LoopType::Restart, 2, 5.0f, 10}, {LoopType::Yoyo, 2, 5.0f, 0}, {LoopType::Yoyo, -1, 2.5f, 5},
    };
    for (const Case& c : cases) {
        float v = 0;
        Tween t = Value(v, 10, 1).SetLoops(c.loops, c.type).SetAutoKill(false);
        Frames(static_cast<int>(std::lround(c.after * 20)), 0.05);
        EXPECT_NEAR(v, c.expected, 1e-3) << static_cast<int>(c.type) << " loops " << c.loops << " at " << c.after;
        if (c.loops < 0) {
            EXPECT_TRUE(std::isinf(t.Duration()));
            EXPECT_TRUE(t.IsPlaying());
            t.Complete();  // an endless tween cannot complete
            EXPECT_FALSE(t.IsComplete());
        }
        t.Kill();
    }
}

TEST_F(TweenTest, ControlsPauseGotoRewindRestartBackwardsComplete) {
    float v = 0;
    Tween t = Value(v, 10, 1).SetAutoKill(false).SetDelay(0.2f);
    t.OnRewind(Note("rewind")).OnComplete(Note("complete")).OnPlay(Note("play")).OnStart(Note("start"));
    Frames(4);  // 0.2 delay + 0.2
    EXPECT_NEAR(v, 2, 1e-3);
    t.Pause();
    Frames(3);
    EXPECT_NEAR(v, 2, 1e-3);
    t.TogglePause();
    EXPECT_TRUE(t.IsPlaying());
    t.Goto(0.7f);
    EXPECT_NEAR(v, 7, 1e-3);
    EXPECT_FALSE(t.IsPlaying());  // goto without andPlay pauses
    t.PlayBackwards();
    Frames(3);
    EXPECT_NEAR(v, 4, 1e-3);
    Frames(5);  // reaches the start: rewound, stopped
    EXPECT_FLOAT_EQ(v, 0);
    EXPECT_FALSE(t.IsPlaying());
    t.PlayForward();
    Frames(2);
    EXPECT_NEAR(v, 2, 1e-3);
    t.Complete();
    EXPECT_FLOAT_EQ(v, 10);
    EXPECT_TRUE(t.IsValid());  // auto-kill off
    t.Rewind();
    EXPECT_FLOAT_EQ(v, 0);
    t.Restart(false);  // without the delay: moves in the next frame
    Frames(1);
    EXPECT_NEAR(v, 1, 1e-3);
    t.Restart(true);
    Frames(2);
    EXPECT_FLOAT_EQ(v, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "play", "play", "play", "rewind", "play", "complete", "rewind",
                                             "start", "play", "start", "play"}));
}

TEST_F(TweenTest, KillWithAndWithoutCompleting) {
    float a = 0, b = 0;
    Tween ta = Value(a, 10, 1).OnComplete(Note("a complete")).OnKill(Note("a kill"));
    Tween tb = Value(b, 10, 1).OnComplete(Note("b complete")).OnKill(Note("b kill"));
    Frames(2);
    ta.Kill(true);
    tb.Kill(false);
    EXPECT_FLOAT_EQ(a, 10);
    EXPECT_NEAR(b, 2, 1e-3);
    EXPECT_EQ(log, (std::vector<std::string>{"a complete", "a kill", "b kill"}));
    EXPECT_FALSE(ta.IsValid());
    EXPECT_EQ(Tween::ActiveCount(), 0);
}

TEST_F(TweenTest, RecycledSlotLeavesOldHandlesInvalid) {
    float a = 0, b = 0;
    Tween old = Value(a, 10, 1);
    old.Kill();
    Tween fresh = Value(b, 10, 1);
    EXPECT_EQ(fresh.slot(), old.slot());  // pooled
    EXPECT_FALSE(old.IsValid());
    EXPECT_FALSE(old == fresh);
    old.Pause();
    old.Complete();
    EXPECT_TRUE(fresh.IsPlaying());
    EXPECT_FLOAT_EQ(b, 0);
    EXPECT_FLOAT_EQ(old.Duration(), 0);
    EXPECT_EQ(old.Target(), nullptr);
}

TEST_F(TweenTest, DestroyedTargetEndsItsTweensWithoutTouchingThem) {
    GameObject* node = GameObject::Create("n");
    Tween move = Tween::LocalMove(node->transform(), Vector3(10, 0, 0), 1).SetEase(Ease::Linear);
    move.OnComplete(Note("complete")).OnKill(Note("kill"));
    bool setterRan = false;
    Tween custom = Tween::ToFloat([] { return 0.0f; }, [&](float) { setterRan = true; }, 1, 1).SetTarget(node);
    Frames(2);
    EXPECT_NEAR(node->transform()->localPosition().x, 2, 1e-3);
    DestroyImmediate(node);
    setterRan = false;
    Frames(1);
    EXPECT_FALSE(move.IsValid());
    EXPECT_FALSE(custom.IsValid());
    EXPECT_FALSE(setterRan);
    EXPECT_EQ(log, (std::vector<std::string>{"kill"}));
}

TEST_F(TweenTest, KillsAndNewTweensInsideCallbacksAreSafe) {
    float a = 0, b = 0, c = 0;
    Tween tb = Value(b, 10, 1);
    Tween made;
    Tween ta = Value(a, 10, 1);
    ta.OnUpdate([&] {
        ta.Kill();  // itself, inside its own callback
        tb.Kill();  // one later in the same pass
        made = Value(c, 10, 1);  // waits for the next frame
    });
    ta.OnKill([&] { ta.OnKill(nullptr); });  // replaced while it runs
    Frames(1);
    EXPECT_FALSE(ta.IsValid());
    EXPECT_FALSE(tb.IsValid());
    EXPECT_TRUE(made.IsValid());
    EXPECT_FLOAT_EQ(c, 0);
    Frames(1);
    EXPECT_NEAR(c, 1, 1e-3);
    made.OnComplete([&] { Value(a, 5, 1); });  // a new tween from the completion callback
    made.Complete();
    EXPECT_EQ(Tween::ActiveCount(), 1);
}

TEST_F(TweenTest, SequencePlacesAppendJoinInsertIntervalsAndCallbacks) {
    float a = 0, b = 0, c = 0;
    Tween seq = Tween::Sequence();
    seq.Append(Value(a, 10, 1))
        .Join(Value(b, 10, 0.5f))
        .AppendInterval(0.5f)
        .AppendCallback(Note("mid"))
        .Append(Value(c, 10, 1))
        .Insert(0.2f, Tween::ToFloat([] { return 0.0f; }, [](float) {}, 1, 0.1f).OnComplete(Note("inserted")));
    seq.OnComplete(Note("done"));
    EXPECT_FLOAT_EQ(seq.Duration(), 2.5f);
    Frames(5);  // 0.5
    EXPECT_NEAR(a, 5, 1e-3);
    EXPECT_FLOAT_EQ(b, 10);
    EXPECT_FLOAT_EQ(c, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"inserted"}));
    Frames(10);  // 1.5: the interval is over
    EXPECT_FLOAT_EQ(a, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"inserted", "mid"}));
    Frames(5);  // 2.0
    EXPECT_NEAR(c, 5, 1e-3);
    Frames(6);
    EXPECT_FLOAT_EQ(c, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"inserted", "mid", "done"}));
    EXPECT_EQ(Tween::ActiveCount(), 0);  // the sequence's items go with it
}

TEST_F(TweenTest, LookupsByTargetInCreationOrderAndBulkControls) {
    GameObject* node = GameObject::Create("n");
    GameObject* other = GameObject::Create("o");
    Tween t1 = Tween::Scale(node->transform(), Vector3(2, 2, 2), 1);
    Tween t2 = Tween::LocalMove(other->transform(), Vector3(1, 0, 0), 1);
    float v = 0;
    Tween t3 = Value(v, 1, 1).SetTarget(node);
    t3.Pause();
    EXPECT_EQ(Tween::TweensOf(node), (std::vector<Tween>{t1, t3}));
    EXPECT_EQ(Tween::TweensOf(node, true), (std::vector<Tween>{t1}));
    EXPECT_EQ(Tween::TweensOf(node->transform()), (std::vector<Tween>{t1}));
    EXPECT_EQ(Tween::PauseAll(node), 2);
    EXPECT_EQ(Tween::TweensOf(node, true).size(), 0u);
    EXPECT_EQ(Tween::PlayAll(node), 2);
    EXPECT_EQ(Tween::TweensOf(node, true).size(), 2u);
    EXPECT_TRUE(t2.IsPlaying());
    EXPECT_EQ(Tween::KillAll(node), 2);
    EXPECT_EQ(Tween::ActiveCount(), 1);
}

TEST_F(TweenTest, UnscaledTweensIgnoreTheTimeScale) {
    float scaled = 0, unscaled = 0;
    Value(scaled, 10, 1);
    Value(unscaled, 10, 1).SetUnscaledTime(true);
    Time::set_timeScale(0);
    Frames(3);
    Time::set_timeScale(1);
    EXPECT_FLOAT_EQ(scaled, 0);
    EXPECT_NEAR(unscaled, 3, 1e-3);
}

TEST_F(TweenTest, AuthoredComponentPlaysAndRaisesItsCompletionEvent) {
    GameObject* node = GameObject::Create("n");
    auto* anim = node->AddComponent<TweenAnimation>();
    anim->kind = TweenAnimation::Kind::Scale;
    anim->endValue = Vector4(3, 3, 3, 0);
    anim->ease = Ease::Linear;
    anim->CreateTween();  // the settings changed after it woke
    int completions = 0;
    auto fn = std::make_shared<detail::FunctionCallable<void>>();
    fn->f = [&] { ++completions; };
    anim->onComplete->AddListener(fn);
    CallablePtr same = fn;
    Frames(5);
    EXPECT_NEAR(node->transform()->localScale().x, 2, 1e-3);
    Frames(6);
    EXPECT_EQ(completions, 1);
    anim->PlayBackwards();
    Frames(11);
    EXPECT_FLOAT_EQ(node->transform()->localScale().x, 1);
    anim->onComplete->RemoveListener(same);
    anim->Restart(false);
    Frames(11);
    EXPECT_EQ(completions, 1);
    EXPECT_FLOAT_EQ(node->transform()->localScale().x, 3);
}

}  // namespace
