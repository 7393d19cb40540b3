/*
 * Runs the engine's time keeping on a hand-driven clock, so every delta is exact and no test
 * waits. A frame advances the clock, begins, asks how many fixed steps are due and ends, in that
 * order; scaled time, unscaled time and the fixed-step remainder build up from one frame to the
 * next. Later expectations in a test therefore depend on the frames before them.
 */
#include <gtest/gtest.h>

#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Time.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

class TimeTest : public ::testing::Test {
protected:
    void SetUp() override { clock = Time::UseManualClock(); }
    // Installs a fresh manual clock even after a test has swapped in another one.
    void TearDown() override { Time::UseManualClock(); }
    int Frame(double dt) {
        clock->Advance(dt);
        Time::BeginFrame();
        int n = Time::FixedStepsDue();
        Time::EndFrame();
        return n;
    }
    std::shared_ptr<ManualClock> clock;
};

TEST_F(TimeTest, DeltasScaleAndCapAndCountFrames) {
    EXPECT_EQ(Time::frameCount(), 0);
    Frame(0.1);
    EXPECT_EQ(Time::frameCount(), 1);
    EXPECT_EQ(Time::renderedFrameCount(), 1);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.1f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.1f);

    Time::set_timeScale(0.5f);
    // The real 0.2 s is halved to 0.1 s, so scaled time reaches 0.2 while unscaled time reaches
    // 0.3.
    Frame(0.2);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.1f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.2f);
    EXPECT_FLOAT_EQ(Time::time(), 0.2f);
    EXPECT_FLOAT_EQ(Time::unscaledTime(), 0.3f);

    // A stall: scaled time is capped, unscaled time is not.
    Time::set_timeScale(1);
    Frame(5.0);
    EXPECT_FLOAT_EQ(Time::deltaTime(), Time::maximumDeltaTime());
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 5.0f);
    EXPECT_FLOAT_EQ(Time::unscaledTime(), 5.3f);

    // A clock set back yields a zero step, never a negative one.
    clock->Set(1.0);
    Time::BeginFrame();
    EXPECT_EQ(Time::deltaTime(), 0.0f);
    EXPECT_EQ(Time::frameCount(), 4);
    // This frame was begun but not ended, so it counts as a frame but not as a rendered one.
    EXPECT_EQ(Time::renderedFrameCount(), 3);
}

TEST_F(TimeTest, FixedStepsAccumulateInGameTime) {
    // dt per frame -> fixed steps due that frame (fixedDeltaTime 0.02, max delta 1/3).
    struct Case {
        double dt;
        int steps;
    };
    // The remainder carries over: 0.035 gives one step and leaves 0.015, and the next 0.005
    // completes another. The 10 s stall is cut to 1/3 s, which gives 16 steps and leaves about
    // 0.0133.
    const Case cases[] = {{0.1, 5}, {0.01, 0}, {0.01, 1}, {0.035, 1}, {0.005, 1}, {10.0, 16}};
    for (const Case& c : cases) EXPECT_EQ(Frame(c.dt), c.steps) << "dt " << c.dt;

    Time::set_timeScale(0);
    EXPECT_EQ(Frame(1.0), 0);
    Time::set_timeScale(2);
    // Doubled to 0.1 and added to the leftover 0.0133, this makes 0.1133, or five steps.
    EXPECT_EQ(Frame(0.05), 5);
}

TEST_F(TimeTest, FixedStepReadsFixedValues) {
    Frame(0.05);
    Time::BeginFixedStep();
    EXPECT_TRUE(Time::inFixedTimeStep());
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.02f);
    EXPECT_FLOAT_EQ(Time::time(), 0.02f);
    Time::EndFixedStep();
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.05f);
    EXPECT_FLOAT_EQ(Time::time(), 0.05f);
}

TEST_F(TimeTest, RealtimeAndTickCountFollowTheClock) {
    clock->Advance(1.25);
    EXPECT_FLOAT_EQ(Time::realtimeSinceStartup(), 1.25f);  // live, no frame needed
    auto other = std::make_shared<ManualClock>(4294967.2955);
    Time::SetClock(other);
    // Real time counts from the clock's reading at installation, while the tick count uses the
    // reading itself, in milliseconds modulo 2^32.
    EXPECT_EQ(Time::realtimeSinceStartup(), 0.0f);
    EXPECT_EQ(Time::TickCount(), 4294967295u);
    other->Advance(0.002);
    EXPECT_EQ(Time::TickCount(), 1u);  // wraps like the OS tick
    EXPECT_THROW(other->Advance(-1), ArgumentError);
}

TEST_F(TimeTest, RefusesBadSettingsAndIsReachableByName) {
    EXPECT_THROW(Time::set_timeScale(-1), ArgumentError);
    EXPECT_THROW(Time::set_fixedDeltaTime(0), ArgumentError);
    EXPECT_THROW(Time::set_maximumDeltaTime(NAN), ArgumentError);
    EXPECT_THROW(Time::SetClock(nullptr), ArgumentError);
    const TypeInfo& t = Time::StaticType();
    EXPECT_EQ(TypeRegistry::Instance().Find("Time"), &t);
    t.SetProperty(nullptr, "timeScale", Variant(0.25));
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.25f);
    Frame(0.4);
    // The cap comes before the scale: 0.4 is cut to 1/3 and then quartered to 1/12. Scaling first
    // would give 0.1.
    EXPECT_NEAR(t.GetProperty(nullptr, "deltaTime").AsNumber(), 1.0 / 12, 1e-6);
}

}  // namespace
