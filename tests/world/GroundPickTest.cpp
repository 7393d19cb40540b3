// Ground picks on a Recast-built mesh and on terrain colliders.
#include <cmath>
#include <random>

#include "WorldFixture.h"
#include "engine/navmesh/NavMesh.h"
#include "engine/physics/Collider.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "support/NavGeometry.h"
#include "world/GameObjectBase.h"

namespace worldtest {
namespace {

using engine::Vector3;

// The column scan as the picks describe it: samples of 1 m from 50 km above down to 50 km below.
// Samples more than 3 m above or below the mesh's heights (0 to 6 here) cannot meet it within 2 m,
// so the scan runs the same samples only over the heights where they can.
bool LiteralColumn(float x, float z, float& fromY) {
    const float top = fromY + 50000, bottom = fromY - 50000;
    for (float h = top - std::max(0.0f, std::floor(top - 9)); h > bottom && h > -3; h -= 1) {
        engine::NavMeshHit hit;
        if (engine::NavMesh::Active()->SamplePosition(Vector3(x, h, z), hit, 2)) {
            fromY = hit.position.y;
            return true;
        }
    }
    return false;
}

class GroundPick : public WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        engine::TagManager::SetLayerName(12, "Terrain");
        engine::TagManager::SetLayerName(13, "Building");
        // A 40 x 40 m floor at y 0 and an upper floor at y 6 over x, z in [-5, 5].
        std::vector<Vector3> v;
        std::vector<int> idx;
        testgeo::AddGrid(v, idx, -20, -20, 20, 20, 8, 8, [](float, float) { return 0.0f; });
        testgeo::AddGrid(v, idx, -5, -5, 5, 5, 2, 2, [](float, float) { return 6.0f; });
        mesh = engine::NavMesh::Build(v, idx);
        engine::NavMesh::SetActive(mesh.get());
        // Terrain at y 0 with a hole over x, z in [10, 14]; a building roof at y 3 over x in [-18, -14].
        auto* ground = engine::GameObject::Create("terrain");
        ground->set_layer(12);
        auto* mc = ground->AddComponent<engine::MeshCollider>();
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j) {
                float x0 = -20 + 4.0f * float(i), z0 = -20 + 4.0f * float(j);
                if (x0 == 12 && z0 == 12) continue;
                testgeo::AddGrid(mc->vertices, mc->triangles, x0, z0, x0 + 4, z0 + 4, 1, 1,
                                 [](float, float) { return 0.0f; });
            }
        auto* roof = engine::GameObject::Create("roof");
        roof->set_layer(13);
        roof->transform()->set_position({-16, 2.5f, 0});
        roof->AddComponent<engine::BoxCollider>()->size = {4, 1, 4};
        auto* npc = engine::GameObject::Create("npc");  // not in the mask
        npc->set_layer(3);
        npc->transform()->set_position({0, 1, 8});
        npc->AddComponent<engine::BoxCollider>()->size = {2, 2, 2};
    }
    void TearDown() override {
        engine::NavMesh::SetActive(nullptr);
        WorldFixture::TearDown();
    }
    std::unique_ptr<engine::NavMesh> mesh;
};

TEST_F(GroundPick, NavmeshPicksKeepToTheirSideAndHeightLimits) {
    // 3 m above the floor: the position pick fails but keeps the floor's x and z; the height pick succeeds.
    Vector3 r;
    // (Away from the upper floor, whose edge would be the nearer sample from up there.)
    EXPECT_FALSE(GameObjectBase::PickNavmeshPosSafe({15, 3, 15}, r));
    EXPECT_NEAR(r.x, 15, 0.05f);
    EXPECT_NEAR(r.z, 15, 0.05f);
    EXPECT_EQ(r.y, 3);
    float y = 3;
    EXPECT_TRUE(GameObjectBase::PickNavmeshYSafe(15, y, 15));
    EXPECT_NEAR(y, 0, 0.2f);
    EXPECT_NEAR(GameObjectBase::PickY(15, 3, 15), 0, 0.2f);
    Vector3 near = GameObjectBase::PickPos({15, 1, 15});
    EXPECT_NEAR(near.y, 0, 0.2f);

    // 1 m beside the mesh edge (the mesh ends about an agent radius inside the geometry): both fail.
    Vector3 beside(20.6f, 0, 0);
    EXPECT_FALSE(GameObjectBase::PickNavmeshPosSafe(beside, r));
    EXPECT_EQ(r, beside);
    y = 0.5f;
    EXPECT_FALSE(GameObjectBase::PickNavmeshYSafe(20.6f, y, 0));
    EXPECT_EQ(y, 0.5f);
    EXPECT_EQ(GameObjectBase::PickNavmeshY(20.6f, 0.5f, 0), 0.5f);

    // Samples start D / 2 above: from 8 m below the upper floor (y -2) the default D 15 starts at
    // 5.5 and finds the lower floor; D 30 starts at 13 and searches within 30, nearest the upper one.
    y = -2;
    ASSERT_TRUE(GameObjectBase::PickNavmeshYSafe(0, y, 0));
    EXPECT_NEAR(y, 6, 0.2f);  // 5.5 is nearer 6 than 0
    GameObjectBase::DefaultPosSampleDistance() = 30;
    y = -9;
    ASSERT_TRUE(GameObjectBase::PickNavmeshYSafe(0, y, 0));  // starts at 6
    EXPECT_NEAR(y, 6, 0.2f);
    y = -40;  // starts at -25: 25 m from the floor, inside 30
    ASSERT_TRUE(GameObjectBase::PickNavmeshYSafe(8, y, 8));
    EXPECT_NEAR(y, 0, 0.2f);
    GameObjectBase::DefaultPosSampleDistance() = 15;
    y = -40;  // starts at -32.5: nothing within 15
    EXPECT_FALSE(GameObjectBase::PickNavmeshYSafe(8, y, 8));
}

