#include <gtest/gtest.h>

#include "engine/core/Error.h"
#include "engine/navmesh/NavMesh.h"
#include "support/NavGeometry.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

std::unique_ptr<NavMesh> Floor(float slope = 0.0f) {
    std::vector<Vector3> v;
    std::vector<int> i;
    testgeo::AddGrid(v, i, 0, 0, 20, 20, 4, 4, [slope](float x, float) { return slope * x; });
    return NavMesh::Build(v, i);
}

}  // namespace

TEST(NavMesh, BuildsAWalkableFloorAndExportsFrontFacingTriangles) {
    auto mesh = Floor(0.2f);
    NavMeshTriangulation t = mesh->CalculateTriangulation();
    ASSERT_FALSE(t.vertices.empty());
    ASSERT_EQ(t.indices.size() % 3, 0u);
    EXPECT_EQ(t.areas.size(), t.indices.size() / 3);
    for (size_t k = 0; k < t.indices.size(); k += 3) {
        Vector3 a = t.vertices[t.indices[k]], b = t.vertices[t.indices[k + 1]], c = t.vertices[t.indices[k + 2]];
        EXPECT_GE((b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z), 0.0f);
        // Every vertex lies near the slope (within the height sampling error).
        for (Vector3 p : {a, b, c}) EXPECT_NEAR(p.y, 0.2f * p.x, 0.25f);
    }
    // Nothing walkable: a wall only.
    std::vector<Vector3> wall = {{0, 0, 0}, {0, 5, 0}, {5, 5, 0}};
    EXPECT_THROW(NavMesh::Build(wall, {0, 1, 2}), Error);
    EXPECT_THROW(NavMesh::Build(wall, {0, 1, 7}), ArgumentError);
}

TEST(NavMesh, SamplePositionFindsTheTrueNearestWithinTheRadius) {
    auto mesh = Floor();
    NavMeshHit hit;
    ASSERT_TRUE(mesh->SamplePosition({10, 3, 10}, hit, 5.0f));
    EXPECT_NEAR(hit.position.x, 10, 1e-3);
    EXPECT_NEAR(hit.position.y, 0, 0.15);
    EXPECT_NEAR(hit.distance, 3, 0.15);
    // Off the edge: the nearest point is on the eroded border, not below the source.
    ASSERT_TRUE(mesh->SamplePosition({-2, 0, 10}, hit, 4.0f));
    EXPECT_GT(hit.position.x, 0.0f);
    EXPECT_LT(hit.position.x, 1.0f);
    // A box search would find this corner point, but it is farther than the radius.
    EXPECT_FALSE(mesh->SamplePosition({-2.4f, 0, -2.4f}, hit, 3.0f));
}

TEST(NavMesh, PathsRaysAndHeights) {
    auto mesh = Floor();
    NavMeshPath path;
    ASSERT_TRUE(mesh->CalculatePath({2, 0, 2}, {18, 0, 18}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    ASSERT_GE(path.corners.size(), 2u);
    EXPECT_NEAR(path.corners.back().x, 18, 1e-3);

    // Two floors far apart: the second is unreachable.
    std::vector<Vector3> v;
    std::vector<int> i;
    testgeo::AddGrid(v, i, 0, 0, 10, 10, 2, 2, [](float, float) { return 0.0f; });
    testgeo::AddGrid(v, i, 30, 0, 40, 10, 2, 2, [](float, float) { return 0.0f; });
    auto islands = NavMesh::Build(v, i);
    ASSERT_TRUE(islands->CalculatePath({5, 0, 5}, {35, 0, 5}, path) || path.status == NavMeshPathStatus::PathInvalid);
    EXPECT_NE(path.status, NavMeshPathStatus::PathComplete);

    NavMeshHit hit;
    EXPECT_FALSE(mesh->Raycast({5, 0, 5}, {15, 0, 5}, hit));
    EXPECT_TRUE(mesh->Raycast({5, 0, 5}, {30, 0, 5}, hit));
    EXPECT_NEAR(hit.position.x, 19.6, 0.5);

    float h = -1;
    auto slope = Floor(0.5f);
    ASSERT_TRUE(slope->SampleHeight({10, 5, 10}, h));
    EXPECT_NEAR(h, 5.0f, 0.3f);  // voxel rounding of the slope
    EXPECT_FALSE(slope->SampleHeight({50, 5, 10}, h));
}
