#include "engine/navmesh/NavMesh.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <map>
#include <tuple>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"

namespace vantor::engine {
namespace {

struct NavMeshState {
    NavMesh* active = nullptr;  // not owned
};

StateSlot<NavMeshState> navMeshState;

constexpr unsigned short kWalkFlag = 1;
constexpr int kMaxPolys = 256;

// Frees Recast's intermediate products on every path out of Build.
struct RecastScratch {
    rcHeightfield* hf = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    ~RecastScratch() {
        rcFreeHeightField(hf);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    }
};

dtQueryFilter& Filter() {
    static dtQueryFilter f = [] {
        dtQueryFilter q;
        q.setIncludeFlags(0xffff);
        q.setExcludeFlags(0);
        return q;
    }();
    return f;
}

// Recast's own bounds: polygon vertices are 16-bit grid coordinates, span heights 13-bit, and
// the erosion distance is 8-bit (twice the radius in cells).
constexpr double kMaxGridSide = 65535;
constexpr double kMaxRadiusCells = 127;
constexpr double kMaxHeightCells = 255;

std::string Num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

}  // namespace

std::pair<const char*, std::string> NavMeshBuildSettings::Problem() const {
    auto within = [](double v, double lo, double hi) { return v > lo && v <= hi; };  // false for NaN
    if (!(cellSize >= 0.01f && cellSize <= 10.0f)) return {"cellSize", "cellSize must be 0.01 to 10 (metres)"};
    if (!(cellHeight >= 0.01f && cellHeight <= 10.0f)) return {"cellHeight", "cellHeight must be 0.01 to 10 (metres)"};
    if (!within(agentRadius, 0, kMaxRadiusCells * cellSize))
        return {"agentRadius",
                "agentRadius must be above 0 and at most 127 cellSize (" + Num(kMaxRadiusCells * cellSize) + " m)"};
    if (!within(agentHeight, 0, kMaxHeightCells * cellHeight))
        return {"agentHeight",
                "agentHeight must be above 0 and at most 255 cellHeight (" + Num(kMaxHeightCells * cellHeight) + " m)"};
    if (!within(agentClimb, 0, kMaxHeightCells * cellHeight))
        return {"agentClimb",
                "agentClimb must be above 0 and at most 255 cellHeight (" + Num(kMaxHeightCells * cellHeight) + " m)"};
    if (!(maxSlope > 0 && maxSlope < 90)) return {"maxSlope", "maxSlope must be above 0 and below 90 (degrees)"};
    if (!(minRegionArea >= 0 && minRegionArea <= 10000))
        return {"minRegionArea", "minRegionArea must be 0 to 10000 (square metres)"};
    if (maxCells < 1) return {"maxCells", "maxCells must be at least 1"};
    if (maxCoveredCells < 1) return {"maxCoveredCells", "maxCoveredCells must be at least 1"};
    return {nullptr, ""};
}

NavMesh::NavMesh() = default;

NavMesh::~NavMesh() {
    if (NavMeshState* s = navMeshState.TryGet(); s && s->active == this) s->active = nullptr;
    dtFreeNavMeshQuery(query_);
    dtFreeNavMesh(nav_);
}

VANTOR_STATE(kNavMeshState, "NavMesh", navMeshState);

void NavMesh::SetActive(NavMesh* mesh) { navMeshState.Get("NavMesh").active = mesh; }
NavMesh* NavMesh::Active() { return navMeshState.Get("NavMesh").active; }

std::unique_ptr<NavMesh> NavMesh::Build(const std::vector<Vector3>& vertices, const std::vector<int>& indices,
                                        const NavMeshBuildSettings& s) {
    if (vertices.empty() || indices.size() < 3) throw ArgumentError("navigation mesh needs at least one triangle");
    if (auto [name, why] = s.Problem(); name) throw ArgumentError("navigation mesh: " + why);
    // Recast counts in int.
    if (vertices.size() > size_t(INT32_MAX / 3) || indices.size() > size_t(INT32_MAX))
        throw ArgumentError("navigation mesh has too many vertices or triangles");
    const int nv = int(vertices.size());
    const int nt = int(indices.size() / 3);
    for (int i : indices)
        if (i < 0 || i >= nv) throw ArgumentError("navigation mesh index out of range");
    std::vector<float> verts(size_t(nv) * 3);
    for (int i = 0; i < nv; ++i) {
        const Vector3& p = vertices[i];
        for (float c : {p.x, p.y, p.z})
            if (!(std::fabs(c) <= kMaxCoordinate))
                throw ArgumentError("navigation mesh vertex " + std::to_string(i) + " is not within " +
                                    Num(kMaxCoordinate) + " m of the origin");
        verts[3 * i] = p.x;
        verts[3 * i + 1] = p.y;
        verts[3 * i + 2] = p.z;
    }

    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.maxSlope;
    cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = int(std::floor(s.agentClimb / cfg.ch));
    cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = int(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = int(s.minRegionArea / (cfg.cs * cfg.cs));
    cfg.mergeRegionArea = int(20.0f / (cfg.cs * cfg.cs));
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = cfg.cs * 6.0f;
    cfg.detailSampleMaxError = cfg.ch;
    rcCalcBounds(verts.data(), nv, cfg.bmin, cfg.bmax);
    // Recast crashes on an empty grid (flat bounds along x or z): pad by one cell.
    for (int a : {0, 2}) {
        cfg.bmin[a] -= cfg.cs;
        cfg.bmax[a] += cfg.cs;
    }
    // The grid's size is checked before Recast turns it into int and allocates it.
    const double gw = std::ceil((double(cfg.bmax[0]) - cfg.bmin[0]) / cfg.cs + 0.5);
    const double gh = std::ceil((double(cfg.bmax[2]) - cfg.bmin[2]) / cfg.cs + 0.5);
    const double gy = (double(cfg.bmax[1]) - cfg.bmin[1]) / cfg.ch;
    if (gw > kMaxGridSide || gh > kMaxGridSide || gw * gh > double(s.maxCells))
        throw ArgumentError("navigation mesh needs a grid of " + Num(gw) + " x " + Num(gh) + " cells of " +
                            Num(cfg.cs) + " m (at most " + std::to_string(s.maxCells) + " cells, " + Num(kMaxGridSide) +
                            " a side): split it or use a larger cellSize");
    if (gy > RC_SPAN_MAX_HEIGHT)
        throw ArgumentError("navigation mesh is " + Num(gy) + " cells of " + Num(cfg.ch) + " m tall (at most " +
                            std::to_string(RC_SPAN_MAX_HEIGHT) + "): split it or use a larger cellHeight");
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // Every triangle adds at most one span per cell of its bounds: their sum bounds the spans.
    int64_t covered = 0;
    for (int t = 0; t < nt; ++t) {
        const float* a = &verts[3 * size_t(indices[3 * t])];
        const float* b = &verts[3 * size_t(indices[3 * t + 1])];
        const float* c = &verts[3 * size_t(indices[3 * t + 2])];
        auto cells = [&](int axis) {
            float lo = std::min({a[axis], b[axis], c[axis]}), hi = std::max({a[axis], b[axis], c[axis]});
            return int64_t(std::floor((hi - cfg.bmin[axis]) / cfg.cs)) -
                   int64_t(std::floor((lo - cfg.bmin[axis]) / cfg.cs)) + 1;
        };
        covered += cells(0) * cells(2);
        if (covered > s.maxCoveredCells)
            throw ArgumentError("navigation mesh triangles cover more than " + std::to_string(s.maxCoveredCells) +
                                " cells of " + Num(cfg.cs) + " m: split it, simplify it or use a larger cellSize");
    }

    rcContext ctx(false);
    RecastScratch r;
    auto fail = [](const char* step) { throw Error(std::string("navigation mesh build failed: ") + step); };
    r.hf = rcAllocHeightfield();
    if (!r.hf || !rcCreateHeightfield(&ctx, *r.hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        fail("heightfield");
    std::vector<unsigned char> areas(size_t(nt), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nv, indices.data(), nt, areas.data());
    if (!rcRasterizeTriangles(&ctx, verts.data(), nv, indices.data(), areas.data(), nt, *r.hf, cfg.walkableClimb))
        fail("rasterize");
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *r.hf);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *r.hf);
    r.chf = rcAllocCompactHeightfield();
    if (!r.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.hf, *r.chf))
        fail("compact heightfield");
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *r.chf)) fail("erode");
    if (!rcBuildDistanceField(&ctx, *r.chf)) fail("distance field");
    if (!rcBuildRegions(&ctx, *r.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) fail("regions");
    r.cset = rcAllocContourSet();
    if (!r.cset || !rcBuildContours(&ctx, *r.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *r.cset))
        fail("contours");
    r.pmesh = rcAllocPolyMesh();
    if (!r.pmesh || !rcBuildPolyMesh(&ctx, *r.cset, cfg.maxVertsPerPoly, *r.pmesh)) fail("polygons");
    r.dmesh = rcAllocPolyMeshDetail();
    if (!r.dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *r.pmesh, *r.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *r.dmesh))
        fail("detail mesh");
    if (r.pmesh->npolys == 0) throw Error("navigation mesh build failed: nothing walkable");
    for (int i = 0; i < r.pmesh->npolys; ++i) r.pmesh->flags[i] = r.pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;

    dtNavMeshCreateParams p{};
    p.verts = r.pmesh->verts;
    p.vertCount = r.pmesh->nverts;
    p.polys = r.pmesh->polys;
    p.polyAreas = r.pmesh->areas;
    p.polyFlags = r.pmesh->flags;
    p.polyCount = r.pmesh->npolys;
    p.nvp = r.pmesh->nvp;
    p.detailMeshes = r.dmesh->meshes;
    p.detailVerts = r.dmesh->verts;
    p.detailVertsCount = r.dmesh->nverts;
    p.detailTris = r.dmesh->tris;
    p.detailTriCount = r.dmesh->ntris;
    p.walkableHeight = s.agentHeight;
    p.walkableRadius = s.agentRadius;
    p.walkableClimb = s.agentClimb;
    rcVcopy(p.bmin, r.pmesh->bmin);
    rcVcopy(p.bmax, r.pmesh->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int dataSize = 0;
    if (!dtCreateNavMeshData(&p, &data, &dataSize)) fail("detour data");

    auto mesh = std::unique_ptr<NavMesh>(new NavMesh());
    mesh->nav_ = dtAllocNavMesh();
    if (!mesh->nav_ || dtStatusFailed(mesh->nav_->init(data, dataSize, DT_TILE_FREE_DATA))) {
        dtFree(data);
        fail("detour init");
    }
    mesh->query_ = dtAllocNavMeshQuery();
    if (!mesh->query_ || dtStatusFailed(mesh->query_->init(mesh->nav_, 2048))) fail("detour query");
    return mesh;
}

