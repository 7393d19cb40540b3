// The player on the demo's trace timeline: ticks through the frame loop on the manual clock, and
// the hooks its items record for jumps, loop modes, pauses, callbacks, conditions and stops.
#include "DirectorFixture.h"

#include "director/DirectorAction.h"
#include "director/DirectorClip.h"
#include "director/DirectorEventClip.h"
#include "engine/scene/Instantiate.h"
#include "variables/UEventAgent.h"

namespace directortest {
namespace {

using CoreFoundation::LoopMode;

// Trace: a clip "a" over [0.5, 1] and an action "b" at 1, in one track; duration 2.
class PlayerTest : public DirectorFixture {
protected:
    DirectorPlayer* Trace(LoopMode mode = LoopMode::Once, const std::string& edit = {}) {
        std::string text = DemoPrefab("Trace");
        if (!edit.empty()) text.replace(text.find("\"firetime\": 0.5"), 15, edit);
        DirectorPlayer* p = Load(text);
        p->SetLoopMode(mode);
        return p;
    }
    // Plays and jumps to t in the next frame, keeping only what that frame recorded.
    void PlayAndJump(DirectorPlayer* p, float t) {
        p->Play();
        p->Goto(t);
        Take();
        Frame();
    }
};

TEST_F(PlayerTest, AJumpDispatchesEveryEventItCrossesInTimeAndPriorityOrderBothWays) {
    DirectorPlayer* p = Trace();
    p->Play();
    EXPECT_EQ(Take(), Lines{"a:Play"});
    EXPECT_TRUE(p->IsPlaying());

    p->Goto(1.5f);
    Frame();
    EXPECT_EQ(Take(), (Lines{"a:Enter", "a:Caching", "a:Stay 0.5 w1", "a:Exit", "b:Trigger", "b:Caching"}));
    EXPECT_EQ(p->PlaybackTime(), 1.5f);

    p->Goto(0);
    Frame();
    EXPECT_EQ(Take(),
              (Lines{"b:Restoring", "b:Reverse", "a:ReverseEnter", "a:Stay 0 w1", "a:Restoring", "a:ReverseExit"}));
}

TEST_F(PlayerTest, FramesAdvanceByTheDeltaOfThePreviousFrameAndOnceStopsAtTheEnd) {
    DirectorPlayer* p = Trace();
    CountFinished(p);
    p->Play();
    Frame();  // the first frame's own tick is the one Play made (same frame number): none more
    std::vector<float> times;
    for (int i = 0; i < 12 && p->IsPlaying(); ++i) {
        Frame();
        times.push_back(p->PlaybackTime());
    }
    ASSERT_GE(times.size(), 2u);
    EXPECT_FLOAT_EQ(times[0], 1.0f / 60);
    EXPECT_FLOAT_EQ(times[1], 1.0f / 60 + 0.25f);
    EXPECT_FALSE(p->IsPlaying());
    EXPECT_EQ(finished, 1);
    // Reaching 2 ran b and a forward once each, then the stop restored both (the player restores).
    Lines lines = Take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "a:Enter"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "b:Trigger"), 1);
    EXPECT_EQ(lines.back(), "a:Restoring");  // stop walks the items by firetime, latest first
    EXPECT_EQ(lines[lines.size() - 2], "b:Restoring");
}

TEST_F(PlayerTest, LoopWrapsFromTheEndToZeroInTheSameFrameAndAClipAtZeroStaysEntered) {
    DirectorPlayer* p = Trace(LoopMode::Loop, "\"firetime\": 0.0");  // a over [0, 0.5]
    PlayAndJump(p, 1.5f);
    Take();
    p->Goto(2);
    Frame();
    // The wrap pass runs backwards from 2 to 0: b is reversed, a re-entered backwards at 0.
    EXPECT_EQ(Take(), (Lines{"b:Restoring", "b:Reverse", "a:Stay 0 w1", "a:ReverseEnter"}));
    EXPECT_EQ(p->PlaybackTime(), 0.0f);
    EXPECT_TRUE(p->IsPlaying());
    Frame();
    Lines next = Take();  // forward again: a stays entered (no new Enter)
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].rfind("a:Stay ", 0), 0u);
}

