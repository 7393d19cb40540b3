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

// The nearest polygon may lie outside the smaller box searched first: a ledge beside the source
// is nearer than the floor straight below it.
TEST(NavMesh, SamplePositionFindsANearerPolygonBesideTheFirstBox) {
    std::vector<Vector3> v;
    std::vector<int> i;
    testgeo::AddGrid(v, i, -5, -5, 5, 5, 2, 2, [](float, float) { return 0.0f; });
    testgeo::AddGrid(v, i, 6, -2, 10, 2, 2, 2, [](float, float) { return 8.0f; });
    auto mesh = NavMesh::Build(v, i);
    NavMeshHit hit;
    ASSERT_TRUE(mesh->SamplePosition({0, 8, 0}, hit, 10.0f));
    EXPECT_NEAR(hit.position.y, 8, 0.15);  // the ledge, about 6.5 m across
    EXPECT_LT(hit.position.x, 7.0f);
    // With the ledge out of reach the floor below is found (within the first box).
    ASSERT_TRUE(mesh->SamplePosition({0, 3, 0}, hit, 10.0f));
    EXPECT_NEAR(hit.position.y, 0, 0.15);
    EXPECT_NEAR(hit.position.x, 0, 1e-3);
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

// ---- the scene's mesh from a ".navmesh" content file ----

#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

#include "SceneTestSupport.h"
#include "engine/assets/Resources.h"
#include "engine/navmesh/NavMeshSurface.h"

namespace {

const char* kFloorFile = R"({"format": "vantor-navmesh", "version": 1,
  "vertices": [[-10, 0, -10], [-10, 0, 10], [10, 0, 10], [10, 0, -10]],
  "triangles": [0, 1, 2, 0, 2, 3]})";

}  // namespace

TEST(NavMeshData, ReadsAFloorAndRefusesBadFilesWithTheirLine) {
    auto data = NavMeshData::Parse(kFloorFile, "Floor.navmesh");
    ASSERT_NE(data->mesh(), nullptr);
    NavMeshHit hit;
    EXPECT_TRUE(data->mesh()->SamplePosition({2, 1, 3}, hit, 2));

    struct Case {
        const char* text;
        const char* reason;
    } cases[] = {
        {R"({"format": "x", "version": 1})", "not a navigation mesh"},
        {R"({"format": "vantor-navmesh", "version": 2})", "unsupported version"},
        {R"({"format": "vantor-navmesh", "version": 1, "vertices": []})", "needs \"vertices\""},
        {R"({"format": "vantor-navmesh", "version": 1, "vertices": [[0, 0, 0]], "triangles": [0, 0]})",
         "needs \"vertices\""},
        {R"({"format": "vantor-navmesh", "version": 1, "vertices": [[0, 0]], "triangles": [0, 0, 0]})",
         "a vertex is [x, y, z]"},
        {R"({"format": "vantor-navmesh", "version": 1, "vertices": [[0, 0, 0]], "triangles": [0, 0, 1]})",
         "not a vertex"},
        {R"({"format": "vantor-navmesh", "version": 1, "vertices": [[0, 0, 0]], "triangles": [0, 0, -1]})",
         "not a vertex"},
        {R"({"format": "vantor-navmesh", "version": 1, "vertices": [[-10, 0, -10], [-10, 0, 10], [10, 0, 10]],
             "triangles": [0, 1, 2], "agentRadius": 0})",
         "agentRadius must be a positive number"},
        // Wound counter-clockwise seen from above: a ceiling, nothing to walk on.
        {R"({"format": "vantor-navmesh", "version": 1, "vertices": [[-10, 0, -10], [-10, 0, 10], [10, 0, 10]],
             "triangles": [0, 2, 1]})",
         "Bad.navmesh:1:"},
    };
    for (const Case& c : cases) {
        try {
            NavMeshData::Parse(c.text, "Bad.navmesh");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const FormatError& e) {
            std::string what = e.what();
            EXPECT_EQ(what.rfind("Bad.navmesh:", 0), 0u) << what;
            EXPECT_NE(what.find(c.reason), std::string::npos) << what;
        }
    }
}

