// Ground rectangles against Boost.Geometry, and the dynamic blocks built on them.
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/geometries/segment.hpp>

#include <cmath>
#include <random>

#include "WorldFixture.h"
#include "engine/navmesh/NavMesh.h"
#include "engine/physics/Collider.h"
#include "engine/physics/DebugDraw.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "support/NavGeometry.h"
#include "world/DynamicBlocks.h"
#include "world/WorldRectX.h"

namespace worldtest {
namespace {

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<double>;
using BLine = bg::model::linestring<BPoint>;
using BSeg = bg::model::segment<BPoint>;
using engine::Vector2;
using engine::Vector3;

// Widens to double so that Boost computes the reference answer with more precision than the float
// code under test.
BPoint B(Vector2 v) { return BPoint(v.x, v.y); }

// Each round builds one turned rectangle, then checks a random point and a random segment against
// Boost. Inputs too close to a border or corner are left out, since float and double may rightly
// disagree there.
TEST(GroundRect, RandomTurnedRectanglesAgreeWithBoostGeometry) {
    std::mt19937 rng(3);
    auto U = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    int inside = 0, crossing = 0;
    for (int i = 0; i < 10000; ++i) {
        Vector2 c(U(-10, 10), U(-10, 10));
        // hx and hy are half sizes. Allowing 20 against 3 gives many long thin rectangles, where
        // bounds taken from too few corners would show up.
        float hx = U(0.2f, 20), hy = U(0.2f, 3), a = U(0, 6.2832f);
        Vector2 ax(std::cos(a), std::sin(a)), ay(-std::sin(a), std::cos(a));
        Vector2 p[4] = {c - ax * hx - ay * hy, c + ax * hx - ay * hy, c + ax * hx + ay * hy, c - ax * hx + ay * hy};
        WorldRectX r;
        r.FromPoints(p[0], p[1], p[2], p[3]);
        // The first corner is repeated to close the outline. As a line rather than an area it
        // yields only border crossings, so a segment lying wholly inside gives no cuts, which is
        // what IsLineCrossRect is expected to report too.
        BLine ring{B(p[0]), B(p[1]), B(p[2]), B(p[3]), B(p[0])};
        bg::model::polygon<BPoint, false> poly;
        bg::assign_points(poly, ring);
        // Puts the ring into the orientation and closure that the polygon type asks for, which
        // covered_by relies on.
        bg::correct(poly);

        Vector2 q(c.x + U(-25, 25), c.y + U(-25, 25));
        if (bg::distance(B(q), ring) > 1e-3) {
            // covered_by counts the border as inside, unlike Boost's within, matching
            // IsPointInRect's inclusive borders.
            bool want = bg::covered_by(B(q), poly);
            ASSERT_EQ(r.IsPointInRect(q), want) << r.ToString() << " " << q.x << "," << q.y;
            inside += want;
        }

        Vector2 s(c.x + U(-30, 30), c.y + U(-30, 30)), e(c.x + U(-30, 30), c.y + U(-30, 30));
        BSeg seg(B(s), B(e));
        std::vector<BPoint> cuts;
        bg::intersection(BLine{B(s), B(e)}, ring, cuts);
        // Skip segments that pass within a hair of a corner or a side end.
        bool clean = bg::distance(B(s), ring) > 1e-3 && bg::distance(B(e), ring) > 1e-3;
        for (const Vector2& corner : p) clean = clean && bg::distance(B(corner), seg) > 1e-3;
        if (!clean) continue;
        ASSERT_EQ(r.IsLineCrossRect(s, e), !cuts.empty()) << i;
        Vector2 got;
        bool hit = r.GetLineNearCrossPoint(s, e, got);
        ASSERT_EQ(hit, !cuts.empty()) << i;
        if (!hit) {
            // Without a crossing the output is still written: it becomes the segment's end, so a
            // caller can use it as the place the move reaches.
            EXPECT_EQ(got, e);
            continue;
        }
        ++crossing;
        // Boost returns the cuts in no order to rely on, so the one nearest the start is searched
        // for; that is where the move first meets the rectangle.
        BPoint best = cuts[0];
        for (auto& pt : cuts)
            if (bg::distance(pt, B(s)) < bg::distance(best, B(s))) best = pt;
        // The expected stop lies 0.1 short of the crossing on each axis separately, not 0.1 along
        // the line, and never backs past the start. An offset of 3 becomes 2.9, -3 becomes -2.9,
        // and 0.05 becomes 0.
        auto back = [](double v) { return v > 0 ? std::max(v - 0.1, 0.0) : std::min(v + 0.1, 0.0); };
        EXPECT_NEAR(got.x, s.x + back(best.x() - s.x), 1e-3) << i;
        EXPECT_NEAR(got.y, s.y + back(best.y() - s.y), 1e-3) << i;
    }
    // Guards against an empty success: if the random ranges stopped producing inside points or
    // crossings, the comparisons above would pass without testing much.
    EXPECT_GT(inside, 200);
    EXPECT_GT(crossing, 1000);
}

TEST(GroundRect, BordersSidesAndCollinearSegments) {
    WorldRectX r;
    // The last two arguments are half sizes, so this rectangle spans x -2 to 2 and y -1 to 1. The
    // checks below depend on these numbers.
    r.FromCenterPos({0, 0}, 2, 1);
    EXPECT_EQ(r.ToString(), "[p1:[x:-2,y:-1],p2:[x:2,y:-1],p3:[x:2,y:1],p4[x:-2,y:1]]");
    EXPECT_TRUE(r.IsPointInRect({2, 0}));
    EXPECT_FALSE(r.IsPointInRect({2.01f, 0}));
    EXPECT_TRUE(r.IsLineCrossRect({-5, 0}, {5, 0}));
    // Crossing means meeting a side. A segment wholly inside touches none and gives false, so code
    // that must catch a start inside needs IsPointInRect as well.
    EXPECT_FALSE(r.IsLineCrossRect({-1, 0}, {1, 0}));
    Vector2 p;
    ASSERT_TRUE(r.GetLineNearCrossPoint({-5, 0}, {5, 0}, p));
    // The side is met at x -2, 3 from the start; 0.1 less leaves 2.9, and -5 + 2.9 = -2.1. On y
    // the offset is 0 and stays exactly 0.
    EXPECT_NEAR(p.x, -2.1f, 1e-5f);
    EXPECT_EQ(p.y, 0);
    // True from the rough filters means the input can be skipped. False only means it needs the
    // exact test: {4, 0} is kept below although that point lies 2 outside the right side.
    EXPECT_TRUE(r.RoughFiltLineCross({50, 50}, {60, 50}));
    EXPECT_TRUE(r.RoughFiltRectCross({10, 0}, 1));
    EXPECT_FALSE(r.RoughFiltRectCross({4, 0}, 1));

    WorldRectX neg;
    neg.FromCenterPos({1, 1}, -2, 3);
    // A negative half size swaps the corners, as p1 is the centre minus the half sizes: 1 - (-2) =
    // 3 and 1 - 3 = -2. The radius is kept positive, so distance tests still work.
    EXPECT_EQ(neg.p1, Vector2(3, -2));
    EXPECT_EQ(neg.radius, Vector2(2, 3));

    struct Case {
        Vector2 a, b, c, d;
        bool cross;
        Vector2 at;
    } cases[] = {
        {{0, 0}, {4, 0}, {2, 0}, {6, 0}, true, {2, 0}},  // overlap: its point nearest a
        {{4, 0}, {0, 0}, {2, 0}, {6, 0}, true, {4, 0}},  // a inside cd: a itself
        {{0, 0}, {1, 0}, {2, 0}, {6, 0}, false, {0, 0}},  // same line, apart
        {{0, 0}, {2, 0}, {2, 0}, {6, 0}, true, {2, 0}},  // end to end
        {{0, 0}, {0, 4}, {0, 5}, {0, 3}, true, {0, 3}},  // vertical, reversed cd
        {{1, 1}, {1, 1}, {0, 0}, {2, 2}, true, {1, 1}},  // a point on cd
        {{1, 2}, {1, 2}, {0, 0}, {2, 2}, false, {0, 0}},  // a point beside cd's line
        {{0, 0}, {4, 0}, {0, 1}, {4, 1}, false, {0, 0}},  // parallel
        {{0, 0}, {4, 4}, {0, 4}, {4, 0}, true, {2, 2}},  // crossing
    };
    for (const Case& k : cases) {
        // Starts at a value no case expects, so the comparison proves that the output is written
        // every time, including {0, 0} when there is no crossing.
        Vector2 at(9, 9);
        EXPECT_EQ(WorldRectX::IsLineCross(k.a, k.b, k.c, k.d), k.cross) << k.a.x << "," << k.a.y;
        EXPECT_EQ(WorldRectX::GetLineCrossPoint(k.a, k.b, k.c, k.d, at), k.cross);
        EXPECT_EQ(at, k.at) << k.a.x << "," << k.a.y;
    }

    // A move along the rectangle's bottom side enters where the side begins, not at NaN.
    ASSERT_TRUE(r.GetLineNearCrossPoint({-5, -1}, {5, -1}, p));
    EXPECT_NEAR(p.x, -2.1f, 1e-5f);
    EXPECT_EQ(p.y, -1);

    // A long thin rectangle turned so its second diagonal reaches past the first: points near p2
    // are not thrown out by the quick test.
    WorldRectX thin;
    float a = 0.05f;
    Vector2 ax(std::cos(a), std::sin(a)), ay(-std::sin(a), std::cos(a));
    // The turn puts p2 at about x 20.02 but p3 at only about 19.93, so a box spanned by p1 and p3
    // alone would be too narrow at p2.
    thin.FromPoints(-ax * 20 - ay, ax * 20 - ay, ax * 20 + ay, -ax * 20 + ay);
    EXPECT_TRUE(thin.IsPointInRect(ax * 19.9f - ay * 0.9f));
}

// Gives each test a flat navmesh, from which the block code takes the height of its results.
class Blocks : public WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        std::vector<Vector3> v;
        std::vector<int> idx;
        // A floor at 0.5 (the mesh keeps it at 0.6, a whole number of Recast cells).
        testgeo::AddGrid(v, idx, -20, -20, 20, 20, 4, 4, [](float, float) { return 0.5f; });
        mesh = engine::NavMesh::Build(v, idx);
        // The active mesh is set as a raw pointer while the fixture keeps ownership, so the mesh
        // has to outlive its use as the active one.
        engine::NavMesh::SetActive(mesh.get());
        engine::DebugDraw::Clear();
    }
    void TearDown() override {
        // Deactivated first, before the fixture and its mesh member are destroyed, so that no
        // dangling pointer stays active.
        engine::NavMesh::SetActive(nullptr);
        engine::DebugDraw::Clear();
        WorldFixture::TearDown();
    }
    std::unique_ptr<engine::NavMesh> mesh;
};