TEST_F(PlayerTest, PingPongTurnsAtBothEndsAndGoesBackThroughTheItems) {
    DirectorPlayer* p = Trace(LoopMode::PingPong);
    PlayAndJump(p, 2);
    std::vector<float> times;
    for (int i = 0; i < 20; ++i) {
        Frame();
        times.push_back(p->PlaybackTime());
    }
    Lines lines = Take();
    auto top = std::find(times.begin(), times.end(), 0.0f);
    ASSERT_NE(top, times.end());  // went down to 0...
    EXPECT_TRUE(std::is_sorted(times.begin(), top, std::greater<float>()));
    EXPECT_GT(times.back(), 0.0f);  // ...and up again
    auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
    EXPECT_LT(at("b:Reverse"), at("a:ReverseEnter"));
    EXPECT_LT(at("a:ReverseExit"), ptrdiff_t(lines.size()));
    EXPECT_NE(std::find(lines.begin() + at("a:ReverseExit"), lines.end(), "a:Enter"), lines.end());  // again, going up
    EXPECT_TRUE(p->IsPlaying());
}

TEST_F(PlayerTest, ClampStaysAtTheEndTickingAndAnActionThereIsNotUndoneByTicksThatDoNotMove) {
    DirectorPlayer* p = Trace(LoopMode::Clamp, "\"firetime\": 1.5");  // a over [1.5, 2]
    Take();
    // b moved to the very end: a tick that stays on its firetime must leave it triggered.
    p->gameObject()->GetComponentInChildren<DirectorTraceAction>()->SetFiretime(2);
    PlayAndJump(p, 2);
    EXPECT_EQ(Take(), (Lines{"a:Enter", "a:Caching", "a:Stay 0.5 w1", "b:Trigger", "b:Caching"}));
    for (int i = 0; i < 3; ++i) {
        Frame();
        EXPECT_EQ(Take(), Lines{"a:Stay 0.5 w1"});
        EXPECT_EQ(p->PlaybackTime(), 2.0f);
    }
    EXPECT_TRUE(p->IsPlaying());
}

TEST_F(PlayerTest, AFrozenGlobalClockStillTicksAtTheSameTimeAndLeavesTheActionThereTriggered) {
    DirectorPlayer* p = Trace();
    PlayAndJump(p, 1.0f);  // a's end and b's firetime
    EXPECT_EQ(Take(), (Lines{"a:Enter", "a:Caching", "a:Stay 0.5 w1", "b:Trigger", "b:Caching"}));
    DirectorPlayer::SetGlobalTimeScale(0);
    for (int i = 0; i < 3; ++i) {
        Frame();
        EXPECT_EQ(Take(), Lines{"a:Stay 0.5 w1"});
        EXPECT_EQ(p->PlaybackTime(), 1.0f);
    }
}

TEST_F(PlayerTest, RunningBackToZeroPausesAndResumeTicksThereAndPausesAgain) {
    for (LoopMode mode : {LoopMode::Once, LoopMode::Clamp}) {
        DirectorPlayer* p = Trace(mode);
        PlayAndJump(p, 0.2f);
        p->SetPlaybackSpeed(-1);
        for (int i = 0; i < 4 && !p->IsPaused(); ++i) Frame();
        EXPECT_TRUE(p->IsPaused()) << int(mode);
        EXPECT_EQ(p->PlaybackTime(), 0.0f);
        Frame();
        EXPECT_EQ(p->PlaybackTime(), 0.0f);  // paused: no tick
        p->Resume();
        Frame();
        EXPECT_TRUE(p->IsPaused()) << int(mode);
        engine::DestroyImmediate(p->gameObject());
    }
}

