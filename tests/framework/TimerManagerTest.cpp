#include <gtest/gtest.h>

#include "support/CaptureLog.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/RuntimeState.h"
#include "engine/runtime/Time.h"
#include "framework/FrameworkStates.h"
#include "framework/log/Log.h"
#include "framework/timing/TimerManager.h"

using namespace vantor::CoreFoundation;
using vantor::engine::ManualClock;
using vantor::engine::Time;

namespace {

using vantor::testsupport::CaptureLog;

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = Time::UseManualClock();
        clock->Set(ClockAt(0));
        Time::BeginFrame();
        log = std::make_shared<CaptureLog>();
        Log::SetLogHandler(log);
    }
    void TearDown() override { Time::UseManualClock(); }
    // One frame of the game application: clock, frame start, logic clock, due timers.
    void Frame(double ms) {
        totalMs += ms;
        clock->Set(ClockAt(totalMs));
        Time::BeginFrame();
        TimerManager::Update();
        TimerManager::Execute();
    }
    // Clock readings half a millisecond past whole ones, so the millisecond counts are exact.
    static double ClockAt(double ms) { return (1000.5 + ms) / 1000.0; }
    double totalMs = 0;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<CaptureLog> log;
};

}  // namespace

TEST_F(TimerTest, CascadesThroughLevelOneAndFiresOnTime) {
    TimerManager& m = TimerManager::Get(eTM_Default);
    const uint64_t start = m.GetTick();
    int fired = 0;
    uint64_t firedAt = 0;
    Timer* t = m.CreateTimer(
        300, [&](TimerParams*) { ++fired, firedAt = m.GetTick(); }, false);
    m.AddTimer(t);
    EXPECT_EQ(m.wheel(1).timerCount, 1);  // past level 1's base (start + 256)
    EXPECT_EQ(m.wheel(0).timerCount, 0);
    Frame(256);  // level 0 wraps: the slot moves down
    EXPECT_EQ(m.wheel(1).timerCount, 0);
    EXPECT_EQ(m.wheel(0).timerCount, 1);
    Frame(43);
    EXPECT_EQ(fired, 0);
    Frame(1);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(firedAt, start + 300);
    EXPECT_EQ(m.wheel(0).timerCount, 0);

    // A timer added by a handler during a long catch-up pass is placed from the true clock and
    // waits for it, even when the pass still has slots to visit.
    int late = 0;
    m.AddTimer(m.CreateTimer(
        10,
        [&](TimerParams*) {
            m.AddTimer(m.CreateTimer(
                100, [&](TimerParams*) { ++late; }, false));
        },
        false));
    Frame(200);
    EXPECT_EQ(late, 0);
    Frame(99);
    EXPECT_EQ(late, 0);
    Frame(1);
    EXPECT_EQ(late, 1);
}

TEST_F(TimerTest, OrderZeroDelayAndCatchUp) {
    for (eTimerManager kind : {eTM_Default, eTM_Scale, eTM_Logic}) {
        SCOPED_TRACE(int(kind));
        TimerManager& m = TimerManager::Get(kind);
        std::vector<std::string> order;
        m.AddTimer(m.CreateTimer(
            5, [&](TimerParams*) { order.push_back("a"); }, false));
        m.AddTimer(m.CreateTimer(
            5,
            [&](TimerParams*) {
                order.push_back("b");
                // Delay 0 from inside a pass: the clock stands still within the frame, so it runs now.
                m.AddTimer(m.CreateTimer(
                    0, [&](TimerParams*) { order.push_back("b0"); }, false));
            },
            false));
        m.AddTimer(m.CreateTimer(
            2, [&](TimerParams*) { order.push_back("early"); }, false));
        m.AddTimer(m.CreateTimer(
            0, [&](TimerParams*) { order.push_back("zero"); }, false));
        Frame(10);
        EXPECT_EQ(order, (std::vector<std::string>{"zero", "early", "a", "b", "b0"}));

        // A repeating timer of period 10 catches up once per period in one long frame.
        std::vector<uint64_t> ticks;
        Timer* rep = m.CreateTimer(
            10, [&](TimerParams*) {}, true);
        rep->handler = [&, rep](TimerParams*) { ticks.push_back(rep->runTick); };
        const uint64_t t = rep->runTick;
        m.AddTimer(rep);
        Frame(10);
        ASSERT_EQ(ticks.size(), 1u);
        Frame(30);
        EXPECT_EQ(ticks, (std::vector<uint64_t>{t, t + 10, t + 20, t + 30}));
        EXPECT_EQ(rep->runTick, t + 40);
        EXPECT_EQ(rep->timerID >> 24, t + 40);
        EXPECT_TRUE(m.DeleteTimer(rep->timerID));
    }
}

