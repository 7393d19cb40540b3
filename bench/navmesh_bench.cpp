// Ground-height lookup: the quadtree against a scan of every triangle, on a 50k-triangle mesh.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "assets/NavMeshHelper.h"
#include "engine/navmesh/NavMesh.h"
#include "support/BenchTypes.h"

using vantor::assets::NavMeshHelper;
using vantor::engine::NavMeshTriangulation;
using vantor::engine::Vector3;

namespace {

const NavMeshTriangulation& Mesh() {
    static NavMeshTriangulation t = [] {
        NavMeshTriangulation m;
        const int n = 158;  // 2 * 158^2 = 49,928 triangles
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j)
                m.vertices.emplace_back(float(i), std::sin(i * 0.1f) + std::cos(j * 0.13f), float(j));
        auto at = [&](int i, int j) { return i * (n + 1) + j; };
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                m.indices.insert(m.indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j + 1)});
                m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j + 1), at(i + 1, j)});
            }
        return m;
    }();
    return t;
}

std::vector<std::pair<float, float>> Points() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(0, 158);
    std::vector<std::pair<float, float>> p(1024);
    for (auto& q : p) q = {u(rng), u(rng)};
    return p;
}

bool BruteForce(const NavMeshTriangulation& t, float x, float z, float& h) {
    for (size_t k = 0; k + 2 < t.indices.size(); k += 3) {
        const Vector3& a = t.vertices[t.indices[k]];
        const Vector3& b = t.vertices[t.indices[k + 1]];
        const Vector3& c = t.vertices[t.indices[k + 2]];
        float det = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
        float l1 = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / det;
        float l2 = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / det;
        float l3 = 1 - l1 - l2;
        if (l1 >= 0 && l2 >= 0 && l3 >= 0) {
            h = l1 * a.y + l2 * b.y + l3 * c.y;
            return true;
        }
    }
    return false;
}

void BM_GetHeight_Quadtree(benchmark::State& s) {
    NavMeshHelper::Initialize(Mesh());
    auto pts = Points();
    size_t i = 0;
    for (auto _ : s) {
        float h;
        auto [x, z] = pts[i++ & 1023];
        benchmark::DoNotOptimize(NavMeshHelper::GetHeight(x, z, h));
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_GetHeight_Quadtree);

void BM_GetHeight_BruteForce(benchmark::State& s) {
    auto pts = Points();
    size_t i = 0;
    for (auto _ : s) {
        float h;
        auto [x, z] = pts[i++ & 1023];
        benchmark::DoNotOptimize(BruteForce(Mesh(), x, z, h));
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_GetHeight_BruteForce);

}  // namespace

VANTOR_BENCHMARK_MAIN();