TEST_F(PlayerTest, PlayIsIgnoredWhilePlayingOrPausedAndSpeedZeroFreezes) {
    DirectorPlayer* p = Trace();
    PlayAndJump(p, 0.75f);
    Take();
    p->Play();
    p->Pause();
    p->Play();
    EXPECT_TRUE(p->IsPaused());
    EXPECT_EQ(Take(), Lines{});
    p->Resume();
    p->SetPlaybackSpeed(0);
    Frame();
    Frame();
    EXPECT_EQ(Take(), Lines{});  // no events, the time held
    EXPECT_EQ(p->PlaybackTime(), 0.75f);
}

TEST_F(PlayerTest, PlayAndStopInOneFrameRaiseFinishedOnceAndRestoreWhatWasTouched) {
    DirectorPlayer* p = Trace(LoopMode::Once, "\"firetime\": 0.0");
    CountFinished(p);
    p->Play();  // a enters at 0 at once
    p->Stop();
    p->Stop();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(Take(), (Lines{"a:Play", "a:Enter", "a:Caching", "a:Stay 0 w1", "a:Restoring"}));
    EXPECT_FALSE(p->IsPlaying());
    EXPECT_EQ(p->PlaybackTime(), 0.0f);

    // Without the player's restore the stop undoes nothing.
    p->restore = false;
    p->Play();
    p->Stop();
    EXPECT_EQ(Take(), (Lines{"a:Play", "a:Enter", "a:Caching", "a:Stay 0 w1"}));
}

// Handlers of an event action: Goto, Stop or Tick the player from inside its dispatch.
struct CallOnPlayer : CoreFoundation::IUEventAgentHandler {
    std::function<void()> call;
    void Execute(const CoreFoundation::NValueArray&) override { call(); }
    const engine::TypeInfo& DynamicType() const override { return DirectorEventAction::StaticType(); }
};

class CallbackTest : public PlayerTest {
protected:
    // An event action at 1 placed before the trace items (so it dispatches first at that time).
    DirectorPlayer* WithEventAction(std::function<void(DirectorPlayer*)> call) {
        std::string text = DemoPrefab("Trace");
        text.replace(text.find("\"firetime\": 0.5"), 15, "\"firetime\": 1.0");  // a over [1, 1.5]
        text.insert(
            text.find("{\"id\": 105,"),
            R"({"id": 7, "name": "event", "components": [{"type": "DirectorEventAction", "fields": {"firetime": 1}}]},
          )");
        DirectorPlayer* p = Load(text);
        auto h = std::make_shared<CallOnPlayer>();
        h->call = [call, p] { call(p); };
        auto agent = std::make_shared<CoreFoundation::UEventAgent>(h, CoreFoundation::NValueArray{});
        agent->enable = true;
        p->gameObject()->GetComponentInChildren<DirectorEventAction>()->trigger = agent;
        return p;
    }
};

TEST_F(CallbackTest, StopFromACallbackDropsTheRestOfTheQueue) {
    DirectorPlayer* p = WithEventAction([](DirectorPlayer* q) { q->Stop(); });
    CountFinished(p);
    PlayAndJump(p, 1.75f);
    EXPECT_EQ(Take(), Lines{});  // a's and b's events at 1 were dropped; nothing was touched
    EXPECT_FALSE(p->IsPlaying());
    EXPECT_EQ(finished, 1);
}

TEST_F(CallbackTest, GotoFromACallbackEndsTheTickAfterItsDispatchAndTheNextStartsThere) {
    DirectorPlayer* p = WithEventAction([](DirectorPlayer* q) { q->Goto(0.25f); });
    PlayAndJump(p, 1.25f);
    EXPECT_EQ(Take(), (Lines{"a:Enter", "a:Caching", "b:Trigger", "b:Caching", "a:Stay 0.25 w1"}));
    EXPECT_EQ(p->PlaybackTime(), 1.25f);
    Frame();
    EXPECT_EQ(p->PlaybackTime(), 0.25f);
    EXPECT_EQ(Take(), (Lines{"b:Restoring", "b:Reverse", "a:Stay 0 w1", "a:Restoring", "a:ReverseExit"}));
}

