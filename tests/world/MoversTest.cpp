// The per-frame movers on the manual clock.
#include <cmath>

#include "WorldFixture.h"
#include "world/Movers.h"

namespace worldtest {
namespace {

using engine::Vector3;

class Movers : public WorldFixture {
protected:
    void Frame(double dt) {
        clock->Advance(dt);
        engine::Time::BeginFrame();
    }
    static bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
};

struct WayLog {
    std::vector<Vector3> dirs, updates;
    int completes = 0, starts = 0;
    void Wire(WayMover& m) {
        m.OnDirChange = [this](Vector3 d) { dirs.push_back(d); };
        m.OnUpdate = [this](Vector3 p) { updates.push_back(p); };
        m.OnComplete = [this] { ++completes; };
        m.OnStart = [this](float) { ++starts; };
    }
};

TEST_F(Movers, WayMoverTurnsOnceAPointAndReportsEveryFrameButThePassingOne) {
    Frame(0.1);
    WayMover m;
    m.pickInterval = 0;
    WayLog log;
    log.Wire(m);
    // A at the origin, B 1 m along +x, C 1 m further along +z.
    std::vector<Vector3> way{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}};
    ASSERT_TRUE(m.Start(way[0], 4, way, 3));
    ASSERT_EQ(log.dirs.size(), 1u);
    EXPECT_NEAR(log.dirs[0].x, 1, 1e-5);
    Frame(0.1);  // 0.4 m
    m.Update();
    Frame(0.1);  // 0.8 m
    m.Update();
    EXPECT_EQ(log.updates.size(), 2u);
    EXPECT_NEAR(log.updates[1].x, 0.8f, 1e-4);
    Frame(0.1);  // passes B: a turn, no report
    m.Update();
    EXPECT_EQ(log.updates.size(), 2u);
    ASSERT_EQ(log.dirs.size(), 2u);
    EXPECT_NEAR(log.dirs[1].z, 1, 1e-5);
    for (int i = 0; i < 5 && m.IsMoving(); ++i) {
        Frame(0.1);
        m.Update();
    }
    EXPECT_FALSE(m.IsMoving());
    EXPECT_EQ(log.completes, 1);
    EXPECT_NEAR(log.updates.back().z, 1, 1e-5);  // the last report is the last point
    EXPECT_EQ(m.GetCurrPointIdx(), -1);
    EXPECT_EQ(m.GetWayCount(), -1);
}

TEST_F(Movers, AStepPastTwoPointsMeasuresTheNextSegmentFromTheFirstPassed) {
    Frame(0.1);
    WayMover m;
    m.pickInterval = 0;
    std::vector<Vector3> way{{0, 0, 0}, {1, 0, 0}, {1.2f, 0, 0}, {5, 0, 0}};
    ASSERT_TRUE(m.Start(way[0], 10, way, 4));
    Frame(0.13);  // 1.3 m: past B (1 m) and C (1.2 m)
    m.Update();
    EXPECT_EQ(m.GetCurrPointIdx(), 3);
    // Toward D from B (4 m), less what is left of the overshoot after C: 0.3 m past B less C's 0.2 m.
    EXPECT_NEAR(m.GetCurrLineLength(), 3.9f, 1e-4);
}

TEST_F(Movers, ServerWaysSkipUnplaceablePointsAndEndOnAOnePointWay) {
    Frame(0.1);
    WayMover m;
    m.pickInterval = 0;
    WayLog log;
    log.Wire(m);
    // Points with a negative x cannot be placed.
    m.PickFunc = [](Vector3 p, Vector3& r) {
        r = {p.x, 2, p.z};
        return p.x >= 0;
    };
    Coodinate2DList way{std::make_shared<Coodinate2D>(0, 0), std::make_shared<Coodinate2D>(-100, 0),
                        std::make_shared<Coodinate2D>(300, 0)};
    ASSERT_TRUE(m.Start({0, 2, 0}, 5, way));
    EXPECT_EQ(m.GetCurrPointIdx(), 2);
    EXPECT_NEAR(m.GetCurrLineLength(), 3, 1e-5);

    // A one-point way ends on its point, not on the previous way's last point.
    log = {};
    log.Wire(m);
    ASSERT_FALSE(m.Start({0, 2, 0}, 5, Coodinate2DList{std::make_shared<Coodinate2D>(250, 150)}));
    EXPECT_EQ(log.completes, 1);
    ASSERT_EQ(log.updates.size(), 1u);
    EXPECT_NEAR(log.updates[0].x, 2.5f, 1e-5);
    EXPECT_NEAR(log.updates[0].z, 1.5f, 1e-5);

    // A very long way of unplaceable points ends without exhausting the stack.
    Coodinate2DList bad(300000, std::make_shared<Coodinate2D>(-100, 0));
    bad[0] = std::make_shared<Coodinate2D>(0, 0);
    EXPECT_FALSE(m.Start({0, 2, 0}, 5, bad));
    // Likewise a long point way passed in one step.
    std::vector<Vector3> dense(300000, Vector3(1e-5f, 0, 0));
    dense[0] = {0, 0, 0};
    ASSERT_TRUE(m.Start(dense[0], 100, dense, int(dense.size())));
    Frame(0.1);
    m.Update();
    EXPECT_FALSE(m.IsMoving());
}

TEST_F(Movers, WayMoverFollowsStraightSlopesWithoutProbes) {
    Frame(0.1);
    WayMover m;
    m.pickInterval = 0;
    std::vector<Vector3> way{{0, 0, 0}, {4, 2, 0}};
    Vector3 at;
    m.OnUpdate = [&](Vector3 p) { at = p; };
    ASSERT_TRUE(m.Start(way[0], 1, way, 2));
    for (int i = 0; i < 4; ++i) {
        Frame(0.25);
        m.Update();
    }
    EXPECT_NEAR(at.x, 1, 1e-4);
    EXPECT_NEAR(at.y, 0.5f, 1e-4);
}

TEST_F(Movers, LineMoverAcceleratesThenCruisesToFinishOnTime) {
    Frame(0.1);
    LineMover m;
    EXPECT_FALSE(m.Start({0, 0, 0}, {0.0005f, 0, 0}, 1, 0));
    Vector3 at;
    int done = 0;
    m.OnUpdate = [&](Vector3 p) { at = p; };
    m.OnComplete = [&] { ++done; };
    ASSERT_TRUE(m.Start({0, 0, 0}, {10, 0, 0}, 1, 0.5f));
    EXPECT_EQ(m.CurrSpeed(), 0);
    clock->Advance(0.25);  // the line mover reads the engine clock, not the frame delta
    Frame(0);
    m.Update();
    EXPECT_NEAR(m.CurrSpeed(), 5, 1e-3);
    clock->Advance(0.3);  // past the acceleration: the rest in the 0.45 s left
    Frame(0);
    m.Update();
    EXPECT_NEAR(m.CurrSpeed(), 8.75f / 0.45f, 1e-3);  // 8.75 m left after 1.25 m, 0.45 s left
    for (int i = 0; i < 10 && m.IsMoving(); ++i) {
        clock->Advance(0.05);
        Frame(0);
        m.Update();
    }
    EXPECT_EQ(done, 1);
    EXPECT_EQ(at.x, 10);
}

TEST_F(Movers, ThrowPeaksAtHalfTimeAndLands) {
    BaseObject* o = Made();
    o->SetPosition({0, 1, 0});
    Frame(0.1);
    ParabolaMover m;
    int ends = 0;
    m.OnEndHandler = [&](BaseObject*) { ++ends; };
    ASSERT_TRUE(m.PlayWithTime(o, {4, 1, 0}, 2, 1));
    float top = -1e9f, topAt = 0;
    for (int i = 1; i <= 30 && m.IsMoving(); ++i) {
        Frame(0.05);
        m.Update(o);
        if (o->Position().y > top) top = o->Position().y, topAt = 0.05f * float(i);
    }
    EXPECT_NEAR(top, 3, 1e-3);
    EXPECT_NEAR(topAt, 0.55f, 0.051f);  // the first frame shows the start height
    EXPECT_EQ(ends, 1);
    EXPECT_NEAR(o->Position().x, 4, 1e-4);
    EXPECT_NEAR(o->Position().y, 1, 1e-4);
}

TEST_F(Movers, TrackRevisionsKeepSpeedOrEndTime) {
    BaseObject* o = Made();
    o->SetPosition({0, 0, 0});
    Frame(0.1);
    TrackMover bySpeed, byTime;
    bySpeed.PlayWithTime(o, {10, 0, 0}, 5, 0);
    EXPECT_NEAR(bySpeed.TotalTime(), 2, 1e-5);
    bySpeed.ReviseTargetPos(o, {20, 0, 0});
    EXPECT_NEAR(bySpeed.MoveSpeed(), 5, 1e-5);
    EXPECT_NEAR(bySpeed.TotalTime(), 4, 1e-5);
    byTime.PlayWithTime(o, {10, 0, 0}, 0, 2);
    byTime.ReviseTargetPos(o, {20, 0, 0});
    EXPECT_NEAR(byTime.TotalTime(), 2, 1e-5);
    EXPECT_NEAR(byTime.MoveSpeed(), 10, 1e-5);
    int ends = 0;
    byTime.OnEndHandler = [&](BaseObject*) { ++ends; };
    for (int i = 0; i < 30 && byTime.IsMoving(); ++i) {
        Frame(0.1);
        byTime.Update(o);
    }
    EXPECT_EQ(ends, 1);
    EXPECT_NEAR(o->Position().x, 19, 1.01);  // ends 0.05 s early, not snapped
}

TEST_F(Movers, DeceleratingMoveStartsFastAndStopsAtTheTarget) {
    BaseObject* o = Made();
    o->SetPosition({0, 0, 0});
    Frame(0.1);
    VariableMover m;
    int ends = 0;
    m.OnEndHandler = [&](BaseObject*) { ++ends; };
    m.PlayWithTime(o, {3, 0, 0}, 3, 0.6f);
    EXPECT_NEAR(m.Speed(), 10, 1e-4);
    EXPECT_NEAR(m.Deceleration(), 16.6667f, 1e-3);
    for (int i = 0; i < 20 && m.IsMoving(); ++i) {
        Frame(0.05);
        m.Update(o);
    }
    EXPECT_EQ(ends, 1);
    EXPECT_NEAR(o->Position().x, 3, 0.03);  // the last frame's step falls after the time
}

TEST_F(Movers, TimesAndSpeedsOfZeroOrLessGiveFinitePositions) {
    BaseObject* o = Made();
    Frame(0.1);
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    ParabolaMover p;
    TrackMover t, late;
    VariableMover v;
    const Case cases[] = {
        {"throw of time 0",
         [&] {
             p.PlayWithTime(o, {3, 0, 0}, 2, 0);
             p.Update(o);
         }},
        {"track by speed 0",
         [&] {
             t.PlayWithTime(o, {3, 0, 0}, 0, 0);
             t.Update(o);
         }},
        {"track revised at its end",
         [&] {
             late.PlayWithTime(o, {3, 0, 0}, 0, 0.1f);
             Frame(0.1);
             late.Update(o);
             late.ReviseTargetPos(o, {6, 0, 0});
             late.moving = true;
             late.Update(o);
         }},
        {"decelerating move of time 0",
         [&] {
             v.PlayWithTime(o, {3, 0, 0}, 3, 0);
             v.Update(o);
         }},
    };
    for (const Case& c : cases) {
        o->SetPosition({0, 0, 0});
        Frame(0.016);
        c.run();
        EXPECT_TRUE(Finite(o->Position())) << c.name;
    }
}

}  // namespace
}  // namespace worldtest