TEST_F(Blocks, PassDirectionsOfOneWayBlocks) {
    struct Case {
        // -1 is a special value and is stored as it is, while other angles wrap into 0 to 359: -90
        // + 360 = 270 and 450 - 360 = 90. FixAngle itself knows no special case and turns -1 into
        // 359.
        int16_t set, stored;
    } dirs[] = {{-1, -1}, {-90, 270}, {450, 90}, {720, 0}, {359, 359}};
    for (const Case& c : dirs) {
        DynBlock b;
        b.SetPassDir(c.set);
        EXPECT_EQ(b.passDirection, c.stored) << c.set;
    }
    EXPECT_EQ(DynBlock::FixAngle(-1), 359);
    DynBlock b;
    b.SetPassDir(0);
    struct Heading {
        int16_t dir;
        // A heading passes when it is at most 90 degrees from the pass direction, measured round
        // the circle. From 0, both 90 and 270 are exactly 90 away and pass; 91 and 269 do not.
        bool pass;
    } heads[] = {{90, true}, {91, false}, {180, false}, {269, false}, {270, true}, {0, true}};
    for (const Heading& h : heads) EXPECT_EQ(b.IsDirPassable(h.dir), h.pass) << h.dir;
    // With -1 the block is closed from every side, so even the heading that just passed is now
    // refused.
    b.SetPassDir(-1);
    EXPECT_FALSE(b.IsDirPassable(0));
    // Headings count from the second axis towards the first, as yaw does from +z to +x. {1, 0} is
    // 90, and {-1, -1} is -135, wrapped to 225.
    EXPECT_EQ(DynamicBlocks::TravelDirection({0, 0}, {1, 0}), 90);
    EXPECT_EQ(DynamicBlocks::TravelDirection({0, 0}, {-1, -1}), 225);
}