TEST_F(CallbackTest, ATickFromACallbackRunsInsideTheDispatchWithoutDisturbingIt) {
    int nested = 0;
    DirectorPlayer* p = WithEventAction([&](DirectorPlayer* q) {
        if (nested++ == 0) q->Tick(0.1f);
    });
    PlayAndJump(p, 1.25f);
    Lines lines = Take();
    // Every event of the outer dispatch ran once, the nested tick's own ones besides.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "a:Enter"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "b:Trigger"), 1);
    EXPECT_TRUE(p->IsPlaying());
}

TEST_F(CallbackTest, AnItemDestroyedByACallbackIsSkippedForTheRestOfTheDispatch) {
    DirectorPlayer* p = WithEventAction(
        [this](DirectorPlayer* q) { engine::DestroyImmediate(Child(q->gameObject(), "Global/Track/a")); });
    PlayAndJump(p, 1.25f);
    EXPECT_EQ(Take(), (Lines{"b:Trigger", "b:Caching"}));  // a's Enter and Stay were queued already
    p->Stop();
    EXPECT_EQ(Take(), Lines{"b:Restoring"});
}

TEST_F(PlayerTest, PreviewStopsRestoreEverythingAndRaiseNothing) {
    DirectorPlayer* p = Trace();
    CountFinished(p);
    p->restore = false;
    PlayAndJump(p, 1.5f);
    Take();
    p->SetPreviewMode(true);
    p->Stop();
    EXPECT_EQ(Take(), (Lines{"b:Restoring", "a:Restoring"}));
    EXPECT_EQ(finished, 0);
    p->SetPreviewMode(false);  // back to the state preview began in: playing
    EXPECT_TRUE(p->IsPlaying());
}

TEST_F(PlayerTest, SkipGoesToTheEndDispatchesItAndStopsFully) {
    DirectorPlayer* p = Trace(LoopMode::Loop);
    p->stopMethod = DirectorStopMethod::Disable;
    CountFinished(p);
    PlayAndJump(p, 0.25f);
    Take();
    p->Skip();
    EXPECT_EQ(Take(), (Lines{"a:Enter", "a:Caching", "a:Stay 0.5 w1", "a:Exit", "b:Trigger", "b:Caching", "b:Restoring",
                             "a:Restoring"}));
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(p->IsPlaying());
    EXPECT_FALSE(p->gameObject()->activeSelf());  // the stop method ran
}

TEST_F(PlayerTest, ADeactivatedGroupExitsItsClipsAtTheNextTickAndActionsStay) {
    DirectorPlayer* p = Trace();
    PlayAndJump(p, 1.0f);
    Take();
    DirectorPlayer::SetGlobalTimeScale(0);  // the time stays at 1
    Child(p->gameObject(), "Global")->SetActive(false);
    Frame();
    EXPECT_EQ(Take(), Lines{"a:ReverseExit"});  // a's restore is off: no undo on this exit; b stays
    Frame();
    EXPECT_EQ(Take(), Lines{});
    // Back on, the previous time inside the span: a enters at the current time. Going back, that
    // Enter sorts before the Stay (an Enter at the firetime would come after it).
    Child(p->gameObject(), "Global")->SetActive(true);
    p->Goto(0.75f);
    Frame();
    EXPECT_EQ(Take(), (Lines{"b:Restoring", "b:Reverse", "a:Enter", "a:Caching", "a:Stay 0.25 w1"}));
}

TEST_F(PlayerTest, ReenteringFromOutsideTheSpanEntersAtTheFiretime) {
    DirectorPlayer* p = Trace();
    PlayAndJump(p, 1.0f);
    Child(p->gameObject(), "Global")->SetActive(false);
    Frame();
    Frame();  // the time runs on past the span meanwhile
    ASSERT_GT(p->PlaybackTime(), 1.0f);
    Take();
    Child(p->gameObject(), "Global")->SetActive(true);
    p->Goto(0.75f);
    Frame();
    // Back from outside: a enters at its firetime 0.5, which going back sorts after the Stay.
    EXPECT_EQ(Take(), (Lines{"b:Restoring", "b:Reverse", "a:Stay 0.25 w1", "a:Enter", "a:Caching"}));
}