TEST_F(TimerTest, DeletionIdsAndErrorLog) {
    TimerManager& m = TimerManager::Get(eTM_Default);
    EXPECT_TRUE(m.DeleteTimer(0));
    int fired = 0;
    Timer* t = m.CreateTimer(
        50, [&](TimerParams*) { ++fired; }, false);
    const uint64_t id = m.AddTimer(t);
    EXPECT_EQ(id >> 24, t->runTick);
    EXPECT_EQ(id & 0xffffff, t->seqID);
    EXPECT_TRUE(m.DeleteTimer(id));
    log->lines.clear();
    EXPECT_FALSE(m.DeleteTimer(id));
    ASSERT_EQ(log->lines.size(), 2u);
    EXPECT_EQ(log->lines[1].rfind("E:DeleteTimer Error : runTick:" + std::to_string(id >> 24) +
                                      ",seqID:" + std::to_string(id & 0xffffff) + ",index:",
                                  0),
              0u)
        << log->lines[1];
    Frame(100);
    EXPECT_EQ(fired, 0);

    // A handler deleting its own repeating timer stops it.
    int runs = 0;
    Timer* self = m.CreateTimer(
        5, [&](TimerParams*) {}, true);
    self->handler = [&, self](TimerParams*) {
        ++runs;
        EXPECT_TRUE(m.DeleteTimer(self->timerID));
    };
    m.AddTimer(self);
    Frame(50);
    EXPECT_EQ(runs, 1);

    // Sequence numbers wrap from 16,777,214 to 1.
    TimerManager::SetSeqIDBaseForTests(16777213);
    EXPECT_EQ(TimerManager::GetSeqID(), 16777214u);
    EXPECT_EQ(TimerManager::GetSeqID(), 1u);
}

// A delete lets go of the handler at once, though the timer's slot comes up much later; and two
// waiting timers with one sequence number (after it wraps) are told apart by their full ids.
TEST_F(TimerTest, DeleteReleasesAtOnceAndTellsEqualSequencesApart) {
    TimerManager& m = TimerManager::Get(eTM_Default);
    auto held = std::make_shared<int>(0);
    const uint64_t far = m.AddTimer(m.CreateTimer(
        100000, [held](TimerParams*) { ++*held; }, false));
    EXPECT_EQ(held.use_count(), 2);
    EXPECT_TRUE(m.DeleteTimer(far));
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_FALSE(m.DeleteTimer(far));

    std::vector<int> ran;
    TimerManager::SetSeqIDBaseForTests(40);
    const uint64_t a = m.AddTimer(m.CreateTimer(
        700, [&](TimerParams*) { ran.push_back(1); }, false));
    TimerManager::SetSeqIDBaseForTests(40);
    const uint64_t b = m.AddTimer(m.CreateTimer(
        300, [&](TimerParams*) { ran.push_back(2); }, false));
    ASSERT_EQ(a & 0xffffff, b & 0xffffff);
    EXPECT_TRUE(m.DeleteTimer(a));
    Frame(1000);
    EXPECT_EQ(ran, (std::vector<int>{2}));
    EXPECT_FALSE(m.DeleteTimer(b));  // fired and gone

    // Deleted timers that crowd a far slot are pooled before the slot comes up; the rest still fire.
    ran.clear();
    std::vector<uint64_t> ids;
    for (int i = 0; i < 100; ++i)
        ids.push_back(m.AddTimer(m.CreateTimer(
            1000 + i % 10, [&ran, i](TimerParams*) { ran.push_back(i); }, false)));
    const int pooledBefore = TimerPool::Instance().PooledCount();
    for (int i = 0; i < 100; ++i) {
        if (i % 5 == 0) continue;
        EXPECT_TRUE(m.DeleteTimer(ids[size_t(i)]));
    }
    EXPECT_GE(TimerPool::Instance().PooledCount(), pooledBefore + 40);
    Frame(1100);
    std::sort(ran.begin(), ran.end());
    std::vector<int> kept;
    for (int i = 0; i < 100; i += 5) kept.push_back(i);
    EXPECT_EQ(ran, kept);
    EXPECT_EQ(m.wheel(0).timerCount, 0);
    EXPECT_EQ(m.wheel(1).timerCount, 0);
}

