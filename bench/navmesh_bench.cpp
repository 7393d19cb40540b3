// Ground-height lookup on a 50k-triangle mesh: the quadtree against Detour's own query
// (findNearestPoly + getPolyHeight on a navmesh built from the same triangles, with its BV tree),
// and against a scan of every triangle (a floor, not a reference).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>

#include "assets/NavMeshHelper.h"
#include "engine/navmesh/NavMesh.h"
#include "support/BenchTypes.h"

using vantor::assets::NavMeshHelper;
using vantor::engine::NavMeshTriangulation;
using vantor::engine::Vector3;

namespace {

// Times three ways of finding the ground height under an (x, z) point on one generated, wavy grid.
// Mesh() builds the grid on first use and keeps it, and each benchmark asks for the same seeded
// list of points. The quadtree answers through NavMeshHelper's static interface, which has to be
// initialised with the mesh first. The Detour benchmark copies the mesh into a tile of its own and
// compares its heights with the quadtree's at all points before its timed loop starts.
const NavMeshTriangulation& Mesh() {
    static NavMeshTriangulation t = [] {
        NavMeshTriangulation m;
        const int n = 158;  // 2 * 158^2 = 49,928 triangles
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j)
                m.vertices.emplace_back(float(i), std::sin(i * 0.1f) + std::cos(j * 0.13f), float(j));
        // A row holds n + 1 = 159 vertices, so at(1, 2) is 161. This must match the order in which
        // the loops above add them.
        auto at = [&](int i, int j) { return i * (n + 1) + j; };
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // Each cell is cut along the diagonal from (i, j) to (i + 1, j + 1), and both
                // halves wind the same way.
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
    // 1024 is a power of two, so the loops can wrap their index with & 1023; another size would
    // need another mask. The range above matches the grid's extent, so the points lie over the
    // mesh.
    std::vector<std::pair<float, float>> p(1024);
    for (auto& q : p) q = {u(rng), u(rng)};
    return p;
}

// Returns the first triangle, in index order, whose xz projection contains the point. On a miss it
// returns false and leaves h untouched.
bool BruteForce(const NavMeshTriangulation& t, float x, float z, float& h) {
    for (size_t k = 0; k + 2 < t.indices.size(); k += 3) {
        const Vector3& a = t.vertices[t.indices[k]];
        const Vector3& b = t.vertices[t.indices[k + 1]];
        const Vector3& c = t.vertices[t.indices[k + 2]];
        // Twice the signed area in the xz plane. Dividing by it cancels the winding's sign, but a
        // triangle with no area in that plane would divide by zero; on this grid its size is 1.
        // For a (0,0), b (0,1), c (1,1) and the point (0.25, 0.75), det is -1 and the weights are
        // 0.25, 0.5 and 0.25.
        float det = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
        float l1 = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / det;
        float l2 = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / det;
        float l3 = 1 - l1 - l2;
        // Zero counts as inside, so a point on a shared edge is found by the earlier triangle;
        // both give the same height there.
        if (l1 >= 0 && l2 >= 0 && l3 >= 0) {
            h = l1 * a.y + l2 * b.y + l3 * c.y;
            return true;
        }
    }
    return false;
}

void BM_GetHeight_Quadtree(benchmark::State& s) {
    // Done ahead of the loop, so only lookups are timed.
    NavMeshHelper::Initialize(Mesh());
    auto pts = Points();
    size_t i = 0;
    for (auto _ : s) {
        float h = 0;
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
        float h = 0;
        auto [x, z] = pts[i++ & 1023];
        // Triangles are stored by rising x, so the cost grows with the point's x: near 158 almost
        // the whole list is scanned.
        benchmark::DoNotOptimize(BruteForce(Mesh(), x, z, h));
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_GetHeight_BruteForce);

// One Detour tile holding the same triangles as polygons: vertices quantised to 0.5 m cells (the
// grid's points lie on them exactly) and 1 cm heights.
struct DetourMesh {
    dtNavMesh* nav = nullptr;
    dtNavMeshQuery* query = nullptr;
    DetourMesh() {
        const NavMeshTriangulation& m = Mesh();
        // Heights are a sine plus a cosine, so they stay within -2 and 2, inside these bounds.
        const float cs = 0.5f, ch = 0.01f, bmin[3] = {0, -3, 0}, bmax[3] = {158, 3, 158};
        std::vector<unsigned short> verts, polys;
        for (const Vector3& v : m.vertices) {
            verts.push_back((unsigned short)std::lround(v.x / cs));
            // Subtracting the lower bound keeps the value non-negative for the unsigned type: a
            // height of 1.25 becomes 4.25 / 0.01 = 425.
            verts.push_back((unsigned short)std::lround((v.y - bmin[1]) / ch));
            verts.push_back((unsigned short)std::lround(v.z / cs));
        }
        const int polyCount = int(m.indices.size() / 3);
        for (int k = 0; k < polyCount; ++k) {
            // Each polygon takes 2 * nvp = 6 entries, three vertex indices and then three
            // neighbours. The 159 * 159 = 25,281 vertices fit in 16 bits and stay clear of 0xffff,
            // which Detour reserves as a null index.
            for (int e = 0; e < 3; ++e) polys.push_back((unsigned short)m.indices[size_t(3 * k + e)]);
            for (int e = 0; e < 3; ++e) polys.push_back(0xffff);  // no links: queries here never walk
        }
        // A polygon with no flag bits would be rejected by the default query filter.
        std::vector<unsigned short> flags(size_t(polyCount), 1);
        std::vector<unsigned char> areas(size_t(polyCount), 0);
        // Zeroed, so the detail mesh pointers stay null and Detour makes the detail triangles from
        // the polygons themselves.
        dtNavMeshCreateParams p{};
        p.verts = verts.data(), p.vertCount = int(m.vertices.size());
        p.polys = polys.data(), p.polyFlags = flags.data(), p.polyAreas = areas.data();
        p.polyCount = polyCount, p.nvp = 3;
        dtVcopy(p.bmin, bmin), dtVcopy(p.bmax, bmax);
        p.cs = cs, p.ch = ch, p.walkableHeight = 2, p.walkableRadius = 0.5f, p.walkableClimb = 0.9f;
        p.buildBvTree = true;
        unsigned char* data = nullptr;
        int size = 0;
        // An early return leaves query null, which is what the benchmark checks before using the
        // mesh.
        if (!dtCreateNavMeshData(&p, &data, &size)) return;
        nav = dtAllocNavMesh();
        // The flag hands data to the nav mesh, which frees it along with the tile.
        if (dtStatusFailed(nav->init(data, size, DT_TILE_FREE_DATA))) return;
        query = dtAllocNavMeshQuery();
        if (dtStatusFailed(query->init(nav, 2048))) query = nullptr;
    }
    ~DetourMesh() {
        // The query refers to the mesh, so it goes first. Both functions accept null, which covers
        // a build that stopped early.
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(nav);
    }
    bool Height(float x, float z, float& h) const {
        // Half-extents around y = 0: 4 up and down covers all heights of the grid, and 0.01
        // sideways keeps the search at the point.
        const float pos[3] = {x, 0, z}, ext[3] = {0.01f, 4, 0.01f};
        dtPolyRef ref = 0;
        float nearest[3];
        // findNearestPoly can succeed without finding a polygon and then sets ref to 0, so both
        // are tested.
        if (dtStatusFailed(query->findNearestPoly(pos, ext, &filter, &ref, nearest)) || ref == 0) return false;
        return dtStatusSucceed(query->getPolyHeight(ref, nearest, &h));
    }
    dtQueryFilter filter;
};

void BM_GetHeight_Detour(benchmark::State& s) {
    // Static because the framework may call this function several times while it settles on an
    // iteration count.
    static DetourMesh d;
    if (!d.query) {
        s.SkipWithError("Detour mesh not built");
        return;
    }
    // Repeated here so this benchmark also works when a filter leaves the quadtree one out.
    NavMeshHelper::Initialize(Mesh());
    auto pts = Points();
    // Both answer the same heights.
    for (auto [x, z] : pts) {
        float a = 0, b = 0;
        // Rounding to 1 cm steps moves a vertex by up to 0.005, so exact equality cannot be
        // expected; 0.02 leaves room for that and for float error.
        if (!d.Height(x, z, a) || !NavMeshHelper::GetHeight(x, z, b) || std::fabs(a - b) > 0.02f) {
            s.SkipWithError("Detour and the quadtree disagree");
            return;
        }
    }
    size_t i = 0;
    for (auto _ : s) {
        float h = 0;
        auto [x, z] = pts[i++ & 1023];
        benchmark::DoNotOptimize(d.Height(x, z, h));
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_GetHeight_Detour);

}  // namespace

VANTOR_BENCHMARK_MAIN();