TEST_F(GroundPick, TerrainPicksFollowTheMaskAndAnswerZeroOverAHole) {
    EXPECT_FLOAT_EQ(GameObjectBase::PickTerrainY(0, 1, 0), 0);
    EXPECT_FLOAT_EQ(GameObjectBase::PickTerrainY(-16, 1, 0), 3);  // the roof
    EXPECT_EQ(GameObjectBase::PickTerrainPos({-16, 4, 1}), Vector3(-16, 3, 1));
    EXPECT_FLOAT_EQ(GameObjectBase::PickTerrainY(0, 3, 8), 0);  // through the npc's box
    // The hole: nothing within 7.5 m above or below: 0, not the given height.
    EXPECT_EQ(GameObjectBase::PickTerrainY(13, 5, 13), 0);
    // Beyond the ray's reach: the roof is 8 m below a point at 11.
    EXPECT_EQ(GameObjectBase::PickTerrainY(-16, 11, 0), 0);
    GameObjectBase::DefaultPosSampleDistance() = 30;
    EXPECT_FLOAT_EQ(GameObjectBase::PickTerrainY(-16, 11, 0), 3);
    EXPECT_EQ(GameObjectBase::moveableMask(), (1 << 12) | (1 << 13));
    GameObjectBase::set_moveableMask(1 << 12);
    EXPECT_FLOAT_EQ(GameObjectBase::PickTerrainY(-16, 4, 0), 0);  // through the roof to the ground
}

TEST_F(GroundPick, ColumnPickFindsTheTopFloorAndEqualsTheLiteralScan) {
    float y = 0;
    engine::Console::StartCapture();
    ASSERT_TRUE(GameObjectBase::HighPickNavmeshYSafe(0, 0, y));
    auto logged = engine::Console::StopCapture();
    EXPECT_NEAR(y, 6, 0.2f);
    // Each success goes to the engine log at error level.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].type, engine::LogType::Error);
    EXPECT_EQ(logged[0].message.rfind("HighPickNavmeshYSafe 0 ", 0), 0u) << logged[0].message;
    EXPECT_NEAR(GameObjectBase::HighPickNavmeshPos({8, -300, 8}).y, 0, 0.2f);
    EXPECT_EQ(GameObjectBase::HighPickNavmeshPos({40, 7, 40}), Vector3(40, 7, 40));

    std::mt19937 rng(5);
    std::uniform_real_distribution<float> xz(-23, 23), from(-100, 100);
    for (int i = 0; i < 1000; ++i) {
        float x = xz(rng), z = xz(rng), y0 = from(rng);
        float fast = y0, slow = y0;
        bool a = GameObjectBase::HighPickNavmeshYSafe(x, z, fast);
        bool b = LiteralColumn(x, z, slow);
        ASSERT_EQ(a, b) << x << " " << z << " " << y0;
        ASSERT_EQ(fast, slow) << x << " " << z << " " << y0;
    }
}

TEST_F(GroundPick, ScriptsCallThePicksAndChangeTheSettings) {
    StartLua();
    EXPECT_EQ(Eval(R"(
        local ok, y = GameObjectBase.PickNavmeshYSafe(15, 3, 15)
        local ok2, p = GameObjectBase.PickNavmeshPosSafe(Vector3.New(15, 3, 15))
        local hok, hy = GameObjectBase.HighPickNavmeshYSafe(0, 0, 0)
        GameObjectBase.DefaultPosSampleDistance = 30
        local d = GameObjectBase.DefaultPosSampleDistance
        GameObjectBase.moveableMask = 4096
        r = tostring(ok) .. " " .. math.floor(y + 0.5) .. " " .. tostring(ok2) .. " " .. p.y .. " " ..
            tostring(hok) .. " " .. math.floor(hy + 0.5) .. " " .. d .. " " .. GameObjectBase.moveableMask .. " " ..
            GameObjectBase.PickTerrainY(-16, 4, 0) .. " " .. GameObjectBase.PickTerrainPos(Vector3.New(-16, 4, 0)).y ..
            " " .. math.floor(GameObjectBase.PickY(15, 3, 15) + 0.5) .. " " .. math.floor(GameObjectBase.PickNavmeshY(20.6, 0.5, 0) * 10))"),
              "true 0 false 3 true 6 30 4096 0 0 0 5");
}

}  // namespace
}  // namespace worldtest