TEST_F(TimerTest, ThrowingHandlerIsLoggedAndThePassGoesOn) {
    TimerManager& m = TimerManager::Get(eTM_Default);
    std::vector<int> ran;
    m.AddTimer(m.CreateTimer(
        1,
        [&](TimerParams*) {
            ran.push_back(1);
            throw std::runtime_error("boom");
        },
        true));
    m.AddTimer(m.CreateTimer(
        1, [&](TimerParams*) { ran.push_back(2); }, false));
    Frame(2);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 1}));  // the failing repeater goes on repeating
    EXPECT_EQ(std::count(log->lines.begin(), log->lines.end(), "X:boom"), 2);

    // A repeating period of 0 is run as 1 ms instead of spinning in one slot.
    int zero = 0;
    Timer* z = m.CreateTimer(
        0, [&](TimerParams*) { ++zero; }, true);
    EXPECT_EQ(z->delay, 1);
    m.AddTimer(z);
    Frame(3);
    EXPECT_EQ(zero, 3);
}

TEST_F(TimerTest, ScaleParametersHoldAndClear) {
    TimerManager& def = TimerManager::Get(eTM_Default);
    def.SetTimeScale(2);
    EXPECT_EQ(def.GetTimeScale(), 1.0f);
    TimerManager& logic = TimerManager::Get(eTM_Logic);
    logic.SetTimeScale(2);
    EXPECT_EQ(logic.GetTimeScale(), 2.0f);
    int fired = 0;
    logic.AddTimer(logic.CreateTimer(100.9, [&](TimerParams*) { ++fired; }));  // cut to 100 ms
    Frame(49);
    EXPECT_EQ(fired, 0);
    Frame(1);  // 50 ms of real time at twice the speed
    EXPECT_EQ(fired, 1);

    // Parameters reach the handler and come back to the pool with the timer.
    auto params = TimerParamPool::Instance().Get(2);
    (*params)[0] = vantor::engine::Variant(7);
    TimerParams* seen = nullptr;
    int value = 0;
    def.AddTimer(def.CreateTimer(
        1, [&](TimerParams* p) { seen = p, value = int((*p)[0].AsInt()); }, false, std::move(params)));
    Frame(1);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(TimerParamPool::Instance().Get(2).get(), seen);  // reused, not remade

    // A timer tied to a node that is gone is neither called nor repeated.
    auto node = std::make_unique<vantor::engine::Object>();
    int tied = 0;
    Timer* t = def.CreateTimer(
        1, [&](TimerParams*) { ++tied; }, true);
    t->SetHoldGameObject(node.get());
    def.AddTimer(t);
    Frame(1);
    node.reset();
    Frame(5);
    EXPECT_EQ(tied, 1);

    // Clear pools every waiting timer without calling it.
    int cleared = 0;
    def.AddTimer(def.CreateTimer(
        10, [&](TimerParams*) { ++cleared; }, false));
    TimerManager::Clear();
    Frame(20);
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(TimerPool::Instance().PooledCount(), 0);
}

// A handler that shuts the game down clears every manager and drops the pools while its own timer
// runs: the pass must neither touch nor re-pool a freed timer, nor run what the clear dropped.
TEST_F(TimerTest, HandlerThatClearsEveryManagerEndsThePassSafely) {
    TimerManager& def = TimerManager::Get(eTM_Default);
    TimerManager& logic = TimerManager::Get(eTM_Logic);
    std::vector<std::string> ran;
    def.AddTimer(def.CreateTimer(
        5, [&](TimerParams*) { ran.push_back("before"); }, false));
    def.AddTimer(def.CreateTimer(
        10,
        [&](TimerParams*) {
            ran.push_back("quit");
            TimerManager::Clear();
            // Added after the clear, in the slot being run: it runs in this pass.
            def.AddTimer(def.CreateTimer(
                0, [&](TimerParams*) { ran.push_back("after"); }, false));
        },
        true, TimerParamPool::Instance().Get(1)));
    def.AddTimer(def.CreateTimer(
        10, [&](TimerParams*) { ran.push_back("same slot"); }, false));
    def.AddTimer(def.CreateTimer(
        300, [&](TimerParams*) { ran.push_back("later"); }, false));
    logic.AddTimer(logic.CreateTimer(
        10, [&](TimerParams*) { ran.push_back("logic"); }, false));
    Frame(400);
    EXPECT_EQ(ran, (std::vector<std::string>{"before", "quit", "after"}));  // the repeater stopped too
    EXPECT_EQ(def.wheel(0).timerCount, 0);
    EXPECT_EQ(logic.wheel(0).timerCount, 0);

    // The wheel goes on working afterwards.
    ran.clear();
    def.AddTimer(def.CreateTimer(
        3, [&](TimerParams*) { ran.push_back("next"); }, false));
    Frame(3);
    EXPECT_EQ(ran, (std::vector<std::string>{"next"}));
}

