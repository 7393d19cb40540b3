// The movement component and its reachability queries on a Recast-built mesh with walls.
#include <cmath>

#include "WorldFixture.h"
#include "engine/navmesh/NavMesh.h"
#include "engine/navmesh/NavMeshAgent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "support/NavGeometry.h"
#include "world/MovementComponent.h"

namespace worldtest {
namespace {

using engine::Vector3;

float Flat(Vector3 a, Vector3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

class Movement : public WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        // Floor x in [-20, 5.5] (its walkable edge, 0.5 m in, is the wall at x = 5) and an island
        // x in [8, 20] that nothing reaches. A hole x in [-6, -2], z in [-1, 10] makes a corner.
        std::vector<Vector3> v;
        std::vector<int> idx;
        auto flat = [](float, float) { return 0.0f; };
        testgeo::AddGrid(v, idx, -20, -10, 5.5f, -1, 8, 4, flat);
        testgeo::AddGrid(v, idx, -20, -1, -6, 10, 4, 4, flat);
        testgeo::AddGrid(v, idx, -2, -1, 5.5f, 10, 4, 4, flat);
        testgeo::AddGrid(v, idx, 8, -10, 20, 10, 4, 4, flat);
        mesh = engine::NavMesh::Build(v, idx);
        engine::NavMesh::SetActive(mesh.get());
        Frame(0.02);
    }
    void TearDown() override {
        engine::NavMesh::SetActive(nullptr);
        WorldFixture::TearDown();
    }
    void Frame(double dt) {
        clock->Advance(dt);
        engine::Time::BeginFrame();
    }
    // An object on the floor with its movement component in the slot.
    MovementComponent* Mover(Vector3 at) {
        BaseObject* o = Made();
        o->SetDataPosition(GameObjectBase::PickPos(at));  // standing on the mesh
        auto* m = BaseComponent::Create<MovementComponent>(o);
        o->AttachComponent(m);
        m->StopMove(true);  // a fresh component reads as moving until its first stop
        return m;
    }
    void RunUntilStill(MovementComponent* m, int frames = 400) {
        for (int i = 0; i < frames && m->IsMoving(); ++i) {
            Frame(0.05);
            m->Update();
        }
    }
    // Where the floor's edge stops a ray from the origin along +x.
    float Wall() const {
        engine::NavMeshHit hit;
        EXPECT_TRUE(mesh->Raycast({0, 0, 0}, {10, 0, 0}, hit));
        return hit.position.x;
    }
    std::unique_ptr<engine::NavMesh> mesh;
};

TEST_F(Movement, FarthestReachablePointStopsShortOfWallsAndKeepsItsDistance) {
    const float wall = Wall();
    EXPECT_NEAR(wall, 5, 0.25f);
    MovementComponent* m = Mover({0, 0, 0});
    Vector3 r;
    float keep = 0;
    ASSERT_TRUE(m->TryGetCanMovePos({10, 0, 0}, keep, r));
    EXPECT_NEAR(r.x, wall - 0.32f, 0.01f);  // less the ray's 0.02 m pull-back and the 0.3 m margin
    EXPECT_NEAR(r.y, 0, 0.15f);  // on the mesh (heights come in 0.1 m cells)

    keep = 2;
    ASSERT_TRUE(m->TryGetCanMovePos({0, 0, -8}, keep, r));
    EXPECT_NEAR(Flat(r, {0, 0, 0}), 6, 0.01f);  // 8 m free, less the 2 m kept
    EXPECT_EQ(keep, 0);

    keep = 3;
    EXPECT_FALSE(m->TryGetCanMovePos({0, 0, 2}, keep, r));
    EXPECT_EQ(keep, 3);  // closer than the distance to keep: unchanged

    MovementComponent* atWall = Mover({wall - 0.2f, 0, 0});
    keep = 0;
    EXPECT_FALSE(atWall->TryGetCanMovePos({10, 0, 0}, keep, r));
    EXPECT_NEAR(r.x, wall - 0.2f, 0.01f);  // its own mesh point
    EXPECT_NEAR(r.y, 0, 0.15f);

    EXPECT_TRUE(m->IsEnablePos2Pos({0, 0, 0}, {0, 0, -8}));
    EXPECT_FALSE(m->IsEnableArrivePos({10, 0, 0}));
}

TEST_F(Movement, DynamicBlocksCutWaysAtTheFirstBlockedSegment) {
    MovementComponent* m = Mover({0, 0, 0});
    std::vector<Vector3> way{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    int32_t count = 5;
    EXPECT_FALSE(m->CheckWayDynamicBlock(way, count));  // no handler
    std::vector<float> seen;
    m->DynRaycastFunc = [&](Vector3 from, Vector3 to, Vector3& cross) {
        seen.push_back(to.x);
        if (from.x < 2.5f && to.x > 2.5f) {
            cross = {2.5f, 0, 0};
            return true;
        }
        return false;
    };
    EXPECT_TRUE(m->CheckWayDynamicBlock(way, count));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(way[3].x, 2.5f);
    count = 3;  // only the points in use are examined
    seen.clear();
    EXPECT_FALSE(m->CheckWayDynamicBlock(way, count));
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Movement, MoveToPosAnswersForEachReachability) {
    struct Case {
        const char* name;
        Vector3 from, to;
        int want;
    };
    const float wall = Wall();
    const Case cases[] = {
        {"already there", {0, 0, 0}, {0.05f, 0, 0}, 0},
        {"a path", {0, 0, 0}, {0, 0, -8}, 0},
        {"no path, walks to the wall", {0, 0, 0}, {40, 0, 0}, 0},
        {"no path, less than 0.3 m free", {wall - 0.2f, 0, 0}, {40, 0, 0}, 1},
        {"no path, already at the nearest point", {wall - 0.36f, 0, 0}, {40, 0, 0}, 2},
    };
    for (const Case& c : cases) {
        MovementComponent* m = Mover(c.from);
        EXPECT_EQ(m->MoveToPos(false, c.to, 0, 1, 4), c.want) << c.name;
        RunUntilStill(m);
        if (c.want == 2 || c.want == 1) {
            EXPECT_NEAR(m->Position().x, c.from.x, 1e-4) << c.name;
        }
    }
}

TEST_F(Movement, CloseDistanceEndsOnTheFirstSegmentBeforeTheCorner) {
    // Around the hole's corner: start, the corner, then 1 m on to the target.
    MovementComponent* m = Mover({-7, 0, 8});
    Vector3 target(-6.3f, 0, -2.15f);
    auto way = m->InternalGetMoveWay(target);
    ASSERT_TRUE(way);
    ASSERT_EQ(way->size(), 3u);
    Vector3 corner = (*way)[1];
    target = corner + Vector3(0.3f, 0, -0.954f);  // 1 m on, clear of the hole
    way = m->InternalGetMoveWay(target);
    ASSERT_EQ(way->size(), 3u);
    ASSERT_EQ(m->MoveToPos(false, target, 2, 1, 4), 0);
    RunUntilStill(m);
    Vector3 end = m->Position();
    EXPECT_NEAR(Vector3::Distance(end, corner), 1, 0.05f);
    Vector3 a = (*way)[0];
    // On the first segment: the distances to its ends add up to its length.
    EXPECT_NEAR(Vector3::Distance(a, end) + Vector3::Distance(end, corner), Vector3::Distance(a, corner), 0.02f);
    EXPECT_NEAR(end.y, 0, 0.15f);
}

TEST_F(Movement, AMoveWhileWalkingKeepsItsSequenceAndRaisesNoStart) {
    MovementComponent* m = Mover({0, 0, 0});
    int starts = 0, reports = 0;
    m->SetOnWayMove([&](BaseObject*, bool, WayMoveInfoProvider p) {
        ++reports;
        EXPECT_TRUE(p());
    });
    m->GetWayMover()->OnStart = [&, inner = m->GetWayMover()->OnStart](float s) {
        ++starts;
        inner(s);
    };
    int seq = m->SequenceID;
    ASSERT_EQ(m->MoveToPos(true, {0, 0, -8}, 0, 1, 4), 0);
    EXPECT_EQ(m->SequenceID, seq + 1);
    EXPECT_EQ(m->MoveSpeed(), 4);
    Frame(0.1);
    m->Update();
    ASSERT_EQ(m->MoveToPos(true, {-3, 0, -8}, 0, 1, 4), 0);
    EXPECT_EQ(m->SequenceID, seq + 1);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(reports, 2);
    RunUntilStill(m);
    EXPECT_NEAR(m->Position().x, -3, 0.05f);
    EXPECT_NEAR(m->Position().z, -8, 0.05f);
    EXPECT_EQ(m->MoveSpeed(), 0);
    EXPECT_EQ(m->MoveStatus(), MoveType::None);
}

TEST_F(Movement, DirectionIntoAWallTriesHeadingsAroundItThenGivesUp) {
    // Standing at the wall, nothing within 90 degrees of +x can be walked 0.2 m.
    MovementComponent* m = Mover({4.8f, 0, 0});
    std::vector<float> headings;
    m->DynRaycastFunc = [&](Vector3 from, Vector3 to, Vector3&) {
        headings.push_back(std::round(std::atan2(to.z - from.z, to.x - from.x) * 180.0f / 3.14159265f));
        return false;
    };
    EXPECT_FALSE(m->MoveDirection({1, 0, 0}, 1, 4, -1));
    ASSERT_EQ(headings.size(), 31u);  // 30 count, the 31st is made but not used
    // The engine turns clockwise seen from above: a yaw of +d degrees is atan2 -d here.
    const float want[] = {0, 0, 3, -6, 9, -12};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(headings[size_t(i)], want[i]) << i;
    EXPECT_EQ(headings[28], 81);
    EXPECT_EQ(headings[29], -84);
}

TEST_F(Movement, TheSameDirectionEachFrameIsNotReplanned) {
    MovementComponent* m = Mover({0, 0, 0});
    int reports = 0;
    m->SetOnWayMove([&](BaseObject*, bool, WayMoveInfoProvider) { ++reports; });
    ASSERT_TRUE(m->MoveDirection({0, 0, -1}, 1, 4, 5));
    EXPECT_EQ(reports, 1);
    for (int i = 0; i < 5; ++i) {
        Frame(0.05);
        m->Update();
        ASSERT_TRUE(m->MoveDirection({0, 0, -1}, 1, 4, 5));
    }
    EXPECT_EQ(reports, 1);
    ASSERT_TRUE(m->MoveDirection({0, 0, -1}, 1, 6, 5));  // a new speed is a new move
    EXPECT_EQ(reports, 2);
}

TEST_F(Movement, ServerWaysIgnoreStaleSequencesAndSkipUnplaceablePoints) {
    MovementComponent* m = Mover({0, 0, 0});
    m->ServiceObject()->SetIsBlongToLocalPlayer(true);
    m->SequenceID = 5;
    auto pt = [](int x, int z) { return std::make_shared<Coodinate2D>(x, z); };
    Coodinate2DList way{pt(0, 0), pt(6000, 0), pt(0, -500)};  // the middle point is off the mesh
    EXPECT_FALSE(m->MoveServerWay(4, way, 4));
    ASSERT_TRUE(m->MoveServerWay(5, way, 4));
    EXPECT_FALSE(m->MoveServerWay(5, way, 4));  // the same sequence at the same speed
    RunUntilStill(m);
    EXPECT_NEAR(m->Position().z, -5, 0.05f);
    EXPECT_NEAR(m->Position().x, 0, 0.05f);
    // A one-point way puts the object on that point.
    m->MoveServerWay(6, Coodinate2DList{pt(-300, -200)}, 4);
    RunUntilStill(m);
    EXPECT_NEAR(m->Position().x, -3, 0.05f);
    EXPECT_NEAR(m->Position().z, -2, 0.05f);
}

TEST_F(Movement, AFastMoveRefusesOtherCommandsButNotAnotherDash) {
    MovementComponent* m = Mover({0, 0, 0});
    ASSERT_TRUE(m->FastMove({0, 0, -6}, 0.5f, 0, true, 0));
    EXPECT_FALSE(m->CanMove());
    EXPECT_EQ(m->MoveToPos(false, {-3, 0, 0}, 0, 1, 4), 1);
    EXPECT_FALSE(m->MoveDirection({1, 0, 0}, 1, 4, -1));
    EXPECT_GE(Logged("移动操作无法覆盖，当前移动操作:FastMove"), 2u);
    EXPECT_TRUE(m->FastMoveWithOutBlock({-3, 0, 0}, 0.5f, 0, false, 0));
    for (int i = 0; i < 40 && m->IsMoving(); ++i) {
        Frame(0.05);
        m->Update();
    }
    EXPECT_NEAR(m->Position().x, -3, 1e-3);
    EXPECT_TRUE(m->CanMove());
}

TEST_F(Movement, AReportReadAfterTheObjectIsGoneIsEmpty) {
    MovementComponent* m = Mover({0, 0, 0});
    WayMoveInfoProvider kept;
    m->SetOnWayMove([&](BaseObject*, bool, WayMoveInfoProvider p) { kept = std::move(p); });
    ASSERT_EQ(m->MoveToPos(true, {0, 0, -8}, 0, 7, 4), 0);
    ASSERT_TRUE(kept);
    WayMoveInfo* info = kept();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->type, 7);
    EXPECT_EQ(info->beginIdx, 1);
    EXPECT_EQ(info->count, 2);
    m->ServiceObject()->Destroy();
    engine::Lifecycle::ProcessDestroys();
    EXPECT_EQ(kept(), nullptr);
}

TEST_F(Movement, AFreshComponentSwitchesTheAgentOffAndReadsMovingUntilItsFirstStop) {
    BaseObject* o = Made();
    auto* agent = o->Graph()->AddComponent<engine::NavMeshAgent>();
    auto* m = BaseComponent::Create<MovementComponent>(o);
    EXPECT_FALSE(agent->enabled());
    EXPECT_TRUE(m->IsMoving());
    m->StopMove(true);
    EXPECT_FALSE(m->IsMoving());
}

TEST_F(Movement, ScriptsMoveObjectsAndHearStartsAndCompletes) {
    StartLua();
    BaseObject* o = Made();
    o->SetDataPosition({0, 0, 0});
    app::Lua::lua()->GetTable("_G")->RawSet("obj", engine::Variant(static_cast<const engine::Object*>(o)));
    app::Lua::Execute(R"(
        heard = {}
        ObjectInterface = {
            OnMoveStart = function(id) heard[#heard + 1] = "start:" .. tostring(id == obj.InstanceID) end,
            OnMoveComplete = function(id) heard[#heard + 1] = "complete" end,
            OnMoveSpeedChange = function(id) heard[#heard + 1] = "speed" end,
        }
        mc = MovementComponent.New(obj)
        obj:AttachComponent(mc)
        mc:StopMove(true)
        mc:EnableCallbackToLua(true)
        heard = {}
        code = mc:MoveToPos(false, Vector3.New(0, 0, -4), 0, 1, 4)
        c = Coodinate2D.New(100, 200)
    )");
    for (int i = 0; i < 40; ++i) {
        Frame(0.05);
        o->Update();
    }
    EXPECT_EQ(
        Eval("r = code .. '|' .. table.concat(heard, ',') .. '|' .. string.format('%.1f', mc.Position.z) .. '|' .. "
             "tostring(mc.Moving) .. '|' .. mc.SequenceID .. '|' .. c.y_"),
        "0|speed,start:true,speed,complete|-4.0|false|1|200");
    // A server way from the scripts' reusable list, a script block test and the move report.
    app::Lua::Execute(R"(
        local w = mc:GetTempWay(2)
        w[1] = Coodinate2D.New(0, -400)
        w[2] = Coodinate2D.New(200, -400)
        served = mc:MoveServerWay(3, w, 4)
        mc.DynRaycastFunc = RaycastHandler(function(from, to) return to.x > 1.5, Vector3.New(1.5, 0, 0) end)
        blocked, count, cut = mc:CheckWayDynamicBlock({Vector3.New(0, 0, 0), Vector3.New(1, 0, 0), Vector3.New(2, 0, 0)}, 3)
    )");
    for (int i = 0; i < 40; ++i) {
        Frame(0.05);
        o->Update();
    }
    EXPECT_EQ(
        Eval("r = tostring(served) .. '|' .. string.format('%.1f', mc.Position.x) .. '|' .. mc.SequenceID .. '|' .. "
             "tostring(blocked) .. '|' .. count .. '|' .. cut[3].x"),
        "true|2.0|3|true|3|1.5");
}

}  // namespace
}  // namespace worldtest
