// Ground picks on real geometry. PickTerrainY over a 50,000-triangle terrain collider against
// Bullet's closest-hit ray test on the same triangles (btBvhTriangleMeshShape) and a loop over
// every triangle; the column pick (one query over the column) against the literal scan of 100,000
// one-metre samples on a 40 x 40 m floor. Counts operator-new allocations per query (expected: none).
#include <benchmark/benchmark.h>

#include "support/BenchTypes.h"
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/navmesh/NavMesh.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TagManager.h"
#include "engine/scene/Transform.h"
#include "framework/FrameworkTypes.h"
#include "support/CountingNew.h"
#include "world/GameObjectBase.h"
#include "world/WorldTypes.h"
#include "support/BenchTypes.h"

using namespace vantor;
using engine::Vector3;

namespace {

// Gives both the mesh vertices and the query points their heights, so a point's distance above the
// ground is known without a lookup. Over x from -50 to 50 the result stays within 4.5 of zero: at
// most 2 from the waves and 2.5 from the slope.
float Height(float x, float z) { return 2 * std::sin(0.3f * x) * std::cos(0.2f * z) + 0.05f * x; }

// Holds the same triangles twice, in the engine's MeshCollider and in a Bullet world. Member order
// matters: the shape refers to the mesh without copying it, and the world keeps plain pointers to
// its dispatcher, broadphase and config, so each must be declared before what uses it.
struct Terrain {
    std::vector<Vector3> v;
    std::vector<int> idx;
    engine::MeshCollider* collider = nullptr;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    btTriangleMesh mesh;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    btCollisionObject object;

    Terrain() {
        engine::RegisterEngineTypes();
        CoreFoundation::RegisterFrameworkTypes();
        GameWorld::RegisterWorldTypes();
        engine::SceneManager::CreateScene("Bench");
        // The number must match the layer set on the terrain object below.
        engine::TagManager::SetLayerName(12, "Terrain");
        // 125 x 200 quads over 100 x 100 m: 50,000 triangles.
        for (int i = 0; i <= 125; ++i)
            for (int j = 0; j <= 200; ++j) {
                // Steps are 0.8 m in x and 0.5 m in z; the inclusive loops put vertices on both
                // borders.
                float x = -50 + 100.0f * float(i) / 125, z = -50 + 100.0f * float(j) / 200;
                v.emplace_back(x, Height(x, z), z);
            }
        // A row holds 201 vertices, one more than its 200 quads, so at(1, 0) is 201.
        auto at = [](int i, int j) { return i * 201 + j; };
        for (int i = 0; i < 125; ++i)
            for (int j = 0; j < 200; ++j)
                idx.insert(idx.end(),
                           {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i + 1, j)});
        auto* go = engine::GameObject::Create("terrain");
        go->set_layer(12);
        collider = go->AddComponent<engine::MeshCollider>();
        collider->vertices = v;
        collider->triangles = idx;
        (void)collider->tree();
        for (size_t i = 0; i < idx.size(); i += 3)
            mesh.addTriangle(btVector3(v[size_t(idx[i])].x, v[size_t(idx[i])].y, v[size_t(idx[i])].z),
                             btVector3(v[size_t(idx[i + 1])].x, v[size_t(idx[i + 1])].y, v[size_t(idx[i + 1])].z),
                             btVector3(v[size_t(idx[i + 2])].x, v[size_t(idx[i + 2])].y, v[size_t(idx[i + 2])].z));
        // The constructor builds the bounding tree from the mesh, so every triangle has to be
        // added before this.
        shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        object.setCollisionShape(shape.get());
        world.addCollisionObject(&object);
        world.updateAabbs();
    }
    // The object is declared after the world and so destroyed first; taking it out here keeps the
    // world from holding a dead pointer.
    ~Terrain() { world.removeCollisionObject(&object); }
};

// Built on the first call and shared by the three terrain benchmarks, which call it ahead of their
// timed loops.
Terrain& T() {
    static Terrain t;
    return t;
}

// The fixed seed gives each terrain benchmark the same points, 2 m or more inside the border and 1
// m above the surface formula.
std::vector<Vector3> Points(int n) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> xz(-48, 48);
    std::vector<Vector3> p;
    for (int i = 0; i < n; ++i) {
        float x = xz(rng), z = xz(rng);
        p.emplace_back(x, Height(x, z) + 1, z);
    }
    return p;
}

void BM_PickTerrainY(benchmark::State& s) {
    T();
    auto pts = Points(1024);
    // The count starts after the terrain and points exist, leaving their allocations out. The mask
    // 1023 below wraps the index and relies on exactly 1024 points.
    size_t i = 0, a0 = bench::gAllocs.load();
    float sum = 0;
    for (auto _ : s) {
        const Vector3& p = pts[i++ & 1023];
        sum += GameWorld::GameObjectBase::PickTerrainY(p.x, p.y, p.z);
    }
    benchmark::DoNotOptimize(sum);
    s.counters["allocs/query"] = double(bench::gAllocs.load() - a0) / double(s.iterations());
}
BENCHMARK(BM_PickTerrainY);