bool NavMesh::SamplePosition(Vector3 source, NavMeshHit& hit, float maxDistance) const {
    hit = {};
    const float c[3] = {source.x, source.y, source.z};
    dtPolyRef ref = 0;
    float nearest[3];
    // Most samples have their nearest polygon close across: a box of 0.6 of the radius across
    // (the full height) is tried first. A polygon it leaves out lies that far across or farther,
    // so a nearest one closer than that (in the query's own measure) is the whole box's nearest,
    // met first in the same visiting order: the answer is the same, ties included.
    const float inner = maxDistance * 0.6f;
    bool found = false;
    if (inner >= 1.0f) {
        const float ext[3] = {inner, maxDistance, inner};
        bool over = false;
        if (dtStatusSucceed(query_->findNearestPoly(c, ext, &Filter(), &ref, nearest, &over)) && ref) {
            const dtMeshTile* tile = nullptr;
            const dtPoly* poly = nullptr;
            nav_->getTileAndPolyByRefUnsafe(ref, &tile, &poly);
            float diff[3];
            dtVsub(diff, c, nearest);
            float d = dtVlenSqr(diff);
            if (over) {
                d = dtAbs(diff[1]) - tile->header->walkableClimb;
                d = d > 0 ? d * d : 0;
            }
            found = d < inner * inner;
        }
    }
    if (!found) {
        ref = 0;
        const float ext[3] = {maxDistance, maxDistance, maxDistance};
        if (dtStatusFailed(query_->findNearestPoly(c, ext, &Filter(), &ref, nearest)) || !ref) return false;
    }
    // The box search can pick a poly whose closest point lies in the box corner, beyond the radius.
    Vector3 p(nearest[0], nearest[1], nearest[2]);
    float d = Vector3::Distance(p, source);
    if (d > maxDistance) return false;
    hit.position = p;
    hit.distance = d;
    hit.normal = Vector3::up();
    hit.hit = true;
    return true;
}

