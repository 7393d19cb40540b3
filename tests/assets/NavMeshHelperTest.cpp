/*
 * Checks height lookups on a navigation mesh against answers worked out another way. Meshes come
 * from generated grids or hand-written triangles, go into the helper through Initialize, and are
 * then queried by x and z with GetHeight. The expected heights are the mesh's own vertices,
 * barycentric weights, or a scan over the triangles. The helper and the active mesh are static
 * state, so the fixture resets both after each test.
 */
#include <gtest/gtest.h>

#include <random>

#include "assets/NavMeshHelper.h"
#include "engine/core/Error.h"
#include "support/NavGeometry.h"

using namespace vantor;
using namespace vantor::engine;
using vantor::assets::NavMeshHelper;

namespace {

// Height of the plane through a triangle at (x, z), by barycentric weights: an independent oracle.
bool Barycentric(const NavMeshTriangulation& t, size_t k, float x, float z, float& h) {
    // The triangle must have area when seen from above, because det divides both weights. l1, l2
    // and l3 belong to a, b and c and add up to 1; at the centroid each is 1/3.
    Vector3 a = t.vertices[t.indices[k]], b = t.vertices[t.indices[k + 1]], c = t.vertices[t.indices[k + 2]];
    double det = double(b.z - c.z) * (a.x - c.x) + double(c.x - b.x) * (a.z - c.z);
    double l1 = (double(b.z - c.z) * (x - c.x) + double(c.x - b.x) * (z - c.z)) / det;
    double l2 = (double(c.z - a.z) * (x - c.x) + double(a.x - c.x) * (z - c.z)) / det;
    double l3 = 1 - l1 - l2;
    // The small negative tolerance keeps points on an edge, where a weight is 0 but may round just
    // below it. On a miss h is left untouched.
    if (l1 < -1e-6 || l2 < -1e-6 || l3 < -1e-6) return false;
    h = float(l1 * a.y + l2 * b.y + l3 * c.y);
    return true;
}

// Loads t into the helper, replacing what it held, then probes each triangle at its corners, edge
// midpoints and centroid. The first two lie on borders, so a lookup that treats borders as outside
// fails here.
void ExpectExactOnMesh(const NavMeshTriangulation& t) {
    NavMeshHelper::Initialize(t);
    ASSERT_TRUE(NavMeshHelper::IsInitialized());
    float h;
    for (size_t k = 0; k < t.indices.size(); k += 3) {
        Vector3 p[3] = {t.vertices[t.indices[k]], t.vertices[t.indices[k + 1]], t.vertices[t.indices[k + 2]]};
        for (int e = 0; e < 3; ++e) {
            ASSERT_TRUE(NavMeshHelper::GetHeight(p[e].x, p[e].z, h));
            EXPECT_NEAR(h, p[e].y, 1e-4) << "vertex";
            // The modulo closes the loop: for e = 2 the edge runs from p[2] back to p[0].
            Vector3 m = (p[e] + p[(e + 1) % 3]) * 0.5f;
            ASSERT_TRUE(NavMeshHelper::GetHeight(m.x, m.z, h));
            EXPECT_NEAR(h, m.y, 1e-3) << "edge midpoint";
        }
        Vector3 c = (p[0] + p[1] + p[2]) / 3.0f;
        float want;
        ASSERT_TRUE(Barycentric(t, k, c.x, c.z, want));
        ASSERT_TRUE(NavMeshHelper::GetHeight(c.x, c.z, h));
        EXPECT_NEAR(h, want, 1e-3) << "inside";
    }
    EXPECT_FALSE(NavMeshHelper::GetHeight(-50, -50, h));
}

class NavMeshHelperTest : public ::testing::Test {
protected:
    // Restores the depth as well, since one test lowers it to 1 and the setting would carry over
    // into the next.
    void TearDown() override {
        NavMeshHelper::Release();
        NavMeshHelper::SetSceneTreeDepth(5);
        NavMesh::SetActive(nullptr);
    }
};

}  // namespace