// Numbers a damaged or hostile file can hold: each is refused at its own line before Recast sees
// it (these used to crash the rasteriser, ask for gigabytes or convert out of range).
TEST(NavMeshData, RefusesNumbersOutsideTheirRangesAtTheirLine) {
    // A 20 m floor; `extra` goes on line 2, the first vertex on line 4.
    auto floor = [](const std::string& extra, const std::string& corner = "[-10, 0, -10]") {
        return "{\"format\": \"vantor-navmesh\", \"version\": 1,\n" + extra + "\n\"vertices\": [\n" + corner +
               ",\n[-10, 0, 10],\n[10, 0, 10],\n[10, 0, -10]],\n\"triangles\": [0, 1, 2, 0, 2, 3]}";
    };
    struct Case {
        std::string text;
        int line;
        const char* reason;
    } cases[] = {
        {floor("", "[-1e30, 0, -10]"), 4, "not within 100000 m"},
        {floor("", "[-10, 1e30, -10]"), 4, "not within 100000 m"},
        {floor("", "[-10, 0, -1e400]"), 4, "number overflow"},
        {floor("\"cellSize\": 1e-30,"), 2, "cellSize must be 0.01 to 10"},
        {floor("\"cellSize\": 1e300,"), 2, "cellSize must be a positive number"},
        {floor("\"cellHeight\": 100,"), 2, "cellHeight must be 0.01 to 10"},
        {floor("\"agentRadius\": 1e30,"), 2, "agentRadius must be above 0 and at most 127 cellSize"},
        {floor("\"agentHeight\": 26,"), 2, "agentHeight must be above 0 and at most 255 cellHeight"},
        {floor("\"agentClimb\": 1e9,"), 2, "agentClimb must be above 0"},
        {floor("\"maxSlope\": 90,"), 2, "maxSlope must be above 0 and below 90"},
        // A 200-byte file asking for millions of cells (at 0.001 m it asked for 5 GB).
        {floor("\"cellSize\": 0.001,"), 2, "cellSize must be 0.01 to 10"},
        {floor("\"cellSize\": 0.01,"), 1, "at most 262144 cells"},
        {floor("", "[-10, -1000, -10]"), 1, "cells of 0.1 m tall (at most 8191)"},
        {"{\"format\": \"vantor-navmesh\",\n\"version\": 18446744073709551616}", 2, "unsupported version"},
        {"{\"format\": \"vantor-navmesh\",\n\"version\": 18446744073709551615}", 2, "unsupported version"},
        {"{\"format\": \"vantor-navmesh\",\n\"version\": 1.0}", 2, "unsupported version"},
        {"{\"format\": 7, \"version\": 1}", 1, "not a navigation mesh"},
        {"{\"format\": \"vantor-navmesh\", \"version\": 1,\n\"vertices\": [[0, 0, 0]],\n\"triangles\": [0,\n0,\n"
         "18446744073709551615]}",
         5, "not a vertex"},
        {"{\"format\": \"vantor-navmesh\", \"version\": 1,\n\"vertices\": [[0, 0, 0]],\n\"triangles\": [0, 0,\n9\n]}",
         4, "not a vertex"},
        {"{\"format\": \"vantor-navmesh\", \"version\": 1,\n\"vertices\": [[0, 0, 0],\n[1, 0]],\n\"triangles\": [0, 0, "
         "0]}",
         3, "a vertex is [x, y, z]"},
    };
    for (const Case& c : cases) {
        try {
            NavMeshData::Parse(c.text, "Bad.navmesh");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const FormatError& e) {
            std::string what = e.what();
            EXPECT_EQ(what.rfind("Bad.navmesh:" + std::to_string(c.line) + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.reason), std::string::npos) << what;
        }
    }
    // The cell limit is the caller's setting, never the file's.
    NavMeshBuildSettings small;
    small.maxCells = 2000;
    EXPECT_THROW(NavMeshData::Parse(floor(""), "Floor.navmesh", small), FormatError);
    EXPECT_NE(NavMeshData::Parse(floor("\"cellSize\": 0.5,"), "Floor.navmesh", small)->mesh(), nullptr);
}