void BM_BulletClosestRay(benchmark::State& s) {
    Terrain& t = T();
    auto pts = Points(1024);
    size_t i = 0;
    float sum = 0;
    const float d = 15;
    for (auto _ : s) {
        const Vector3& p = pts[i++ & 1023];
        // The segment reaches 7.5 m either way from the point, so ground about 1 m below is met
        // some 8.5 m along it.
        btVector3 from(p.x, p.y + d / 2, p.z), to(p.x, p.y - d / 2, p.z);
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        t.world.rayTest(from, to, cb);
        sum += cb.hasHit() ? cb.m_hitPointWorld.y() : 0;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_BulletClosestRay);

void BM_EveryTriangle(benchmark::State& s) {
    Terrain& t = T();
    auto pts = Points(1024);
    size_t i = 0;
    float sum = 0;
    const float d = 15;
    for (auto _ : s) {
        const Vector3& p = pts[i++ & 1023];
        // Distance down from the ray's top to the nearest hit; the starting value d also stands
        // for a miss.
        float best = d, top = p.y + d / 2;
        for (size_t k = 0; k < t.idx.size(); k += 3) {
            // Vertical ray: a 2D point-in-triangle test, then the plane's height.
            Vector3 a = t.v[size_t(t.idx[k])], b = t.v[size_t(t.idx[k + 1])], c = t.v[size_t(t.idx[k + 2])];
            // Signs tell on which side of each edge the point lies in the XZ plane. For a (0, 0),
            // b (0, 0.5), c (0.8, 0.5) and p (0.2, 0.3) they are -0.1, -0.16 and -0.14: no mix, so
            // inside. Zeros count as inside, and either winding works.
            float d1 = (p.x - b.x) * (a.z - b.z) - (a.x - b.x) * (p.z - b.z);
            float d2 = (p.x - c.x) * (b.z - c.z) - (b.x - c.x) * (p.z - c.z);
            float d3 = (p.x - a.x) * (c.z - a.z) - (c.x - a.x) * (p.z - a.z);
            bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
            if (neg && pos) continue;
            Vector3 n = Vector3::Cross(b - a, c - a);
            // An almost vertical or degenerate triangle has no usable height here, and the next
            // line divides by n.y.
            if (std::fabs(n.y) < 1e-12f) continue;
            float y = a.y - (n.x * (p.x - a.x) + n.z * (p.z - a.z)) / n.y;
            // Surfaces above the top are ignored, and the smallest distance keeps the highest one
            // below it.
            if (top - y >= 0 && top - y < best) best = top - y;
        }
        sum += best < d ? top - best : 0;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_EveryTriangle);

// A 40 x 40 m floor for the column picks.
engine::NavMesh& Floor() {
    static std::unique_ptr<engine::NavMesh> m = [] {
        std::vector<Vector3> v;
        std::vector<int> idx;
        // 81 flat vertices 5 m apart, hence the row stride of 9 in the indices.
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j) v.emplace_back(-20 + 5.0f * float(i), 0, -20 + 5.0f * float(j));
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
                idx.insert(idx.end(), {i * 9 + j, i * 9 + j + 1, (i + 1) * 9 + j + 1, i * 9 + j, (i + 1) * 9 + j + 1,
                                       (i + 1) * 9 + j});
        return engine::NavMesh::Build(v, idx);
    }();
    return *m;
}

void BM_ColumnQuery(benchmark::State& s) {
    engine::NavMesh& m = Floor();
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> xz(-19, 19);
    size_t a0 = bench::gAllocs.load();
    float sum = 0;
    for (auto _ : s) {
        engine::NavMeshHit hit;
        // Same top, bottom, one-metre step and reach of 2 as the literal scan, answered by one
        // call.
        if (m.SampleColumn(xz(rng), xz(rng), 50000, -50000, 1, 2, hit)) sum += hit.position.y;
    }
    benchmark::DoNotOptimize(sum);
    s.counters["allocs/query"] = double(bench::gAllocs.load() - a0) / double(s.iterations());
}
BENCHMARK(BM_ColumnQuery);

void BM_ColumnLiteralScan(benchmark::State& s) {
    engine::NavMesh& m = Floor();
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> xz(-19, 19);
    float sum = 0;
    for (auto _ : s) {
        float x = xz(rng), z = xz(rng);
        // Whole numbers of this size are exact in a float, so the steps don't drift. With the
        // floor at 0, nearly 50,000 samples miss before one comes within reach and ends the scan.
        for (float h = 50000; h > -50000; h -= 1) {
            engine::NavMeshHit hit;
            if (m.SamplePosition(Vector3(x, h, z), hit, 2)) {
                sum += hit.position.y;
                break;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ColumnLiteralScan)->Unit(benchmark::kMillisecond);

}  // namespace

VANTOR_BENCHMARK_MAIN();