// ---- Randomised comparison with a brute-force scheduler ----
//
// Both sides run the same scripted timers: keys are structural ("3", "3.1", ...) so the two sides
// name them alike whatever order ties run in. A handler's action depends only on (key, fire count).
// Deletions of timers whose fate is tied to the same millisecond (order among equal run ticks is
// the wheel's own business) are skipped, as the reference decides.

namespace {

struct Action {
    enum Kind { None, Add, DeleteOther, DeleteSelf } kind = None;
    int delay = 0;
    bool loop = false;
    int victimPick = 0;
};

uint64_t Mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    return x ^ (x >> 33);
}

Action ActionFor(const std::string& key, int fire, uint64_t seed) {
    uint64_t h = Mix(std::hash<std::string>()(key) ^ Mix(uint64_t(fire) + seed));
    static const int kDelays[] = {0, 1, 3, 17, 255, 256, 257, 300, 1000, 5000, 70000};
    Action a;
    a.victimPick = int((h >> 20) & 0xffff);
    switch (h % 8) {
        case 0:
        case 1:
            a.kind = Action::Add;
            a.delay = kDelays[(h >> 8) % 11];
            a.loop = ((h >> 12) % 4 == 0) && a.delay >= 3;
            break;
        case 2: a.kind = Action::DeleteOther; break;
        case 3: a.kind = Action::DeleteSelf; break;
        default: break;
    }
    return a;
}

// (manager, frame, run tick, key, fire number)
using Fire = std::tuple<int, int, uint64_t, std::string, int>;
// (manager, frame, key, fire number, victim, result)
using Deletion = std::tuple<int, int, std::string, int, std::string, bool>;

struct RefTimer {
    uint64_t runTick;
    int delay;
    bool loop;
    bool alive = true;
    int fires = 0;
    uint64_t created;
    uint64_t lastFire = ~0ull;
};

// Brute force: every pass scans all timers for the earliest one due.
struct Reference {
    std::map<std::string, RefTimer> timers[3];
    std::vector<Fire> fires;
    std::vector<Deletion> deletions;
    std::map<std::pair<std::string, int>, bool> skipDelete;  // decisions shared with the wheel
    uint64_t seed;
    bool actions = true;

    void Add(int m, const std::string& key, uint64_t now, int delay, bool loop) {
        if (loop && delay < 1) delay = 1;
        timers[m][key] = RefTimer{now + uint64_t(delay), delay, loop, true, 0, now};
    }
    bool Delete(int m, const std::string& key) {
        auto it = timers[m].find(key);
        if (it == timers[m].end() || !it->second.alive) return false;
        it->second.alive = false;  // a running timer also stops repeating
        return true;
    }
    void Pass(int m, int frame, uint64_t now, const std::vector<std::string>& victims) {
        for (;;) {
            auto best = timers[m].end();
            for (auto it = timers[m].begin(); it != timers[m].end(); ++it)
                if (it->second.alive && it->second.runTick <= now &&
                    (best == timers[m].end() || it->second.runTick < best->second.runTick))
                    best = it;
            if (best == timers[m].end()) return;
            const std::string key = best->first;
            RefTimer& t = best->second;
            const uint64_t tick = t.runTick;
            const int fire = t.fires++;
            fires.emplace_back(m, frame, tick, key, fire);
            if (actions) Act(m, frame, now, key, fire, tick, victims);
            RefTimer& after = timers[m][key];
            after.lastFire = tick;
            if (after.alive && after.loop) after.runTick += uint64_t(after.delay);
            else after.alive = false;
        }
    }
    void Act(int m, int frame, uint64_t now, const std::string& key, int fire, uint64_t tick,
             const std::vector<std::string>& victims) {
        Action a = ActionFor(key, fire, seed);
        if (a.kind == Action::Add) Add(m, key + "." + std::to_string(fire), now, a.delay, a.loop);
        if (a.kind == Action::DeleteSelf) deletions.emplace_back(m, frame, key, fire, key, Delete(m, key));
        if (a.kind == Action::DeleteOther && !victims.empty()) {
            const std::string& v = victims[size_t(a.victimPick) % victims.size()];
            auto it = timers[m].find(v);
            bool skip = v != key && it != timers[m].end() &&
                        (it->second.runTick == tick || it->second.lastFire == tick || it->second.created == tick);
            skipDelete[{key, fire}] = skip;
            if (!skip) deletions.emplace_back(m, frame, key, fire, v, Delete(m, v));
        }
    }
};