bool NavMesh::SampleColumn(float x, float z, float top, float bottom, float step, float radius, NavMeshHit& hit) const {
    hit = {};
    if (!(step > 0) || !(top > bottom) || !(radius >= 0)) return false;
    // The sample heights are top - k * step for k = 0, 1, ... while above bottom.
    auto height = [&](int64_t k) { return top - float(k) * step; };
    const double kCount = std::ceil((double(top) - double(bottom)) / double(step));
    const int64_t kLast = int64_t(kCount) - 1;
    auto literal = [&](int64_t from) {
        for (int64_t k = from; k <= kLast; ++k) {
            float h = height(k);
            if (!(h > bottom)) break;
            if (SamplePosition(Vector3(x, h, z), hit, radius)) return true;
        }
        return false;
    };
    const float center[3] = {x, (top + bottom) * 0.5f, z};
    const float ext[3] = {radius, (top - bottom) * 0.5f + radius, radius};
    constexpr int kMaxColumnPolys = 512;
    dtPolyRef polys[kMaxColumnPolys];
    int n = 0;
    dtStatus st = query_->queryPolygons(center, ext, &Filter(), polys, &n, kMaxColumnPolys);
    if (dtStatusFailed(st)) return false;
    if (dtStatusDetail(st, DT_BUFFER_TOO_SMALL)) return literal(0);
    // Per polygon, the sample numbers whose point lies within radius of the polygon's prism: its
    // horizontal distance to the polygon and its vertical span bound the true distance from below.
    struct Span {
        int64_t first, last;
    };
    Span spans[kMaxColumnPolys];
    int ns = 0;
    const float pt[3] = {x, 0, z};
    for (int i = 0; i < n; ++i) {
        const dtMeshTile* tile = nullptr;
        const dtPoly* poly = nullptr;
        nav_->getTileAndPolyByRefUnsafe(polys[i], &tile, &poly);
        if (!tile || !poly || poly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION) continue;
        float verts[DT_VERTS_PER_POLYGON * 3];
        float ylo = FLT_MAX, yhi = -FLT_MAX;
        for (int v = 0; v < poly->vertCount; ++v) {
            const float* p = &tile->verts[poly->verts[v] * 3];
            dtVcopy(&verts[v * 3], p);
            ylo = std::min(ylo, p[1]);
            yhi = std::max(yhi, p[1]);
        }
        if (tile->detailMeshes) {
            const dtPolyDetail& dm = tile->detailMeshes[poly - tile->polys];
            for (unsigned v = 0; v < dm.vertCount; ++v) {
                float y = tile->detailVerts[(dm.vertBase + v) * 3 + 1];
                ylo = std::min(ylo, y);
                yhi = std::max(yhi, y);
            }
        }
        float d2 = 0;
        if (!dtPointInPolygon(pt, verts, poly->vertCount)) {
            d2 = FLT_MAX;
            for (int a = 0, b = poly->vertCount - 1; a < poly->vertCount; b = a++) {
                float t;
                d2 = std::min(d2, dtDistancePtSegSqr2D(pt, &verts[b * 3], &verts[a * 3], t));
            }
        }
        double r2 = double(radius) * radius - d2;
        if (r2 < -1e-4) continue;
        double half = std::sqrt(std::max(r2, 0.0)) + 1e-3;  // widened: never miss a sample
        double hi = double(yhi) + half, lo = double(ylo) - half;
        int64_t first = std::max<int64_t>(0, int64_t(std::ceil((double(top) - hi) / step)) - 1);
        int64_t last = std::min<int64_t>(kLast, int64_t(std::floor((double(top) - lo) / step)) + 1);
        if (first <= last) spans[ns++] = {first, last};
    }
    std::sort(spans, spans + ns, [](const Span& a, const Span& b) { return a.first < b.first; });
    int64_t next = 0;  // samples below this number are done
    for (int i = 0; i < ns; ++i) {
        for (int64_t k = std::max(next, spans[i].first); k <= spans[i].last; ++k) {
            float h = height(k);
            if (!(h > bottom)) return false;
            if (SamplePosition(Vector3(x, h, z), hit, radius)) return true;
        }
        next = std::max(next, spans[i].last + 1);
    }
    hit = {};
    return false;
}

