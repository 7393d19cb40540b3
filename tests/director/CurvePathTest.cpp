// Curve paths: the maths against an independently computed table, the runner's moves and facings,
// point events per loop type, the self-run through the frame loop and a timeline scrubbing it.
#include <cmath>
#include <sstream>

#include "DirectorFixture.h"

#include "director/DirectorEventClip.h"
#include "director/path/CurvePath.h"

namespace directortest {
namespace {

using engine::Quaternion;
using engine::Vector3;

::testing::AssertionResult Near(Vector3 a, Vector3 b) {
    if (Vector3::Distance(a, b) < 1e-3f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << "," << a.y << "," << a.z << ") vs (" << b.x << "," << b.y
                                         << "," << b.z << ")";
}

TEST(PathMaths, MatchesTheTableComputedFromTheFormulas) {
    std::istringstream in(ReadText(std::filesystem::path(VANTOR_SOURCE_DIR) / "tests/director/data/path_values.txt"));
    std::string kind;
    int splines = 0, speeds = 0;
    while (in >> kind) {
        if (kind == "spline") {
            float v[16];
            for (float& x : v) in >> x;
            const Vector3 got = PathUtility::GetCurvePathPosition({v[0], v[1], v[2]}, {v[3], v[4], v[5]},
                                                                  {v[6], v[7], v[8]}, {v[9], v[10], v[11]}, v[12]);
            EXPECT_TRUE(Near(got, Vector3(v[13], v[14], v[15]))) << "s " << v[12];
            ++splines;
        } else {
            float vb, ve, T, D, t, want;
            in >> vb >> ve >> T >> D >> t >> want;
            EXPECT_NEAR(PathUtility::VariableSpeedMoveDistance(vb, ve, T, D, t), want, 1e-4f)
                << vb << " " << ve << " " << T << " " << D << " t " << t;
            ++speeds;
        }
    }
    EXPECT_GT(splines, 30);
    EXPECT_GT(speeds, 50);
}

struct Pt {
    Vector3 at;
    float s;
    float rest = 0;
    PointType type = PointType::Liner;
};

class CurvePathTest : public DirectorFixture {
protected:
    CurvePath* Rig(std::vector<Pt> pts, DirectorLoopType loop = DirectorLoopType::Once, float pathTime = 1) {
        CurvePath* p = engine::GameObject::Create("path")->AddComponent<CurvePath>();
        runner = engine::GameObject::Create("runner")->transform();
        p->SetMoveObject(runner);
        p->pathType = PathType::AbsolutePath;
        p->loopType = loop;
        p->pathTime = pathTime;
        for (const Pt& q : pts) {
            auto d = std::make_shared<PathPointData>();
            d->position = q.at;
            d->startTimeSub = q.s;
            d->stayTimeSub = q.rest;
            d->pointType = q.type;
            p->points.push_back(d);
        }
        return p;
    }
    Vector3 At(CurvePath* p, float time) {
        p->Run(time);
        return runner->position();
    }
    engine::Transform* runner = nullptr;
};

TEST_F(CurvePathTest, MovesOnStraightSegmentsRestsAndHoldsPastTheEnd) {
    // Segment 0 moves in (0.5 - 0 - 0.25) x 2 = 0.5 s, then rests until point 1's time (1 s).
    CurvePath* p = Rig({{{0, 0, 0}, 0, 0.25f}, {{10, 0, 0}, 0.5f}, {{10, 10, 0}, 1}}, DirectorLoopType::Once, 2);
    p->EditorPlay();
    EXPECT_TRUE(Near(At(p, 0.25f), Vector3(5, 0, 0)));
    EXPECT_TRUE(Near(At(p, 0.5f), Vector3(10, 0, 0)));
    EXPECT_TRUE(Near(At(p, 0.9f), Vector3(10, 0, 0)));
    EXPECT_TRUE(Near(At(p, 1.5f), Vector3(10, 5, 0)));
    // At and past pathTime the last point (fraction 1) is located: nothing moves.
    EXPECT_TRUE(Near(At(p, 2), Vector3(10, 5, 0)));
    EXPECT_TRUE(Near(At(p, 7), Vector3(10, 5, 0)));
}

TEST_F(CurvePathTest, SplineSegmentsPassThroughThePoints) {
    CurvePath* p = Rig({{{0, 0, 0}, 0, 0, PointType::Curve}, {{2, 0, 2}, 0.5f, 0, PointType::Curve}, {{4, 0, 0}, 1}});
    p->EditorPlay();
    EXPECT_TRUE(Near(At(p, 0), Vector3(0, 0, 0)));
    EXPECT_TRUE(Near(At(p, 0.5f), Vector3(2, 0, 2)));
    // Off the straight line between the points (which would give (1, 0, 1)).
    const Vector3 mid = At(p, 0.25f);
    EXPECT_GT(Vector3::Distance(mid, Vector3(1, 0, 1)), 0.05f);
    EXPECT_TRUE(Near(mid, PathUtility::GetCurvePathPosition({2, 0, 2}, {0, 0, 0}, {2, 0, 2}, {4, 0, 0}, 0.5f)));
}

TEST_F(CurvePathTest, RelativePathTurnsAboutTheRunnersStart) {
    CurvePath* p = Rig({{{5, 0, 0}, 0}, {{5, 0, 4}, 1}});
    p->pathType = PathType::RelativePath;
    runner->set_position({1, 2, 3});
    runner->set_rotation(Quaternion::Euler(0, 90, 0));
    p->EditorPlay();
    EXPECT_TRUE(Near(At(p, 0), Vector3(1, 2, 3)));
    // Offset (0, 0, 2) from P[0], turned a quarter about y.
    EXPECT_TRUE(Near(At(p, 0.5f), Vector3(3, 2, 3)));
}

TEST_F(CurvePathTest, DesignatedSpeeds) {
    {  // vb = ve = v and D = v.T: constant speed.
        CurvePath* p = Rig({{{0, 0, 0}, 0}, {{4, 0, 0}, 1}}, DirectorLoopType::Once, 2);
        p->speedType = SpeedType::DesignatedSpeed;
        p->points[0]->speed = p->points[1]->speed = 2;
        p->points[0]->pathLength = 4;
        p->EditorPlay();
        EXPECT_TRUE(Near(At(p, 0.5f), Vector3(1, 0, 0)));
        EXPECT_TRUE(Near(At(p, 1.5f), Vector3(3, 0, 0)));
    }
    {  // isSmoothnessBegin: the distance is measured from where the runner started, over pathLength.
        CurvePath* p = Rig({{{0, 0, 0}, 0}, {{4, 3, 0}, 1}});
        p->speedType = SpeedType::DesignatedSpeed;
        p->isSmoothnessBegin = true;
        p->points[0]->speed = p->points[1]->speed = 5;
        p->points[0]->pathLength = 10;
        runner->set_position({4, -2, 0});
        p->EditorPlay();
        // D = 5: 2.5 covered at t = 0.5, a quarter of the 10 authored.
        EXPECT_TRUE(Near(At(p, 0.5f), Vector3(4, -0.75f, 0)));
    }
}

TEST_F(CurvePathTest, DegenerateLengthsNeverDivide) {
    auto finite = [](Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    {  // pathTime 0: path time 0, the zero-length segment sits at its end.
        CurvePath* p = Rig({{{0, 0, 0}, 0}, {{3, 0, 0}, 1}}, DirectorLoopType::Once, 0);
        p->EditorPlay();
        EXPECT_TRUE(Near(At(p, 0.3f), Vector3(3, 0, 0)));
        EXPECT_TRUE(finite(Vector3(runner->rotation().x, runner->rotation().y, runner->rotation().z)));
    }
    {  // timeScale 0 on a looping path.
        CurvePath* p = Rig({{{0, 0, 0}, 0}, {{3, 0, 0}, 1}}, DirectorLoopType::PingPong, 2);
        p->timeScale = 0;
        p->EditorPlay();
        EXPECT_TRUE(Near(At(p, 0.7f), Vector3(3, 0, 0)));
    }
    {  // Designated speed with pathLength 0; a segment with no move time (its rest takes it all).
        CurvePath* p = Rig({{{0, 0, 0}, 0, 0.5f}, {{2, 0, 0}, 0.5f}, {{2, 2, 0}, 1}});
        p->speedType = SpeedType::DesignatedSpeed;
        p->points[0]->smoothness = 0;
        p->EditorPlay();
        EXPECT_TRUE(Near(At(p, 0.1f), Vector3(2, 0, 0)));
    }
    {  // Fewer than two points move nothing.
        CurvePath* p = Rig({{{5, 5, 5}, 0}});
        runner->set_position({1, 1, 1});
        p->EditorPlay();
        EXPECT_TRUE(Near(At(p, 0.5f), Vector3(1, 1, 1)));
    }
    // Small Loop paths on splines: the parameters stay inside the point list (the sanitizer checks).
    for (int n : {2, 3, 4}) {
        std::vector<Pt> pts;
        for (int i = 0; i < n; ++i)
            pts.push_back({{float(i), 0, float(i % 2)}, float(i) / float(n - 1), 0, PointType::Curve});
        CurvePath* p = Rig(pts, DirectorLoopType::Loop, 3);
        p->timeScale = 1.0f / 3;
        p->EditorPlay();
        for (float t = 0; t < 3; t += 0.1f) EXPECT_TRUE(finite(At(p, t))) << n << " points at " << t;
    }
}

TEST_F(CurvePathTest, SettingTheLegLength) {
    struct Case {
        DirectorLoopType loop;
        float pathTime, set, wantPathTime, wantScale;
    };
    using L = DirectorLoopType;
    const Case cases[] = {
        {L::Once, 4, 3, 3, 1},     {L::Once, 4, 9, 4, 1},  // limited to pathTime
        {L::Loop, 4, 1, 4, 0.25f}, {L::PingPong, 4, -2, 4, 0},  // limited to 0
        {L::Loop, 0, 1, 0, 0},     {L::Once, 0, 1, 0, 1},  // no division by a zero pathTime
    };
    for (const Case& c : cases) {
        CurvePath* p = Rig({{{0, 0, 0}, 0}, {{1, 0, 0}, 1}}, c.loop, c.pathTime);
        p->SetLoopDuration(c.set);
        EXPECT_FLOAT_EQ(p->pathTime, c.wantPathTime) << int(c.loop) << " set " << c.set;
        EXPECT_FLOAT_EQ(p->timeScale, c.wantScale) << int(c.loop) << " set " << c.set;
        EXPECT_FLOAT_EQ(p->LoopDuration(), c.wantPathTime * (c.loop == L::Once ? 1 : c.wantScale));
    }
}

TEST_F(CurvePathTest, ANodeAgentIsNoRunner) {
    CurvePath* p = Rig({{{0, 0, 0}, 0}, {{3, 0, 0}, 1}});
    p->target->set_Object(runner->gameObject());
    runner->set_position({9, 9, 9});
    p->Play();
    EXPECT_FALSE(p->isPlay);
    p->Run(0.5f);
    EXPECT_TRUE(Near(runner->position(), Vector3(9, 9, 9)));
}

// Records each point event: the point index, and going forwards its save index at that clock.
struct PointRecorder : CoreFoundation::IUEventAgentHandler {
    std::function<void()> call;
    void Execute(const CoreFoundation::NValueArray&) override { call(); }
    const engine::TypeInfo& DynamicType() const override { return DirectorEventClip::StaticType(); }
};

TEST_F(CurvePathTest, PointEventsPerLoopTypeAndDirection) {
    struct Case {
        DirectorLoopType loop;
        float last, now;
        const char* passes;
    };
    using L = DirectorLoopType;
    // Points at 0, 0.5 and 1 of a leg of 1 s; "i@k" is point i saving its facing at k.
    const Case cases[] = {
        {L::Once, -1, 0.6f, "0@0 1@1"},
        {L::Once, 0.6f, 1, "2@2"},
        {L::Once, 2, 0.4f, "2 1"},
        {L::Loop, -1, 0.6f, "0@0 1@1"},
        {L::Loop, 0.6f, 1.2f, "2@2 0@2"},
        {L::Loop, 0.6f, 3.2f, "2@2 0@2 1@1 2@2 0@2 1@1 2@2 0@2"},
        {L::Loop, 1.7f, 1.2f, "1"},
        {L::Loop, 3.2f, 0.7f, "0 2 1 2 1 2"},
        {L::PingPong, -1, 0.6f, "0@0 1@1"},
        {L::PingPong, 0.6f, 1.7f, "2@2 1@3"},
        {L::PingPong, 0.6f, 4.2f, "2@2 1@1 0@0 1@1 2@2 1@1 0@0"},
        {L::PingPong, 1.7f, 0.6f, "1 2"},
        {L::PingPong, 4.2f, 1.2f, "0 1 2 1 0 1"},
    };
    for (const Case& c : cases) {
        CurvePath* p = Rig({{{0, 0, 0}, 0}, {{1, 0, 0}, 0.5f}, {{2, 0, 0}, 1}}, c.loop, c.loop == L::Once ? 1 : 10);
        p->timeScale = 0.1f;
        std::string got;
        for (int i = 0; i < 3; ++i) {
            auto h = std::make_shared<PointRecorder>();
            h->call = [&got, p, i] {
                if (!got.empty()) got += " ";
                got += std::to_string(i);
                if (p->currentTime > p->lastTime) got += "@" + std::to_string(p->SaveIndex(i));
            };
            p->points[size_t(i)]->cEvent =
                std::make_shared<CoreFoundation::UEventAgent>(h, CoreFoundation::NValueArray{});
            p->points[size_t(i)]->cEvent->enable = true;
        }
        p->EditorPlay();
        p->lastTime = c.last;
        p->Run(c.now);
        EXPECT_EQ(got, c.passes) << int(c.loop) << " " << c.last << " -> " << c.now;
        // Going back saves no facings.
        if (c.now < c.last) {
            EXPECT_TRUE(p->initForwards.empty());
        }
        p->gameObject()->SetActive(false);
    }
}

TEST_F(CurvePathTest, AHandlerMayEmptyThePointListWhileItIsScanned) {
    CurvePath* p = Rig({{{0, 0, 0}, 0}, {{1, 0, 0}, 0.5f}, {{2, 0, 0}, 1}}, DirectorLoopType::Loop, 10);
    p->timeScale = 0.1f;
    auto h = std::make_shared<PointRecorder>();
    int calls = 0;
    h->call = [&] { ++calls, p->points.clear(); };
    p->points[0]->cEvent = std::make_shared<CoreFoundation::UEventAgent>(h, CoreFoundation::NValueArray{});
    p->points[0]->cEvent->enable = true;
    p->EditorPlay();
    p->Run(3.2f);  // several cycles: the rest of the scan finds no points
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(p->points.empty());
}

TEST_F(CurvePathTest, FacingRulesBlendOverTheirSmoothness) {
    // The runner leaves P[0] along x from the identity facing; every rule below looks along +x, so
    // a quarter into the move (half the smoothness) it faces 45 degrees, past it along x.
    engine::Transform* look = engine::GameObject::Create("look")->transform();
    look->set_position({9, 0, -3});
    look->set_rotation(Quaternion::Euler(0, 90, 0));
    struct Case {
        RunForwardType rule;
        Vector3 targetPos;
        bool applyDefault;
    };
    const Case cases[] = {
        {RunForwardType::LookAtPosition, {4, 0, -3}, false},
        {RunForwardType::FixedDirection, {2, 0, 0}, false},
        {RunForwardType::RunForward, {}, false},
        {RunForwardType::LookAtTarget, {}, false},
        {RunForwardType::TargetForward, {}, false},
        {RunForwardType::FixedDirection, {3, 0, 0}, true},
    };
    const float d = std::sqrt(0.5f);
    for (const Case& c : cases) {
        CurvePath* p = Rig({{{0, 0, -3}, 0}, {{6, 0, -3}, 1}});
        p->isSmoothnessBegin = true;  // absolute: starts from the runner's own place and facing
        runner->set_position({0, 0, -3});
        PathPointData& q = *p->points[0];
        (c.applyDefault ? p->defaultForwardType : q.forwardType) = c.rule;
        (c.applyDefault ? p->defaultTargetPos : q.targetPos) = c.targetPos;
        (c.applyDefault ? p->defaultSmoothness : q.smoothness) = 0.5f;
        q.applyDefault = c.applyDefault;
        q.target->set_Object(look);
        p->defaultTarget->set_Object(look);
        p->EditorPlay();
        p->Run(0);
        p->Run(0.25f);
        EXPECT_TRUE(Near(runner->forward(), Vector3(d, 0, d))) << int(c.rule);
        p->Run(0.75f);
        EXPECT_TRUE(Near(runner->forward(), Vector3(1, 0, 0))) << int(c.rule);
        p->gameObject()->SetActive(false);
    }
}

TEST_F(CurvePathTest, FacingStartsFromTheSavedPointFacingOrTheRunnersOwn) {
    CurvePath* p = Rig({{{0, 0, 0}, 0}, {{0, 0, 6}, 1}});
    p->points[0]->forwardType = RunForwardType::FixedDirection;
    p->points[0]->targetPos = {1, 0, 0};
    p->points[0]->smoothness = 0.5f;
    // Not smoothness-begin: passing P[0] saves the look along its own rule, so no blend shows.
    p->EditorPlay();
    p->Run(0);
    ASSERT_EQ(p->initForwards.size(), 1u);
    p->Run(0.1f);
    EXPECT_TRUE(Near(runner->forward(), Vector3(1, 0, 0)));
    // Entered backwards nothing is saved: the blend starts from where the runner faces.
    p->EditorStop();
    runner->set_rotation(Quaternion::identity());
    p->EditorPlay();
    p->OnReverseEnter();
    p->Run(0.75f);
    EXPECT_TRUE(p->initForwards.empty());
    EXPECT_TRUE(Near(runner->forward(), Vector3(1, 0, 0)));  // w = 1.5, past the blend
    runner->set_rotation(Quaternion::identity());
    p->Run(0.25f);
    const float d = std::sqrt(0.5f);
    EXPECT_TRUE(Near(runner->forward(), Vector3(d, 0, d)));
}

TEST_F(CurvePathTest, SelfRunAdvancesWithScaledTimeAndStopsPastPathTime) {
    CurvePath* p = Rig({{{0, 0, 0}, 0}, {{10, 0, 0}, 1}});
    p->ExecuteId_ = 7;
    std::vector<int> stopped;
    PathManager::Instance().StopFunc = [&](int32_t id) { stopped.push_back(id); };
    runner->set_position({-5, 0, 0});
    engine::Time::set_timeScale(0.5f);
    Frame();  // a first frame has no step
    p->Play();
    EXPECT_TRUE(p->IsSelfRunning());
    Frame();
    Frame();
    EXPECT_NEAR(p->currentTime, 0.25f, 1e-5f);
    EXPECT_TRUE(Near(runner->position(), Vector3(2.5f, 0, 0)));
    for (int i = 0; i < 6; ++i) Frame();
    EXPECT_TRUE(stopped.empty());  // at 1.0: not past
    Frame();
    EXPECT_EQ(stopped, std::vector<int>{7});
    EXPECT_TRUE(Near(runner->position(), Vector3(-5, 0, 0)));
    EXPECT_FALSE(p->isPlay);
    EXPECT_FALSE(p->enabled());
    EXPECT_FALSE(p->gameObject()->activeSelf());
    engine::Time::set_timeScale(1);
}

TEST_F(CurvePathTest, ATimelineScrubsThePathLikeItsSelfRun) {
    // The self-run's positions at 0.25 s steps.
    CurvePath* self = Place(DemoPrefab("Path"))->GetComponentInChildren<CurvePath>();
    engine::Transform* selfRunner = Child(self->gameObject()->transform()->root()->gameObject(), "Runner")->transform();
    self->SetMoveObject(selfRunner);
    std::vector<Vector3> want;
    Frame();
    self->Play();
    for (int i = 0; i < 8; ++i) {
        Frame();
        want.push_back(selfRunner->position());
    }
    self->transform()->root()->gameObject()->SetActive(false);

    DirectorPlayer* player = Load(DemoPrefab("Path"));
    CurvePath* path = player->gameObject()->GetComponentInChildren<CurvePath>();
    engine::Transform* r = Child(player->gameObject(), "Runner")->transform();
    player->Play();
    EXPECT_FALSE(path->IsSelfRunning());
    std::vector<Vector3> forward, back;
    for (int i = 1; i <= 7; ++i) {
        player->Goto(0.25f * float(i));
        player->Tick(0);
        forward.push_back(r->position());
    }
    for (int i = 6; i >= 1; --i) {
        player->Goto(0.25f * float(i));
        player->Tick(0);
        back.push_back(r->position());
    }
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(Near(forward[size_t(i)], want[size_t(i)])) << "forward " << i;
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(Near(back[size_t(i)], want[size_t(5 - i)])) << "back " << i;
    EXPECT_TRUE(Near(forward[3], Vector3(2, 0, 2)));  // the bend at 1 s
    // Frames in between leave the path to the timeline: paused, nothing moves it or stops it.
    player->Pause();
    const Vector3 held = r->position();
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_TRUE(Near(r->position(), held));
    EXPECT_TRUE(path->gameObject()->activeSelf());
    EXPECT_TRUE(path->enabled());
}

}  // namespace
}  // namespace directortest
