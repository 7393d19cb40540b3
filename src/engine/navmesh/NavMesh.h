#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/math/Vector3.h"

class dtNavMesh;
class dtNavMeshQuery;

namespace vantor::engine {

// The triangulation of a navigation mesh: welded vertices, three indices per triangle, one area per
// triangle. Triangles wind clockwise seen from above (+Y), the engine's front face.
struct NavMeshTriangulation {
    std::vector<Vector3> vertices;
    std::vector<int> indices;
    std::vector<int> areas;
};

// Recast's settings and the limits on a build's work. The ranges are docs/navmesh.md's; Build
// refuses settings or geometry outside them.
struct NavMeshBuildSettings {
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentClimb = 0.4f;
    float maxSlope = 45.0f;  // degrees
    float cellSize = 0.2f;
    float cellHeight = 0.1f;
    float minRegionArea = 2.0f;  // square metres

    // A build runs on the calling (main) thread and its time grows faster than its cell count
    // (docs/navmesh.md): the ground grid (x by z cells) may hold this many cells ...
    int64_t maxCells = int64_t(1) << 18;
    // ... and the triangles' bounds may cover this many cells in all (a bound on the spans).
    int64_t maxCoveredCells = int64_t(1) << 20;

    // The first setting outside its range: {its name, why}; {nullptr, ""} when all hold.
    std::pair<const char*, std::string> Problem() const;
};

struct NavMeshHit {
    Vector3 position;
    float distance = 0;
    Vector3 normal;
    bool hit = false;
};

enum class NavMeshPathStatus { PathComplete, PathPartial, PathInvalid };

struct NavMeshPath {
    std::vector<Vector3> corners;
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
};

// A navigation mesh built from walkable geometry with Recast and queried with Detour. One mesh can
// be the active one (the current scene's), which the static queries use.
class NavMesh {
public:
    NavMesh();
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // Vertices farther from the origin than this (metres, on any axis) are refused.
    static constexpr float kMaxCoordinate = 100000.0f;

    // Geometry in engine coordinates; triangles wound clockwise seen from above count as floors.
    // Throws ArgumentError for settings, coordinates or a grid outside their ranges, Error when
    // nothing walkable results.
    static std::unique_ptr<NavMesh> Build(const std::vector<Vector3>& vertices, const std::vector<int>& indices,
                                          const NavMeshBuildSettings& settings = {});

    // The true nearest point of the mesh within maxDistance of `source`.
    bool SamplePosition(Vector3 source, NavMeshHit& hit, float maxDistance) const;
    // Path corners from `from` to `to`; partial when `to` is unreachable (ends at the closest point).
    bool CalculatePath(Vector3 from, Vector3 to, NavMeshPath& path) const;
    // Walks a ray along the surface; hit when a boundary stops it before `to`.
    bool Raycast(Vector3 from, Vector3 to, NavMeshHit& hit) const;
    // Surface height below or above (x, z), searching `searchHeight` up and down from y.
    bool SampleHeight(Vector3 at, float& height, float searchHeight = 10.0f) const;
    NavMeshTriangulation CalculateTriangulation() const;

    // Scans a column down: the first of the heights top, top - step, top - 2 step, ... (while
    // above `bottom`) at which SamplePosition((x, h, z), radius) succeeds, with that sample's hit.
    // Answers what sampling every height would, but samples only where a polygon of the column
    // comes within `radius`.
    bool SampleColumn(float x, float z, float top, float bottom, float step, float radius, NavMeshHit& hit) const;

    // The current scene's mesh (not owned); null when none.
    static void SetActive(NavMesh* mesh);
    static NavMesh* Active();

private:
    dtNavMesh* nav_ = nullptr;
    dtNavMeshQuery* query_ = nullptr;
};

}  // namespace vantor::engine