TEST_F(Blocks, ScriptsPlaceBlocksThatStopMovesAndPushPointsOut) {
    StartLua();
    // Each add in the script appends one field to the expected string, so the order of the calls
    // matters. Height 0.60 comes from the mesh, not from the y passed in. Block 8 first has
    // direction 0, and a move along +x has heading 90, just within the limit; with direction 90
    // the way back has heading 270, 180 away, and is stopped.
    EXPECT_EQ(
        Eval(R"(
        local b = DynamicBlocks.New()
        local from, to = Vector3.New(-5, 0, 0), Vector3.New(5, 0, 0)
        local out = {}
        local function add(x) out[#out + 1] = tostring(x) end
        -- nothing placed yet: free, and the result is the end
        local hit, p = b:Raycast(from, to)
        add(hit) add(p.x)
        b:AddBlockEx(7, -1, Vector2.New(0, 0), 2, 1)
        hit, p = b:Raycast(from, to)
        add(hit) add(string.format("%.2f %.2f %.2f", p.x, p.y, p.z))
        hit, p = b:Raycast(Vector3.New(1, 0, 0.5), to)        -- starting inside: stays
        add(hit) add(p.x .. " " .. p.z)
        add(b:IsPassable(from, to))
        -- a one-way block facing +x lets the move through, and stops the way back
        b:Disable(7)
        add(b:IsPassable(from, to))
        b:AddBlock(8, 0, Vector2.New(-2, -1), Vector2.New(2, -1), Vector2.New(2, 1), Vector2.New(-2, 1))
        add(b:IsPassable(from, to))
        b:RemoveBlock(8)
        b:AddBlock(8, 90, Vector3.New(-2, 9, -1), Vector3.New(2, 9, -1), Vector3.New(2, 9, 1), Vector3.New(-2, 9, 1))
        add(b:IsPassable(from, to)) add(b:IsPassable(to, from))
        hit, p = b:Raycast(to, from)
        add(hit) add(string.format("%.1f", p.x))
        b:RemoveBlock(8)
        b:RemoveBlock(99)
        -- pushed out along the line from the centre; the centre itself goes along +z
        add(b:GetFixedPos(Vector3.New(1, 3, 0)).x)                 -- block 7 is off
        b:Enable(7)
        local f = b:GetFixedPos(Vector3.New(1.03, 3, 0))
        add(string.format("%.2f %.2f %.2f", f.x, f.y, f.z))
        f = b:GetFixedPos(Vector3.New(0, 3, 0))
        add(f.x .. " " .. tostring(f.z > 1 and f.z < 1.15))
        b:Switch(7, false)
        hit = b:Raycast(from, to)
        add(hit)
        r = table.concat(out, "|"))"),
        "false|5|true|-2.10 0.60 0.00|true|1 0.5|false|true|true|true|false|true|2.1|1|2.03 0.60 0.00|0 true|false");
    // The stop drew the block and the move for the development views.
    EXPECT_FALSE(engine::DebugDraw::Lines().empty());
}

TEST_F(Blocks, FootprintOfANodesBox) {
    auto* node = engine::GameObject::Create("gate");
    node->AddComponent<engine::BoxCollider>();
    const auto* rect = DynamicBlocks::GetTransformBoxRect(node->transform());
    ASSERT_NE(rect, nullptr);
    // The first entry is the centre and the next four are the corners in order round the box. Each
    // Vector2 holds world x and, in its y, world z.
    const Vector2 want[5] = {{0, 0}, {-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ((*rect)[size_t(i)], want[i]) << i;

    // Turned a quarter and scaled: the footprint follows the world box.
    node->transform()->set_position({10, 0, 0});
    node->transform()->set_rotation(engine::Quaternion::Euler(0, 90, 0));
    node->transform()->set_localScale({2, 2, 2});
    // Only the extents are compared, because turning the box changes which corner comes first. The
    // loop starts at 1 to leave out the centre, and a unit box scaled by 2 reaches 1 to each side
    // of x 10.
    rect = DynamicBlocks::GetTransformBoxRect(node->transform());
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (int i = 1; i < 5; ++i) {
        minX = std::min(minX, (*rect)[size_t(i)].x);
        maxX = std::max(maxX, (*rect)[size_t(i)].x);
        minZ = std::min(minZ, (*rect)[size_t(i)].y);
        maxZ = std::max(maxZ, (*rect)[size_t(i)].y);
    }
    EXPECT_NEAR(minX, 9, 1e-4f);
    EXPECT_NEAR(maxX, 11, 1e-4f);
    EXPECT_NEAR(minZ, -1, 1e-4f);
    EXPECT_NEAR(maxZ, 1, 1e-4f);

    // No box and a flat (zero) scale: a switched-off box is made without dividing by zero.
    auto* flat = engine::GameObject::Create("flat");
    flat->transform()->set_localScale({1, 0, 1});
    rect = DynamicBlocks::GetTransformBoxRect(flat->transform());
    ASSERT_NE(rect, nullptr);
    auto* made = flat->GetComponent<engine::BoxCollider>();
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->enabled);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(std::isnan(made->size[i]) || std::isinf(made->size[i]));

    // From scripts: a table of five points, nil (and the error) for no node.
    StartLua();
    auto* gate = engine::GameObject::Create("gate2");
    gate->AddComponent<engine::BoxCollider>();
    // Publishes the transform as the Lua global "gate", so the script passes a real node through
    // the same binding that it also calls with nil.
    app::Lua::lua()->GetTable("_G")->RawSet("gate",
                                            engine::Variant(static_cast<const engine::Object*>(gate->transform())));
    EXPECT_EQ(Eval(R"(
        local pts = DynamicBlocks.GetTransformBoxRect(gate)
        local s = {}
        for i, p in ipairs(pts) do s[i] = p.x .. "," .. p.y end
        r = #pts .. " " .. table.concat(s, " ") .. " " .. tostring(DynamicBlocks.GetTransformBoxRect(nil)))"),
              "5 0,0 -0.5,-0.5 -0.5,0.5 0.5,0.5 0.5,-0.5 nil");
    EXPECT_EQ(Logged("GetTransformBoxRect trans为null."), 1u);
    EXPECT_EQ(DynamicBlocks::GetTransformBoxRect(nullptr), nullptr);
    // Logged counts since the start of the test, so this 2 is the script's nil call plus the
    // direct null call above.
    EXPECT_EQ(Logged("GetTransformBoxRect trans为null."), 2u);
    // The larger y decides here although x and z are smaller. In the next pair x and y are equal,
    // so z decides and the smaller one gives -1.
    EXPECT_EQ(DynamicBlocks::Compare({0, 1, 0}, {5, 0, 5}), 1);
    EXPECT_EQ(DynamicBlocks::Compare({1, 0, 0}, {1, 0, 2}), -1);
    // Divides axis by axis and keeps the first value where the divisor is 0: 2 / 2 = 1, 4 stays 4,
    // and 6 / 3 = 2. That is how a flat scale avoids an infinite size.
    EXPECT_EQ(DynamicBlocks::ProcessScale({2, 4, 6}, {2, 0, 3}, false), Vector3(1, 4, 2));
}

}  // namespace
}  // namespace worldtest
