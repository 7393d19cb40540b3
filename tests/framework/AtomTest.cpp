#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime/Time.h"
#include "framework/timing/Atom.h"
#include "framework/log/Log.h"

using namespace vantor::CoreFoundation;
using vantor::engine::Time;
using vantor::engine::Vector3;

namespace {

class AtomTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = Time::UseManualClock();
        Time::set_maximumDeltaTime(10.0f);
        AtomManager::Clear();
    }
    void TearDown() override {
        AtomManager::Clear();
        Time::UseManualClock();
    }
    // A frame of dt seconds, then the atom step.
    void Frame(double dt) {
        clock->Advance(dt);
        Time::BeginFrame();
        AtomManager::Update();
    }
    std::shared_ptr<vantor::engine::ManualClock> clock;
};

struct Probe : Atom {
    std::vector<std::string>* trace;
    std::string name;
    std::function<void()> during;
    Probe(std::vector<std::string>* t, std::string n) : trace(t), name(std::move(n)) {}
    void Update() override {
        trace->push_back(name);
        if (during) during();
    }
};

}  // namespace

TEST_F(AtomTest, StepsACopyOfTheList) {
    std::vector<std::string> trace;
    auto a = std::make_shared<Probe>(&trace, "a");
    auto b = std::make_shared<Probe>(&trace, "b");
    auto c = std::make_shared<Probe>(&trace, "c");
    AtomManager::Add(a);
    AtomManager::Add(a);  // once only
    AtomManager::Add(b);
    // a removes b and adds c while the step runs: b still runs now, c from the next frame.
    a->during = [&] {
        AtomManager::Remove(b.get());
        AtomManager::Add(c);
        a->during = nullptr;
    };
    Frame(0.1);
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "b"}));
    trace.clear();
    Frame(0.1);
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "c"}));
}

TEST_F(AtomTest, AnimerEventsAndMoverLegs) {
    std::vector<std::string> trace;
    auto m = std::make_shared<Mover>();
    m->SetPosition(Vector3(1, 0, 0));
    m->SetTarget(Vector3(1, 0, 0));  // start equals target: done at the first step (Threshold 0.001)
    m->BeginEvent += [&](Animer*) { trace.push_back("begin"); };
    m->UpdateEvent += [&](Atom*) { trace.push_back("update"); };
    m->CompletedEvent += [&](Animer* a) { trace.push_back(a->Completed() ? "completed" : "stopped"); };
    AtomManager::Add(m);
    Frame(0.1);
    EXPECT_TRUE(trace.empty());  // idle until played
    m->Play();
    Frame(0.1);
    EXPECT_EQ(trace, (std::vector<std::string>{"begin", "completed", "update"}));

    // A 3-value mover (Threshold 0) over 10 units at 4 units/s: at 2.5 s it reaches the target.
    auto leg = std::make_shared<Mover>(Vector3(0, 0, 0), Vector3(10, 0, 0), 4.0f);
    EXPECT_EQ(leg->Threshold, 0.0f);
    AtomManager::Add(leg);
    leg->Play();
    Frame(1.0);
    EXPECT_NEAR(leg->Position().x, 4.0f, 1e-4);
    Frame(1.0);
    EXPECT_FALSE(leg->Completed());
    Frame(1.0);  // passes the target: placed exactly on it
    EXPECT_TRUE(leg->Completed());
    EXPECT_EQ(leg->Position(), Vector3(10, 0, 0));

    trace.clear();
    m->Play();
    m->Stop();
    EXPECT_EQ(trace, (std::vector<std::string>{"begin", "stopped"}));
    EXPECT_TRUE(m->Completed());
}

TEST_F(AtomTest, SmoothMoverProfile) {
    // b = e = 0, acceleration 2, deceleration -2, v = 4, L = 10: t1 = 2, s1 = 4, t3 = 2, s2 = 2, t2 = 0.5.
    auto s = std::make_shared<SmoothMover>(Vector3(0, 0, 0), Vector3(10, 0, 0), 4.0f, 2.0f, -2.0f);
    AtomManager::Add(s);
    s->Play();
    EXPECT_FLOAT_EQ(s->firstSegmentTime, 2.0f);
    EXPECT_FLOAT_EQ(s->firstSegmentLength, 4.0f);
    EXPECT_FLOAT_EQ(s->secondSegmentLength, 2.0f);
    EXPECT_FLOAT_EQ(s->secondSegmentTime, 0.5f);
    EXPECT_FLOAT_EQ(s->thirdSegmentTime, 2.0f);
    Frame(1.0);
    EXPECT_NEAR(s->Position().x, 1.0f, 1e-4);  // ½ · 2 · 1²
    Frame(1.25);
    EXPECT_NEAR(s->Position().x, 5.0f, 1e-4);  // cruise: 4 + 4 · 0.25
    Frame(1.75);
    EXPECT_NEAR(s->Position().x, 9.75f, 1e-4);  // 6 + 4 · 1.5 − 1.5²
    EXPECT_FALSE(s->Completed());
    Frame(0.5);
    EXPECT_TRUE(s->Completed());
    EXPECT_EQ(s->Position(), Vector3(10, 0, 0));

    // L = 2: too short to reach cruise speed.
    auto shortLeg = std::make_shared<SmoothMover>(Vector3(0, 0, 0), Vector3(2, 0, 0), 4.0f, 2.0f, -2.0f);
    shortLeg->Play();
    EXPECT_FLOAT_EQ(shortLeg->firstSegmentLength, 2.0f);
    EXPECT_NEAR(shortLeg->firstSegmentTime, 1.41421f, 1e-4);
    EXPECT_EQ(shortLeg->thirdSegmentTime, 0.0f);

    // The setters refuse rates of the wrong sign.
    Log::SetEnable(false);
    shortLeg->SetAcceleration(-1);
    shortLeg->SetDeceleration(1);
    Log::SetEnable(true);
    EXPECT_EQ(shortLeg->Acceleration(), 2.0f);
    EXPECT_EQ(shortLeg->Deceleration(), -2.0f);
    EXPECT_EQ(SmoothMover().Deceleration(), -1.0f);
}
