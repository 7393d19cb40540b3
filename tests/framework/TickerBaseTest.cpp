#include <gtest/gtest.h>

#include "engine/runtime/Time.h"
#include "framework/timing/LogicTick.h"
#include "framework/timing/TickerBase.h"

using namespace vantor::CoreFoundation;
using vantor::engine::Time;

TEST(TickerBase, StartsAtItsBaseTickAndCountsWraps) {
    uint32_t source = 1000;
    TickerBase t([&] { return source; });
    EXPECT_EQ(t.GetTick(), 0u);
    source = 1500;
    EXPECT_EQ(t.GetTick(), 500u);
    source = 4294967000u;
    EXPECT_EQ(t.GetTick(), 4294967000ull - 1000);
    source = 200;  // wrapped
    EXPECT_EQ(t.GetTick(), (1ull << 32) + 200 - 1000);
    source = 100;  // and again
    EXPECT_EQ(t.GetTick(), (2ull << 32) + 100 - 1000);
}

TEST(TickerBase, PolicyTickersFollowTheEngineClocksFromFirstUse) {
    auto clock = Time::UseManualClock();
    clock->Advance(5.0);
    Time::BeginFrame();
    ITicker& sys = TickerPolicy::SysTicker();
    ITicker& game = TickerPolicy::Ticker();
    EXPECT_EQ(&sys, &TickerPolicy::SysTicker());
    EXPECT_EQ(sys.GetTick(), 0u);
    const uint64_t game0 = game.GetTick();
    EXPECT_EQ(game0, 0u);
    clock->Advance(0.25);
    EXPECT_EQ(sys.GetTick(), 250u);  // live OS tick
    EXPECT_EQ(game.GetTick(), game0);  // game time moves only at a frame start
    Time::set_timeScale(2.0f);
    Time::BeginFrame();
    EXPECT_EQ(game.GetTick(), 500u);
    Time::UseManualClock();
}

TEST(LogicTick, StartsAtRealTimeAndRunsAtItsScale) {
    auto clock = Time::UseManualClock();
    clock->Advance(2.0);
    Time::BeginFrame();
    LogicTick before;
    EXPECT_EQ(before.GetTick(), 2000u);  // read before any Update: real time since start

    // The first update starts at real time and already adds this frame's unscaled step.
    clock->Advance(0.5);
    Time::BeginFrame();
    Time::set_timeScale(3.0f);  // unscaled: the engine's time scale does not reach it
    LogicTick first;
    first.scale = 2.0f;
    first.Update();
    EXPECT_EQ(first.GetTick(), 2500u + 1000u);
    Time::set_timeScale(1.0f);

    for (float scale : {0.5f, 2.0f, 0.0f}) {
        LogicTick l;
        l.scale = scale;
        l.Update();  // starts at real time, this frame's step
        const uint64_t t0 = l.GetTick();
        clock->Advance(0.032);
        Time::BeginFrame();
        l.Update();
        EXPECT_EQ(l.GetTick() - t0, uint64_t(32 * scale + 0.5)) << scale;
    }

    // Hours of 60 Hz frames stay exact to the millisecond.
    LogicTick longRun;
    longRun.Update();
    const uint64_t start = longRun.GetTick();
    for (int i = 0; i < 3 * 3600 * 8; ++i) {
        clock->Advance(0.125);
        Time::BeginFrame();
        longRun.Update();
    }
    EXPECT_EQ(longRun.GetTick() - start, 3ull * 3600 * 1000);
    Time::UseManualClock();
}