struct WheelSide {
    struct Held {
        Timer* timer;
        uint32_t seq;
        uint64_t lastId;
    };
    std::map<std::string, Held> held[3];
    std::map<std::string, int> fireCount[3];
    std::vector<Fire> fires;
    std::vector<Deletion> deletions;
    std::vector<std::string> early;
    std::vector<std::pair<uint64_t, uint64_t>> outOfOrder;
    uint64_t lastTickInPass = 0;
    const Reference* ref = nullptr;
    std::vector<std::string> victims;
    int frame = 0;
    bool actions = true;

    uint64_t IdOf(int m, const std::string& key) {
        auto it = held[m].find(key);
        if (it == held[m].end()) return 1;  // never made: an id no timer holds
        Held& h = it->second;
        if (h.timer->seqID == h.seq) h.lastId = h.timer->timerID;  // still ours, not recycled
        return h.lastId;
    }
    void Add(int m, const std::string& key, int delay, bool loop) {
        TimerManager& mgr = TimerManager::Get(eTimerManager(m));
        Timer* t = mgr.CreateTimer(delay, {}, loop);
        t->handler = [this, m, key, t](TimerParams*) { OnFire(m, key, t); };
        held[m][key] = Held{t, t->seqID, t->timerID};
        mgr.AddTimer(t);
    }
    bool Delete(int m, const std::string& key) { return TimerManager::Get(eTimerManager(m)).DeleteTimer(IdOf(m, key)); }
    void OnFire(int m, const std::string& key, Timer* t) {
        TimerManager& mgr = TimerManager::Get(eTimerManager(m));
        const uint64_t tick = t->runTick;
        if (tick > mgr.GetTick()) early.push_back(key);
        if (tick < lastTickInPass) outOfOrder.emplace_back(lastTickInPass, tick);
        lastTickInPass = tick;
        const int fire = fireCount[m][key]++;
        fires.emplace_back(m, frame, tick, key, fire);
        if (!actions) return;
        Action a = ActionFor(key, fire, ref->seed);
        if (a.kind == Action::Add) Add(m, key + "." + std::to_string(fire), a.delay, a.loop);
        if (a.kind == Action::DeleteSelf) deletions.emplace_back(m, frame, key, fire, key, Delete(m, key));
        if (a.kind == Action::DeleteOther && !victims.empty()) {
            auto d = ref->skipDelete.find({key, fire});
            if (d != ref->skipDelete.end() && d->second) return;
            const std::string& v = victims[size_t(a.victimPick) % victims.size()];
            deletions.emplace_back(m, frame, key, fire, v, Delete(m, v));
        }
    }
};

}  // namespace