// The build runs on the main thread: a floor too large to build in a frame budget is refused at
// once, by its grid or by the cells its triangles cover.
TEST(NavMesh, RefusesAMeshTooLargeToBuildQuickly) {
    std::vector<Vector3> v;
    std::vector<int> i;
    testgeo::AddGrid(v, i, 0, 0, 600, 600, 300, 300, [](float, float) { return 0.0f; });  // 180k triangles
    try {
        NavMesh::Build(v, i);
        ADD_FAILURE() << "built";
    } catch (const ArgumentError& e) {
        EXPECT_NE(std::string(e.what()).find("at most 262144 cells"), std::string::npos) << e.what();
    }
    // Stacked copies of one floor: a small grid, but every copy rasterises it again.
    v.clear();
    i.clear();
    for (int k = 0; k < 20; ++k)
        testgeo::AddGrid(v, i, 0, 0, 60, 60, 2, 2, [k](float, float) { return 3.0f * float(k); });
    try {
        NavMesh::Build(v, i);
        ADD_FAILURE() << "built";
    } catch (const ArgumentError& e) {
        EXPECT_NE(std::string(e.what()).find("cover more than 1048576 cells"), std::string::npos) << e.what();
    }
    NavMeshBuildSettings s;
    s.cellSize = 0.5f;
    EXPECT_NE(NavMesh::Build(v, i, s), nullptr);
    std::vector<Vector3> far = {{0, 0, 0}, {0, 0, 1}, {std::numeric_limits<float>::infinity(), 0, 0}};
    EXPECT_THROW(NavMesh::Build(far, {0, 1, 2}), ArgumentError);
    s.agentHeight = std::numeric_limits<float>::quiet_NaN();
    EXPECT_THROW(NavMesh::Build(v, i, s), ArgumentError);
}

class NavMeshSurfaceTest : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        root = std::filesystem::temp_directory_path() / ("vantor-navsurface-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "Nav");
        std::ofstream(root / "Nav/Floor.navmesh") << kFloorFile;
        std::ofstream(root / "Nav/Broken.navmesh") << "{";
        Resources::SetRoot(root.string());
    }
    void TearDown() override {
        NavMesh::SetActive(nullptr);
        SceneFixture::TearDown();
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
};

TEST_F(NavMeshSurfaceTest, TheEnabledSurfacesMeshIsActiveUntilItIsSwitchedOffOrUnloaded) {
    auto* node = GameObject::Create("ground");
    auto* surface = node->AddComponent<NavMeshSurface>();
    EXPECT_EQ(NavMesh::Active(), nullptr);  // no asset named yet
    surface->set_enabled(false);
    surface->navMeshData = "Nav/Floor";
    surface->set_enabled(true);
    ASSERT_NE(surface->data(), nullptr);
    EXPECT_EQ(NavMesh::Active(), surface->data()->mesh());

    // Another surface took over: switching the first off leaves the second's mesh active.
    NavMesh other;
    NavMesh::SetActive(&other);
    surface->set_enabled(false);
    EXPECT_EQ(NavMesh::Active(), &other);
    surface->set_enabled(true);
    EXPECT_EQ(NavMesh::Active(), surface->data()->mesh());
    surface->set_enabled(false);
    EXPECT_EQ(NavMesh::Active(), nullptr);

    // Unloading the asset under an enabled surface leaves no dangling active mesh.
    surface->set_enabled(true);
    Resources::UnloadAsset(surface->data());
    EXPECT_EQ(NavMesh::Active(), nullptr);
    EXPECT_EQ(surface->data(), nullptr);

    // A broken or missing file: no mesh, no crash (the resources folder logs the reason).
    auto* broken = GameObject::Create("broken")->AddComponent<NavMeshSurface>();
    broken->set_enabled(false);
    broken->navMeshData = "Nav/Broken";
    broken->set_enabled(true);
    EXPECT_EQ(broken->data(), nullptr);
    EXPECT_EQ(NavMesh::Active(), nullptr);
}