bool NavMesh::CalculatePath(Vector3 from, Vector3 to, NavMeshPath& path) const {
    path = {};
    const float ext[3] = {2.0f, 4.0f, 2.0f};
    float s[3] = {from.x, from.y, from.z}, e[3] = {to.x, to.y, to.z};
    dtPolyRef sr = 0, er = 0;
    float sp[3], ep[3];
    query_->findNearestPoly(s, ext, &Filter(), &sr, sp);
    query_->findNearestPoly(e, ext, &Filter(), &er, ep);
    if (!sr || !er) return false;
    dtPolyRef polys[kMaxPolys];
    int npolys = 0;
    dtStatus st = query_->findPath(sr, er, sp, ep, &Filter(), polys, &npolys, kMaxPolys);
    if (dtStatusFailed(st) || npolys == 0) return false;
    float endPos[3] = {ep[0], ep[1], ep[2]};
    if (polys[npolys - 1] != er) query_->closestPointOnPoly(polys[npolys - 1], ep, endPos, nullptr);
    float straight[kMaxPolys * 3];
    int ns = 0;
    query_->findStraightPath(sp, endPos, polys, npolys, straight, nullptr, nullptr, &ns, kMaxPolys);
    for (int i = 0; i < ns; ++i) path.corners.emplace_back(straight[3 * i], straight[3 * i + 1], straight[3 * i + 2]);
    path.status = (polys[npolys - 1] != er || dtStatusDetail(st, DT_PARTIAL_RESULT)) ? NavMeshPathStatus::PathPartial
                                                                                     : NavMeshPathStatus::PathComplete;
    return true;
}