TEST_F(NavMeshHelperTest, ExactOnDetourMeshesOfASlopeAndOfStairs) {
    std::vector<Vector3> v;
    std::vector<int> i;
    testgeo::AddGrid(v, i, 0, 0, 20, 20, 4, 4, [](float x, float) { return 0.3f * x; });
    auto slope = NavMesh::Build(v, i);
    NavMesh::SetActive(slope.get());
    NavMeshHelper::Initialize();
    // Feeds the triangulation taken from the active mesh back in, so the Initialize without
    // arguments is covered by the same probes.
    ExpectExactOnMesh(NavMeshHelper::NavMeshTriangulation());

    v.clear();
    i.clear();
    // Eight flat treads, each one unit wide in x and 0.25 above the last, so the top one is at
    // 1.75.
    for (int step = 0; step < 8; ++step)
        testgeo::AddGrid(v, i, float(step), 0, float(step + 1), 6, 1, 1, [step](float, float) { return 0.25f * step; });
    auto stairs = NavMesh::Build(v, i);
    ExpectExactOnMesh(stairs->CalculateTriangulation());
}

TEST_F(NavMeshHelperTest, HandBuiltEdgeCases) {
    // Two triangles of a unit square at height x, plus a degenerate and a vertical one.
    NavMeshTriangulation t;
    t.vertices = {{0, 0, 0}, {0, 0, 1}, {1, 1, 1}, {1, 1, 0}, {2, 0, 0}, {3, 0, 0}, {1, 5, 0}};
    // Triangle 0, 4, 5 lies along the line z = 0 and 3, 6, 3 stands over the single point (1, 0).
    // Neither covers any area from above, so only two triangles count. Keeping the first could
    // make (1.5, 0) a false hit.
    t.indices = {0, 1, 2, 0, 2, 3, 0, 4, 5, 3, 6, 3, 1};  // trailing index ignored
    NavMeshHelper::Initialize(t);
    EXPECT_EQ(NavMeshHelper::TriangleCount(), 2u);
    float h;
    // The point (0.5, 0.5) is on the diagonal shared by both triangles, while (0.25, 0.75) and
    // (0.75, 0.1) fall on either side of it.
    struct Case {
        float x, z;
        bool found;
        float h;
    } cases[] = {
        {0, 0, true, 0},
        {1, 1, true, 1},
        {0.5f, 0.5f, true, 0.5f},
        {0.25f, 0.75f, true, 0.25f},
        {0.75f, 0.1f, true, 0.75f},
        {1.5f, 0.5f, false, 0},
        {-0.5f, 0.5f, false, 0},
        // On the line of the square's bottom edge, beyond its end: outside.
        {1.5f, 0.0f, false, 0},
        {-0.5f, 0.0f, false, 0},
    };
    for (auto& c : cases) {
        bool got = NavMeshHelper::GetHeight(c.x, c.z, h);
        EXPECT_EQ(got, c.found) << c.x << "," << c.z;
        if (got && c.found) {
            EXPECT_NEAR(h, c.h, 1e-4) << c.x << "," << c.z;
        }
    }
    // Depth 1 must still find a point, whereas 0 is rejected with an exception.
    NavMeshHelper::SetSceneTreeDepth(1);
    NavMeshHelper::Initialize(t);
    EXPECT_TRUE(NavMeshHelper::GetHeight(0.5f, 0.5f, h));
    EXPECT_THROW(NavMeshHelper::SetSceneTreeDepth(0), ArgumentError);
    NavMeshHelper::Release();
    EXPECT_FALSE(NavMeshHelper::GetHeight(0.5f, 0.5f, h));
    NavMesh::SetActive(nullptr);
    NavMeshHelper::Initialize();
    EXPECT_FALSE(NavMeshHelper::IsInitialized());
}

TEST_F(NavMeshHelperTest, AgreesWithABruteForceScanOnRandomPoints) {
    std::vector<Vector3> v;
    std::vector<int> i;
    testgeo::AddGrid(v, i, 0, 0, 30, 30, 6, 6, [](float x, float z) { return 0.1f * x + 0.05f * z; });
    auto mesh = NavMesh::Build(v, i);
    NavMeshTriangulation t = mesh->CalculateTriangulation();
    NavMeshHelper::Initialize(t);
    std::mt19937 rng(7);
    // Reaches 2 units past the 30 by 30 grid on each side, so about 78% of the points (900 / 1156)
    // fall inside and the rest test misses.
    std::uniform_real_distribution<float> u(-2, 32);
    for (int n = 0; n < 2000; ++n) {
        float x = u(rng), z = u(rng), h = 0, want = 0;
        bool found = false;
        // Stops at the first hit, which leaves want holding that triangle's height.
        for (size_t k = 0; k < t.indices.size() && !found; k += 3) found = Barycentric(t, k, x, z, want);
        bool got = NavMeshHelper::GetHeight(x, z, h);
        ASSERT_EQ(got, found) << x << "," << z;
        if (got) {
            EXPECT_NEAR(h, want, 1e-3);
        }
    }
}
