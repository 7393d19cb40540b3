// Hit reactions ordered from scripts and played by the object's frame updates on a mesh with a wall.
#include <cmath>

#include "WorldFixture.h"
#include "engine/navmesh/NavMesh.h"
#include "support/NavGeometry.h"
#include "world/MovementComponent.h"
#include "world/YingZhiElement.h"

namespace worldtest {
namespace {

using engine::Vector3;

// Builds an object standing on a flat mesh, with a movement component and a hit reaction element
// attached from script, and checks how reactions start, run and end. Reactions are ordered as
// script text. Time passes through Frame, and the object's update then moves the reactions and the
// object along. Results come back two ways: Status exposes the live timer of a reaction type, and
// the script callbacks write to a log that shows whether a reaction ran out or was removed. Frame
// has to precede each update that should consume time.
class HitReactions : public WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        std::vector<Vector3> v;
        std::vector<int> idx;
        // The grid ends at 5.5, and its walkable part stops 0.5 m inside that edge.
        testgeo::AddGrid(v, idx, -20, -10, 5.5f, 10, 8, 8, [](float, float) { return 0.0f; });  // wall at x = 5
        mesh = engine::NavMesh::Build(v, idx);
        engine::NavMesh::SetActive(mesh.get());
        Frame(0.02);
        StartLua();
        obj = Made();
        obj->SetPosition(GameObjectBase::PickPos({0, 0, 0}));
        mc = BaseComponent::Create<MovementComponent>(obj);
        obj->AttachComponent(mc);
        // A fresh movement component reads as moving until its first stop.
        mc->StopMove(true);
        auto g = app::Lua::lua()->GetTable("_G");
        g->RawSet("obj", engine::Variant(static_cast<const engine::Object*>(obj)));
        g->RawSet("mc", engine::Variant(static_cast<const engine::Object*>(mc)));
        // Both callbacks append the name from the table given to Add, so the log tells which
        // reaction ended as well as how.
        app::Lua::Execute(R"(
            log = {}
            t = {name = "hit"}
            function rm(tab) log[#log + 1] = tab.name .. ":end" end
            function force(tab) log[#log + 1] = tab.name .. ":removed" end
            y = YingZhiElement.New(obj, mc, nil)
            obj:AttachComponent(y))");
        obj->RegisterReadyCallBack(nullptr, Callback([] {}));
        obj->Update();
        ASSERT_TRUE(obj->IsObjectReady());
    }
    void TearDown() override {
        // The active mesh is a raw pointer to what the fixture owns, so it is cleared before the
        // mesh member is destroyed.
        engine::NavMesh::SetActive(nullptr);
        WorldFixture::TearDown();
    }
    void Frame(double dt) {
        clock->Advance(dt);
        engine::Time::BeginFrame();
    }
    // Frames of dt through the object's update; the seconds until the status ends (-1 if never).
    double RunWhile(int type, double dt = 0.01, int frames = 1000) {
        // The time counts from this call, not from the add: a 0.5 s status that has already run
        // 0.375 s gives 0.125.
        for (int i = 1; i <= frames; ++i) {
            Frame(dt);
            obj->Update();
            if (!Status(type).Enable) return i * dt;
        }
        return -1;
    }
    YingZhiStatu& Status(int type) {
        return *static_cast<YingZhiElement*>(obj->GetComponent(ComponentType::YINGZHI))->GetStatu(type);
    }
    // Reading also empties the log, so each check sees just the entries since the previous read.
    std::string Log() { return Eval("r = table.concat(log, ',') log = {}"); }

    std::unique_ptr<engine::NavMesh> mesh;
    BaseObject* obj = nullptr;
    MovementComponent* mc = nullptr;
};

TEST_F(HitReactions, TimersKeepTheLongerTimeEndNormallyOrByRemovalAndRejectBadTypes) {
    app::Lua::Execute("y:Add(0, 2, t, rm, force) y:Add(0, 1, t, rm, force)");
    EXPECT_FLOAT_EQ(Status(0).time, 2);
    // The longer time also replaces the table: the log below holds only "second:removed", so the
    // displaced reaction called neither callback and the second Remove did nothing.
    app::Lua::Execute("y:Add(0, 3, {name = 'second'}, rm, force)");
    EXPECT_FLOAT_EQ(Status(0).time, 3);
    app::Lua::Execute("y:Remove(0) y:Remove(0)");
    EXPECT_EQ(Log(), "second:removed");

    app::Lua::Execute("y:Add(1, 0.5, t, rm, force)");
    // Three frames use 0.375 s of 0.5 s. Multiples of 0.125 are exact in binary, which allows the
    // exact comparison below.
    for (int i = 0; i < 3; ++i) {
        Frame(0.125);
        obj->Update();
    }
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(RunWhile(1, 0.125), 0.125);  // the fourth frame leaves 0, below 1e-8
    EXPECT_EQ(Log(), "hit:end");

    // The types used in these tests run from 0 to 5, so 6 and -1 lie just outside; pcall turns the
    // raised error into false.
    EXPECT_EQ(Eval("r = tostring(pcall(y.Add, y, 6, 1, t, rm, force)) .. tostring(pcall(y.Remove, y, -1))"),
              "falsefalse");
    EXPECT_EQ(Eval("r = y.NowTime > 0 and y.DeltaTime > 0 and y.MovementCom == mc"), "true");
}

TEST_F(HitReactions, KnockedFlyingSlidesToTheReachablePointAndKeepsTheRequestedTarget) {
    EXPECT_EQ(Eval("r = y:AddJiFeiWithTime(1, Vector3.New(10, 0, 0), 2, t, rm, nil, force)"), "true");
    float peak = 0;
    double took = 0;
    for (int i = 1; i <= 300 && Status(2).Enable; ++i) {
        Frame(0.01);
        obj->Update();
        peak = std::max(peak, mc->Position().y);
        took = i * 0.01;
    }
    EXPECT_NEAR(took, 1, 0.05);
    EXPECT_NEAR(peak, 2, 0.1);
    // The wall at 5 less a 0.02 m pull-back and a 0.3 m margin gives 4.68, although the target
    // asked for is 10.
    EXPECT_NEAR(mc->Position().x, 5 - 0.32f, 0.3f);
    EXPECT_LT(mc->Position().x, 5);
    EXPECT_EQ(Eval("r = y.JiFeiTargetPos.x"), "10");
    EXPECT_EQ(Log(), "hit:end");

    // No time at all flies the shortest juggle time instead of dividing by zero.
    EXPECT_EQ(Eval("r = y:AddJiFeiWithTime(0, Vector3.New(-3, 0, 0), 1, t, rm, nil, force)"), "true");
    double t0 = RunWhile(2);
    // Also rules out the -1 that stands for a status that never ended.
    EXPECT_GT(t0, 0);
    EXPECT_LT(t0, 0.2);
    EXPECT_TRUE(std::isfinite(mc->Position().x) && std::isfinite(mc->Position().y));
}

TEST_F(HitReactions, AJuggleRisesHangsAndFallsOnSchedule) {
    EXPECT_EQ(Eval("r = y:AddFloat(1, 3, 49.8, t, rm, force)"), "true");
    const FloatStatu& f = *static_cast<FloatStatu*>(&Status(5));
    EXPECT_FLOAT_EQ(f.realHeight, 3);
    // Rising 3 m at 49.8 takes sqrt(2 * 3 / 49.8) = 0.347 s, and the hang fills the rest of the
    // first half second: 0.5 - 0.347 = 0.153.
    EXPECT_NEAR(f.up_time, 0.347, 0.001);
    EXPECT_NEAR(f.stay_time, 0.153, 0.001);
    double atTop = -1, fallFrom = -1, took = 0;
    float peak = 0;
    for (int i = 1; i <= 300 && Status(5).Enable; ++i) {
        Frame(0.01);
        obj->Update();
        took = i * 0.01;
        float h = mc->Position().y;
        // The 1e-4 margin keeps rounding during the hang from moving the time of the top or
        // starting the fall early.
        if (h > peak + 1e-4f) peak = h, atTop = took;
        if (fallFrom < 0 && h < peak - 1e-4f) fallFrom = took;
    }
    EXPECT_NEAR(peak, 3, 0.1);
    EXPECT_NEAR(atTop, 0.347, 0.02);
    EXPECT_NEAR(fallFrom, 0.5, 0.02);  // a hang of about 0.153 s
    EXPECT_NEAR(took, 1, 0.03);  // 0.5 s of fall after the hang
    EXPECT_NEAR(mc->Position().y, 0, 0.15);
    EXPECT_EQ(Log(), "hit:end");
}

// The frame loop runs the scripts before the objects: a reaction added by a script is updated in
// the same frame, and that update counts no time, so a flight keeps to its height.
TEST_F(HitReactions, TheUpdateInTheFrameOfTheAddCountsNoTime) {
    const double dt = 1.0 / 60;
    struct Case {
        const char* add;
        int type;
        float peak;
    } cases[] = {
        {"y:AddFloat(1, 3, 49.8, t, rm, force)", 5, 3},
        {"y:AddJiFeiWithTime(1, Vector3.New(3, 0, 0), 2, t, rm, nil, force)", 2, 2},
        {"y:AddRoll(1, Vector3.New(-1, 0, 0), 3, t, rm, force)", 4, 0},
        {"y:Add(0, 1, t, rm, force)", 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.add);
        // Flights and rolls leave the object elsewhere, so each case starts again from the origin.
        obj->SetPosition(GameObjectBase::PickPos({0, 0, 0}));
        Frame(dt);
        const Vector3 start = mc->Position();
        EXPECT_EQ(Eval(std::string("r = ") + c.add), "true");
        // No Frame call comes between, so the frame delta is still 1/60 s; counting it would leave
        // less than the full second checked below.
        obj->Update();  // the same frame
        EXPECT_NEAR((mc->Position() - start).magnitude(), 0, 1e-5);
        EXPECT_FLOAT_EQ(Status(c.type).time, 1);
        float peak = 0;  // above the ground
        int frames = 0;
        while (Status(c.type).Enable && frames < 200) {
            Frame(dt);
            obj->Update();
            peak = std::max(peak, mc->Position().y - start.y);
            ++frames;
        }
        EXPECT_LE(peak, c.peak + 1e-4f);
        // The top may fall between two frames, so the highest sample can be slightly low.
        EXPECT_GT(peak, c.peak - 0.02f);
        EXPECT_NEAR(frames, 60, 1);  // a second from the add
        EXPECT_EQ(Log(), "hit:end");
    }
}

TEST_F(HitReactions, APushTowardANearWallStopsShortOfItAndRemovalInterruptsIt) {
    obj->SetPosition(GameObjectBase::PickPos({4, 0, 0}));
    const float startX = mc->Position().x;
    EXPECT_EQ(Eval("r = y:AddRoll(1, Vector3.New(1, 0, 0), 3, t, rm, force)"), "true");
    RunWhile(4);
    // From x = 4 to the stopping point at 4.68 leaves 0.68 m.
    EXPECT_NEAR(mc->Position().x - startX, 0.68f, 0.25f);
    EXPECT_LT(mc->Position().x, 5);
    EXPECT_EQ(Log(), "hit:end");

    app::Lua::Execute("y:AddRoll(1, Vector3.New(-1, 0, 0), 3, t, rm, force)");
    // A new frame lets the push consume some time, so the removal meets it under way.
    Frame(0.01);
    obj->Update();
    app::Lua::Execute("y:Remove(4)");
    EXPECT_FALSE(Status(4).Enable);
    EXPECT_EQ(Log(), "hit:removed");

    // A raising callback is logged; the status still ends.
    app::Lua::Execute("y:Add(3, 1, t, rm, function() error('bad reaction') end) y:Clear()");
    // Clear runs the removal callback, and its error must not leave the status enabled.
    EXPECT_FALSE(Status(3).Enable);
    EXPECT_GE(Logged("bad reaction"), 1u);
}

}  // namespace
}  // namespace worldtest