TEST_F(PlayerTest, ADisablePointDeactivatesTheItemUntilTheStopReactivatesIt) {
    DirectorPlayer* p = Trace();
    auto* a = p->gameObject()->GetComponentInChildren<DirectorTraceClip>();
    a->deactive = DirectorClip::DisablePoint::Enter;
    a->restore = true;
    PlayAndJump(p, 0.75f);
    // Entered, then its node went off: the Stay finds the condition false and the clip leaves.
    EXPECT_EQ(Take(), (Lines{"a:Enter", "a:Caching", "a:Restoring", "a:ReverseExit"}));
    EXPECT_FALSE(a->gameObject()->activeSelf());
    p->Stop();
    EXPECT_TRUE(a->gameObject()->activeSelf());
}

TEST_F(PlayerTest, PlayMasksSkipPlayAndTickButNotStop) {
    DirectorPlayer* p = Trace();
    p->SetPlayMask(1);
    p->gameObject()->GetComponentInChildren<DirectorTraceClip>()->SetPlayMask(2);
    p->gameObject()->GetComponentInChildren<DirectorTraceAction>()->SetPlayMask(3);
    PlayAndJump(p, 1.5f);
    EXPECT_EQ(Take(), (Lines{"b:Trigger", "b:Caching"}));
    p->Stop();
    EXPECT_EQ(Take(), Lines{"b:Restoring"});
}

TEST_F(PlayerTest, ANodeDestroyedAfterOptimisationIsSkipped) {
    DirectorPlayer* p = Trace();
    engine::DestroyImmediate(Child(p->gameObject(), "Global/Track/a"));
    PlayAndJump(p, 1.5f);
    EXPECT_EQ(Take(), (Lines{"b:Trigger", "b:Caching"}));
    p->Stop();
    EXPECT_EQ(Take(), Lines{"b:Restoring"});
}

TEST_F(PlayerTest, AnUninitialisedPlayerOnlyWarns) {
    auto* node = engine::GameObject::Create("idle");
    node->SetActive(false);  // never woken: not initialised
    auto* p = node->AddComponent<DirectorPlayer>();
    p->Play();
    p->Pause();
    p->Resume();
    p->Skip();
    p->Refresh();
    p->DispatchEvents(true);
    for (const char* w :
         {"The play effects have not been initialized.", "The pause effects have not been initialized.",
          "The resume effects have not been initialized.", "The skip effects have not been initialized.",
          "The refresh effects have not been initialized.", "The event effects have not been initialized."})
        EXPECT_EQ(Logged(std::string("W:") + w), 1u) << w;
    p->SetIsInitialized(true);
    p->Refresh();
    EXPECT_EQ(Logged("W:Only after optimization can be executed."), 1u);
    EXPECT_FALSE(p->IsPlaying());
}

TEST_F(PlayerTest, StopMethodsAndDeactivateMethods) {
    DirectorPlayer* gone = Trace();
    gone->stopMethod = DirectorStopMethod::Destroy;
    engine::Ref<engine::GameObject> node = gone->gameObject();
    gone->Play();
    gone->Stop();
    Frame();
    EXPECT_FALSE(node);

    DirectorPlayer* restart = Trace();
    restart->deactiveMethod = DirectorDeactiveMethod::Restart;
    PlayAndJump(restart, 1.5f);
    restart->gameObject()->SetActive(false);
    restart->gameObject()->SetActive(true);  // still playing: goes back to 0 at the next tick
    Take();
    Frame();
    EXPECT_EQ(restart->PlaybackTime(), 0.0f);
    EXPECT_TRUE(restart->IsPlaying());

    DirectorPlayer* stop = Trace();
    stop->deactiveMethod = DirectorDeactiveMethod::Stop;
    stop->Play();
    stop->gameObject()->SetActive(false);
    EXPECT_FALSE(stop->IsPlaying());
    stop->gameObject()->SetActive(true);  // plays again on enable
    EXPECT_TRUE(stop->IsPlaying());
}

}  // namespace
}  // namespace directortest
