/*
 * Runs coroutines on a RoutineScheduler one hand-made frame at a time and checks the order of
 * their steps through a shared text log. Routines append short marks, and Frame adds a bar between
 * the normal pass and the end-of-frame pass, so the joined string shows in which frame and which
 * pass a step ran. Time comes from a manual clock, which makes the waits exact. Routines hold
 * references to the log and to test locals, so they must be stopped or finished before those go
 * away.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/runtime/AsyncOperation.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

enum class StepState { Failed = 0, Skipped = 1 };

class RoutineTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = Time::UseManualClock();
        Console::SetEcho(false);
        Console::StartCapture();
    }
    void TearDown() override {
        // Must come before the members are destroyed: log is declared after sched and so dies
        // first, while a Guard in a suspended routine still writes to it.
        sched.StopEverything();
        Console::StopCapture();
        Console::SetEcho(true);
        Time::UseManualClock();
    }
    // One frame: update (the callback), routines, end of frame.
    void Frame(double dt = 0.1, const std::function<void()>& update = {}) {
        clock->Advance(dt);
        Time::BeginFrame();
        if (update) update();
        sched.ResumeFrame();
        // Marks left of the bar come from update or the normal pass; marks right of it come from
        // the end-of-frame pass, or from code run between frames.
        log.push_back("|");
        sched.ResumeEndOfFrame();
        Time::EndFrame();
    }
    std::string Log() const {
        std::string s;
        for (auto& e : log) s += e;
        return s;
    }
    std::shared_ptr<ManualClock> clock;
    RoutineScheduler sched;
    std::vector<std::string> log;
};

// n is copied into the coroutine, but log stays a reference and must outlive it. With n = 2 it
// takes three steps: "0", "1", then "end".
Routine Ticker(std::vector<std::string>& log, int n) {
    for (int i = 0; i < n; ++i) {
        log.push_back(std::to_string(i));
        co_await Next();
    }
    log.push_back("end");
}

TEST_F(RoutineTest, FirstStepRunsInsideStartThenOneStepPerFrame) {
    Object owner;
    RoutineHandle h;
    Frame(0.1, [&] { h = sched.Start(Ticker(log, 2), &owner); });
    // "0" inside Start; not resumed again in the frame it was started in.
    EXPECT_EQ(Log(), "0|");
    EXPECT_TRUE(sched.IsRunning(h));
    Frame();
    Frame();
    EXPECT_EQ(Log(), "0|1|end|");
    EXPECT_FALSE(sched.IsRunning(h));
    EXPECT_EQ(sched.Count(), 0u);
    sched.Stop(h);  // a finished handle is harmless
    // A default-made Routine has no coroutine behind it and is refused.
    EXPECT_THROW(sched.Start(Routine(), &owner), ArgumentError);
}

// Waits before it logs, so Start leaves no mark. It has no end of its own and runs until stopped.
Routine Named(std::vector<std::string>& log, std::string name) {
    for (;;) {
        co_await Next();
        log.push_back(name);
    }
}

TEST_F(RoutineTest, RoutinesResumeInStartOrderWhateverSlotsTheyReuse) {
    RoutineHandle a, b, c;
    Frame(0.1, [&] {
        a = sched.Start(Named(log, "a"), nullptr);
        b = sched.Start(Named(log, "b"), nullptr);
        c = sched.Start(Named(log, "c"), nullptr);
    });
    Frame();
    EXPECT_EQ(Log(), "|abc|");
    // d and e take the slots a and b left free, in reverse; they still run after c.
    sched.Stop(b);
    sched.Stop(a);
    // Started between frames, d and e reach their first wait inside Start and are resumed by the
    // very next Frame.
    sched.Start(Named(log, "d"), nullptr);
    sched.Start(Named(log, "e"), nullptr);
    log.clear();
    Frame();
    EXPECT_EQ(Log(), "cde|");
}

Routine Waits(std::vector<std::string>& log, float seconds = 1) {
    co_await WaitForSeconds(seconds);
    log.push_back("scaled");
}
Routine WaitsReal(std::vector<std::string>& log) {
    co_await WaitForSecondsRealtime(1);
    log.push_back("real");
}

TEST_F(RoutineTest, ScaledAndRealtimeWaits) {
    Time::set_timeScale(0.5f);
    sched.Start(Waits(log), nullptr);
    sched.Start(WaitsReal(log), nullptr);
    for (int i = 0; i < 7; ++i) Frame(0.3);  // game time 0.15 a frame
    // Real time gains 0.3 a frame and passes 1 in the fourth (1.2). Scaled time stands at 0.9
    // after six frames and passes 1 in the seventh (1.05).
    EXPECT_EQ(Log(), "|||real|||scaled|");

    // A zero wait still waits for the next frame.
    log.clear();
    Frame(0.1, [&] {
        // The log is passed as a parameter, not captured: this closure is a temporary that is gone
        // when the routine resumes, while parameters are kept in the coroutine's own frame.
        sched.Start(
            [](std::vector<std::string>& l) -> Routine {
                co_await WaitForSeconds(0);
                l.push_back("zero");
            }(log),
            nullptr);
    });
    Frame();
    EXPECT_EQ(Log(), "|zero|");
}

Routine EndOfFrames(std::vector<std::string>& log) {
    co_await WaitForEndOfFrame();
    log.push_back("eof1");
    co_await WaitForEndOfFrame();
    log.push_back("eof2");
    co_await Next();
    log.push_back("next");
}

TEST_F(RoutineTest, EndOfFrameWaitResumesAtThisFramesEndAndNotTwiceInOnePass) {
    Frame(0.1, [&] { sched.Start(EndOfFrames(log), nullptr); });
    Frame();
    Frame();
    // The second end-of-frame wait begins during the first frame's closing pass and is held until
    // the second frame's. The Next after it is met in the third frame's normal pass, hence "next"
    // before the last bar.
    EXPECT_EQ(Log(), "|eof1|eof2next|");
}

// Taking the shared_ptr by value keeps the operation alive while the routine waits on it.
Routine AwaitOp(std::shared_ptr<AsyncOperation> op, std::vector<std::string>& log) {
    co_await op;
    log.push_back("loaded");
}

TEST_F(RoutineTest, AsyncOperationResumesTheFrameAfterItIsDone) {
    auto op = std::make_shared<AsyncOperation>();
    int calls = 0;
    op->AddCompleted([&](AsyncOperation& o) {
        ++calls;
        EXPECT_TRUE(o.isDone());
    });
    sched.Start(AwaitOp(op, log), nullptr);
    op->SetProgress(0.5f);
    op->SetProgress(0.2f);  // never backwards
    op->SetProgress(7.0f);  // clamped
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    Frame();
    // Full progress does not finish an operation; the routine waits until Complete is called.
    EXPECT_FALSE(op->isDone());
    op->Complete();
    // A repeated Complete does not call the listeners again.
    op->Complete();
    EXPECT_EQ(calls, 1);
    Frame();
    EXPECT_EQ(Log(), "|loaded|");
    // A late listener runs at once.
    op->AddCompleted([&](AsyncOperation&) { ++calls; });
    EXPECT_EQ(calls, 2);
}

struct Gate : CustomYieldInstruction {
    bool open = false;
    int asked = 0;
    bool keepWaiting() override {
        ++asked;
        return !open;
    }
};
struct Countdown {  // any type with keepWaiting() will do
    int left;
    // Countdown{2} answers true twice and false on the third ask, so it holds a routine for two
    // frames and lets it go on in the third.
    bool keepWaiting() { return left-- > 0; }
};

TEST_F(RoutineTest, CustomYieldsAreAskedOncePerFrame) {
    auto gate = std::make_shared<Gate>();
    sched.Start(
        [](std::shared_ptr<Gate> g, std::vector<std::string>& l) -> Routine {
            co_await g;
            l.push_back("open");
            co_await Countdown{2};
            l.push_back("counted");
        }(gate, log),
        nullptr);
    Frame();
    Frame();
    // Two frames, two asks: the co_await inside Start does not ask.
    EXPECT_EQ(gate->asked, 2);
    gate->open = true;
    for (int i = 0; i < 4; ++i) Frame();
    // The gate opens in frame three. The countdown is then asked in frames four, five and six, and
    // "counted" appears in the sixth.
    EXPECT_EQ(Log(), "||open|||counted|");
}

// Has three suspension-to-suspension steps: "c0" up to the foreign value, "c1" up to Next, then
// either "c2" or the exception.
Routine Child(std::vector<std::string>& log, bool fail) {
    log.push_back("c0");
    co_yield StepState::Failed;  // reaches the owner's handler
    log.push_back("c1");
    co_await Next();
    if (fail) throw std::runtime_error("child broke");
    log.push_back("c2");
}

Routine Parent(std::vector<std::string>& log, bool fail, bool catchIt) {
    log.push_back("p0");
    if (catchIt) {
        try {
            co_await Child(log, fail);
        } catch (const std::exception& e) {
            log.push_back(std::string("caught:") + e.what());
        }
    } else {
        co_await Child(log, fail);
    }
    log.push_back("p1");
    co_await Next();
    log.push_back("p2");
}

TEST_F(RoutineTest, NestedRoutineRunsInsideAndPassesForeignValuesUp) {
    std::vector<Variant> seen;
    auto handler = [&](const Variant& v) {
        seen.push_back(v);
        return ForeignAction::NextFrame;
    };
    sched.Start(Parent(log, false, false), nullptr, handler);
    EXPECT_EQ(Log(), "p0c0");  // parent and child's first step inside Start
    ASSERT_EQ(seen.size(), 1u);
    // StepState::Failed arrives as its number, 0, having passed through the parent to the handler
    // given to Start.
    EXPECT_EQ(seen[0].AsInt(), 0);
    Frame();
    Frame();  // the child ends and the parent goes on in the same step
    Frame();
    EXPECT_EQ(Log(), "p0c0c1|c2p1|p2|");
}

TEST_F(RoutineTest, ExceptionsEndOnlyTheirRoutineOrReachTheParent) {
    Object owner;
    owner.set_name("hero");
    sched.Start(Parent(log, true, true), nullptr);
    RoutineHandle bad = sched.Start(Parent(log, true, false), &owner);
    RoutineHandle fine = sched.Start(Ticker(log, 5), &owner);
    log.clear();
    Frame();
    Frame();
    // First frame: both children log "c1" and the ticker "1". Second frame: the first parent
    // catches and goes on to "p1", the second ends without a mark, and the ticker still logs "2".
    EXPECT_EQ(Log(), "c1c11|caught:child brokep12|");
    EXPECT_FALSE(sched.IsRunning(bad));
    EXPECT_TRUE(sched.IsRunning(fine));
    auto entries = Console::Captured();
    ASSERT_EQ(entries.size(), 1u);  // logged once, by the routine that did not catch it
    EXPECT_EQ(entries[0].type, LogType::Exception);
    EXPECT_EQ(entries[0].message, "child broke");
}

TEST_F(RoutineTest, ForeignValueHandlerDecides) {
    struct Case {
        ForeignAction action;
        const char* log;
    };
    // The value is yielded inside Start, in the first of two frames. The place of "b" shows the
    // action: after the bar for NextFrame, before it for ResumeNow, missing for Stop.
    const Case cases[] = {
        {ForeignAction::NextFrame, "a|b|"},
        {ForeignAction::ResumeNow, "ab||"},
        {ForeignAction::Stop, "a||"},
    };
    for (const Case& c : cases) {
        log.clear();
        int calls = 0;
        Frame(0.1, [&] {
            sched.Start(
                [](std::vector<std::string>& l) -> Routine {
                    l.push_back("a");
                    co_yield true;
                    l.push_back("b");
                }(log),
                nullptr,
                [&](const Variant& v) {
                    ++calls;
                    EXPECT_TRUE(v.AsBool());
                    return c.action;
                });
        });
        Frame();
        EXPECT_EQ(Log(), c.log) << int(c.action);
        EXPECT_EQ(calls, 1);
    }
    // No handler, and a nil value: both just wait a frame.
    log.clear();
    sched.Start(
        [](std::vector<std::string>& l) -> Routine {
            co_yield StepState::Failed;
            l.push_back("x");
            co_yield Variant();
            l.push_back("y");
        }(log),
        nullptr);
    Frame();
    Frame();
    EXPECT_EQ(Log(), "x|y|");
}

// Leaves a mark when the coroutine frame holding it is destroyed, which shows that a stop really
// unwinds the routine's locals, and when.
struct Guard {
    std::vector<std::string>* log;
    ~Guard() { log->push_back("~"); }
};

TEST_F(RoutineTest, StopFromInsideAndStopAllOfAnOwner) {
    Object a, b;
    RoutineHandle self;
    // The handle is passed by reference because it is only known once Start returns. The first
    // Next makes sure the routine reads it after the assignment.
    self = sched.Start(
        [](RoutineScheduler& s, RoutineHandle& me, std::vector<std::string>& l) -> Routine {
            Guard g{&l};
            co_await Next();
            s.Stop(me);
            l.push_back("after-stop");  // runs on to the next suspension
            co_await Next();
            l.push_back("never");
        }(sched, self, log),
        &a);
    sched.Start(Ticker(log, 10), &a);
    sched.Start(Ticker(log, 10), &b);
    log.clear();
    Frame();
    // The stopped routine runs on to its next suspension and is destroyed there, before the two
    // tickers log their "1".
    EXPECT_EQ(Log(), "after-stop~11|");
    EXPECT_FALSE(sched.IsRunning(self));
    sched.StopAll(&a);
    sched.StopAll(nullptr);  // names nothing
    Frame();
    EXPECT_EQ(Log(), "after-stop~11|2|");
    EXPECT_EQ(sched.Count(), 1u);
}

TEST_F(RoutineTest, StoppingANestedRoutineUnwindsBothFrames) {
    Object owner;
    auto inner = [](std::vector<std::string>& l) -> Routine {
        Guard g{&l};
        co_await WaitForSeconds(100);
    };
    // The coroutine reaches the captured inner through this closure, so the closure has to be a
    // named local that outlives that use, not a temporary.
    auto outer = [inner](std::vector<std::string>& l) -> Routine {
        Guard g{&l};
        co_await inner(l);
        l.push_back("never");
    };
    sched.Start(outer(log), &owner);
    Frame();
    sched.StopAll(&owner);
    EXPECT_EQ(Log(), "|~~");

    // A handler may stop the routine that handed it the value.
    log.clear();
    RoutineHandle h;
    // The wait before the yield lets h be assigned before the handler uses it. The handler then
    // answers ResumeNow, but the stop wins and "never" is not logged.
    h = sched.Start(
        [](std::vector<std::string>& l) -> Routine {
            Guard g{&l};
            co_await Next();
            co_yield 5;
            l.push_back("never");
        }(log),
        &owner,
        [&](const Variant&) {
            sched.Stop(h);
            return ForeignAction::ResumeNow;
        });
    Frame();
    EXPECT_EQ(Log(), "~|");
    EXPECT_EQ(sched.Count(), 0u);
}

TEST_F(RoutineTest, DestroyedOwnerEndsItsRoutines) {
    auto owner = std::make_unique<Object>();
    sched.Start(Ticker(log, 10), owner.get());
    // The routine is suspended after "0" when its owner dies. The next frame drops it without
    // resuming it, so no "1" follows.
    owner.reset();
    Frame();
    EXPECT_EQ(sched.Count(), 0u);
    EXPECT_EQ(Log(), "0|");
}

// A driver that steps its steps by hand, the way a start-up chain does: Skipped ends the current
// step at once, anything else is passed on to the scheduler unchanged.
Routine Chain(std::vector<Routine> steps, std::vector<std::string>& log) {
    for (auto& step : steps) {
        while (step.MoveNext()) {
            const YieldInstruction& y = step.Current();
            // Only foreign values are compared, so ordinary waits go straight on. The break leaves
            // the step suspended; it is destroyed later, together with the steps vector.
            if (y.IsForeign() && y.value == Variant(VariantTraits<StepState>::To(StepState::Skipped))) break;
            // y refers into the step, which is not advanced again until this routine resumes.
            co_yield y;
        }
        log.push_back("step");
    }
}

TEST_F(RoutineTest, RoutinesSteppedByHandPassTheirWaitsOn) {
    // Creating a Routine runs none of its body: "s" is logged only when Chain first steps that
    // routine, after the 0.5 second wait.
    std::vector<Routine> steps;
    steps.push_back(Waits(log, 0.5f));
    steps.push_back([](std::vector<std::string>& l) -> Routine {
        l.push_back("s");
        co_yield StepState::Skipped;
        l.push_back("never");
    }(log));
    steps.push_back(Child(log, false));  // its foreign value reaches the handler
    int foreign = 0;
    sched.Start(Chain(std::move(steps), log), nullptr, [&](const Variant&) {
        ++foreign;
        return ForeignAction::ResumeNow;
    });
    Frame(0.3);
    Frame(0.3);
    Frame();
    // The wait ends in the second frame (0.6 of 0.5 seconds). That same step then finishes the
    // first routine, skips out of the second and runs the child through its foreign value, because
    // the handler answers ResumeNow.
    EXPECT_EQ(Log(), "|scaledstepsstepc0c1|c2step|");
    // Chain consumes Skipped itself, so the handler sees only the child's Failed.
    EXPECT_EQ(foreign, 1);

    // Stepping by hand shows exceptions to the caller.
    Routine r = Child(log, true);
    EXPECT_TRUE(r.MoveNext());
    EXPECT_TRUE(r.Current().IsForeign());
    EXPECT_TRUE(r.MoveNext());
    EXPECT_THROW(r.MoveNext(), std::runtime_error);
    // A routine that has thrown counts as finished, and stepping it again just returns false.
    EXPECT_FALSE(r.MoveNext());
}

}  // namespace