bool NavMesh::Raycast(Vector3 from, Vector3 to, NavMeshHit& hit) const {
    hit = {};
    const float ext[3] = {2.0f, 4.0f, 2.0f};
    float s[3] = {from.x, from.y, from.z}, e[3] = {to.x, to.y, to.z};
    dtPolyRef sr = 0;
    float sp[3];
    query_->findNearestPoly(s, ext, &Filter(), &sr, sp);
    if (!sr) {
        hit.position = from;
        hit.hit = true;
        return true;
    }
    float t = 0, normal[3] = {0, 0, 0};
    dtPolyRef visited[kMaxPolys];
    int nv = 0;
    query_->raycast(sr, sp, e, &Filter(), &t, normal, visited, &nv, kMaxPolys);
    Vector3 start(sp[0], sp[1], sp[2]);
    if (t >= 1.0f || t == FLT_MAX) {
        hit.position = to;
        hit.distance = Vector3::Distance(start, to);
        hit.hit = false;
    } else {
        hit.position = Vector3::Lerp(start, to, t);
        hit.distance = Vector3::Distance(start, hit.position);
        hit.normal = Vector3(normal[0], normal[1], normal[2]);
        hit.hit = true;
    }
    if (nv > 0) {
        float h;
        float at[3] = {hit.position.x, hit.position.y, hit.position.z};
        if (dtStatusSucceed(query_->getPolyHeight(visited[nv - 1], at, &h))) hit.position.y = h;
    }
    return hit.hit;
}

bool NavMesh::SampleHeight(Vector3 at, float& height, float searchHeight) const {
    const float c[3] = {at.x, at.y, at.z};
    const float ext[3] = {0.01f, searchHeight, 0.01f};
    dtPolyRef ref = 0;
    float nearest[3];
    bool over = false;
    if (dtStatusFailed(query_->findNearestPoly(c, ext, &Filter(), &ref, nearest, &over)) || !ref || !over) return false;
    return dtStatusSucceed(query_->getPolyHeight(ref, c, &height));
}

NavMeshTriangulation NavMesh::CalculateTriangulation() const {
    NavMeshTriangulation out;
    std::map<std::tuple<float, float, float>, int> welded;
    auto vertex = [&](const float* v) {
        auto key = std::make_tuple(v[0], v[1], v[2]);
        auto [it, inserted] = welded.emplace(key, int(out.vertices.size()));
        if (inserted) out.vertices.emplace_back(v[0], v[1], v[2]);
        return it->second;
    };
    const dtNavMesh* nav = nav_;
    for (int ti = 0; ti < nav->getMaxTiles(); ++ti) {
        const dtMeshTile* tile = nav->getTile(ti);
        if (!tile || !tile->header) continue;
        for (int pi = 0; pi < tile->header->polyCount; ++pi) {
            const dtPoly& poly = tile->polys[pi];
            if (poly.getType() != DT_POLYTYPE_GROUND) continue;
            const dtPolyDetail& pd = tile->detailMeshes[pi];
            for (int j = 0; j < pd.triCount; ++j) {
                const unsigned char* t = &tile->detailTris[(pd.triBase + j) * 4];
                int idx[3];
                for (int k = 0; k < 3; ++k) {
                    const float* v = t[k] < poly.vertCount
                                         ? &tile->verts[poly.verts[t[k]] * 3]
                                         : &tile->detailVerts[(pd.vertBase + t[k] - poly.vertCount) * 3];
                    idx[k] = vertex(v);
                }
                // Keep the engine's front face: clockwise seen from above.
                Vector3 a = out.vertices[idx[0]], b = out.vertices[idx[1]], c = out.vertices[idx[2]];
                float cross = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
                if (cross < 0) std::swap(idx[1], idx[2]);
                out.indices.insert(out.indices.end(), idx, idx + 3);
                out.areas.push_back(poly.getArea());
            }
        }
    }
    return out;
}

}  // namespace vantor::engine