TEST_F(TimerTest, ThreeManagersAgreeWithBruteForceScheduler) {
    for (uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        // Fresh managers and sequence for each seed; the engine clock stays the fixture's.
        vantor::engine::Runtime fresh{FrameworkStates()};
        Log::SetEnable(false);  // stale deletions log on purpose
        Time::set_maximumDeltaTime(100000.0f);  // game time follows long frames too
        Reference ref;
        ref.seed = seed;
        WheelSide wheel;
        wheel.ref = &ref;
        for (int m = 0; m < 3; ++m) TimerManager::Get(eTimerManager(m));
        std::mt19937_64 rng(seed);
        static const int kDelays[] = {0, 1, 2, 10, 100, 255, 256, 257, 511, 1000, 65535, 65536, 70000, 200000};
        static const double kSteps[] = {0, 1, 1, 3, 16, 16, 33, 100, 255, 256, 257, 1000, 70000};
        int made = 0;
        std::vector<std::string> keys;
        for (int frame = 0; frame < 400; ++frame) {
            const bool finale = frame >= 380;
            // Between frames: add and delete from outside.
            for (int i = 0; i < 3 && !finale; ++i) {
                const int m = int(rng() % 3);
                if (rng() % 3 != 0) {
                    const std::string key = std::to_string(made++);
                    int delay = kDelays[rng() % 14];
                    const bool loop = rng() % 4 == 0 && delay >= 2;
                    if (!loop && rng() % 20 == 0) delay = 20000000 + int(rng() % 1000);  // level 3
                    ref.Add(m, key, TimerManager::Get(eTimerManager(m)).GetTick(), delay, loop);
                    wheel.Add(m, key, delay, loop);
                    keys.push_back(key);
                } else if (!keys.empty()) {
                    const std::string& key = keys[rng() % keys.size()];
                    const bool expected = ref.Delete(m, key);
                    EXPECT_EQ(wheel.Delete(m, key), expected) << "outside delete " << key;
                }
            }
            if (finale) {
                // Stop every repetition, then run far ahead so the long one-shots come due.
                ref.actions = wheel.actions = false;
                for (int m = 0; m < 3; ++m)
                    for (auto& [key, t] : ref.timers[m])
                        if (t.alive && t.loop) {
                            ref.Delete(m, key);
                            EXPECT_TRUE(wheel.Delete(m, key)) << key;
                        }
            }
            // The victims of in-pass deletions: every key named before this frame, on both sides.
            std::vector<std::string> victims;
            for (int m = 0; m < 3; ++m)
                for (auto& kv : ref.timers[m]) victims.push_back(kv.first);
            std::sort(victims.begin(), victims.end());
            victims.erase(std::unique(victims.begin(), victims.end()), victims.end());
            wheel.victims = victims;
            wheel.frame = frame;

            const double step = finale ? 3000000.0 : kSteps[rng() % 13];
            totalMs += step;
            clock->Set(ClockAt(totalMs));
            Time::BeginFrame();
            TimerManager::Update();
            for (int m = 0; m < 3; ++m) ref.Pass(m, frame, TimerManager::Get(eTimerManager(m)).GetTick(), victims);
            for (int m = 0; m < 3; ++m) {
                wheel.lastTickInPass = 0;
                TimerManager::Get(eTimerManager(m)).ExecuteOne();
            }
        }
        std::sort(ref.fires.begin(), ref.fires.end());
        std::sort(wheel.fires.begin(), wheel.fires.end());
        std::sort(ref.deletions.begin(), ref.deletions.end());
        std::sort(wheel.deletions.begin(), wheel.deletions.end());
        EXPECT_GT(ref.fires.size(), 1000u);
        EXPECT_GT(ref.deletions.size(), 50u);
        EXPECT_EQ(wheel.fires == ref.fires, true) << wheel.fires.size() << " vs " << ref.fires.size();
        if (wheel.fires != ref.fires) {
            auto mm = std::mismatch(wheel.fires.begin(), wheel.fires.end(), ref.fires.begin(), ref.fires.end());
            if (mm.first != wheel.fires.end())
                ADD_FAILURE() << "wheel: m" << std::get<0>(*mm.first) << " f" << std::get<1>(*mm.first) << " t"
                              << std::get<2>(*mm.first) << " " << std::get<3>(*mm.first);
            if (mm.second != ref.fires.end())
                ADD_FAILURE() << "ref: m" << std::get<0>(*mm.second) << " f" << std::get<1>(*mm.second) << " t"
                              << std::get<2>(*mm.second) << " " << std::get<3>(*mm.second);
        }
        EXPECT_TRUE(wheel.deletions == ref.deletions) << wheel.deletions.size() << " vs " << ref.deletions.size();
        EXPECT_TRUE(wheel.early.empty());
        EXPECT_TRUE(wheel.outOfOrder.empty());
        for (int m = 0; m < 3; ++m)
            for (int level = 0; level < 5; ++level)
                EXPECT_EQ(TimerManager::Get(eTimerManager(m)).wheel(level).timerCount, 0);
    }
}
