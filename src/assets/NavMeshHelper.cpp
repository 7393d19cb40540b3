/*
 * Answers ground-height queries from a navigation mesh's triangulation. A build flattens the
 * vertices, spans a quadtree over their bounds and files each usable triangle in the leaves its
 * box touches. A query walks down to one leaf and tests the triangles listed there. Mesh,
 * triangles and tree sit in one state slot and are built and released together, because the leaves
 * point into the triangle list.
 */
#include "assets/NavMeshHelper.h"

#include <cmath>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::assets {

namespace {

struct NavMeshHelperState {
    engine::NavMeshTriangulation navMeshTris;
    // Same indices as navMeshTris.vertices but with y set to 0: edge tests run on this flat copy,
    // while heights are read from the original.
    std::vector<engine::Vector3> vertices;
    // Owns the triangles; tree leaves hold raw pointers to them, so neither may outlive a rebuild.
    std::vector<std::unique_ptr<NavMeshHelper::SceneNode::Triangle>> triangles;
    std::unique_ptr<NavMeshHelper::SceneNode> rootNode;
    int sceneTreeDepth = 5;
    bool isInited = false;
};

engine::StateSlot<NavMeshHelperState> navMeshHelperState;

NavMeshHelperState& NavS() { return navMeshHelperState.Get("NavMeshHelper"); }

}  // namespace

VANTOR_STATE(kNavMeshHelperState, "NavMeshHelper", navMeshHelperState);

bool NavMeshHelper::IsInitialized() { return NavS().isInited; }
int NavMeshHelper::SceneTreeDepth() { return NavS().sceneTreeDepth; }
const engine::NavMeshTriangulation& NavMeshHelper::NavMeshTriangulation() { return NavS().navMeshTris; }
size_t NavMeshHelper::TriangleCount() { return NavS().triangles.size(); }

using engine::Vector2;
using engine::Vector3;

NavMeshHelper::SceneNode::SceneNode(Vector2 min, Vector2 max, SceneNode* p, int treeDepth)
    : depth(p ? p->depth + 1 : 0), parent(p) {
    // The tree is always full: the root has depth 0 and splitting stops at treeDepth, so depth 5
    // gives 4^5 = 1024 leaves however small the mesh is. Each further level multiplies that by
    // four.
    if (depth < treeDepth) {
        Vector2 half = (max - min) * 0.5f;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                // The y of these 2D boxes is world z. For a box from (0,0) to (8,8), half is 4,
                // and i=1, j=0 gives child 2, covering x 0..4 and z 4..8.
                Vector2 cmin(min.x + half.x * float(j), min.y + half.y * float(i));
                children[2 * i + j] = std::make_unique<SceneNode>(cmin, cmin + half, this, treeDepth);
            }
    }
    // Children were cut from the unwidened box; every node widens its own by one unit.
    minPos = Vector2(min.x - 1.0f, min.y - 1.0f);
    // Widened neighbours overlap, so a point near a border lies in several children. Taking the
    // first is enough: a triangle whose box holds the point overlaps that child's box too and was
    // filed there.
    maxPos = Vector2(max.x + 1.0f, max.y + 1.0f);
}

void NavMeshHelper::SceneNode::AddTriangleImpl(const Triangle* tri) {
    if (IsLeaf()) {
        triangles.push_back(tri);
        return;
    }
    // A triangle is filed under each child its bounding box overlaps, so one crossing a border
    // appears in several leaves.
    for (auto& c : children)
        if (c->ValidTriangleIn(*tri)) c->AddTriangleImpl(tri);
}

void NavMeshHelper::SetSceneTreeDepth(int d) {
    // The build hands triangles straight to the root's four children, so the root must never be a
    // leaf itself.
    if (d < 1) throw ArgumentError("SceneTreeDepth must be at least 1");
    // Only stored here; the existing tree keeps its shape until the next Initialize.
    NavS().sceneTreeDepth = d;
}

// Back to the unbuilt state, in which GetHeight returns false. The chosen tree depth is kept for
// the next build.
void NavMeshHelper::Release() {
    NavS().navMeshTris = {};
    NavS().vertices.clear();
    NavS().triangles.clear();
    NavS().rootNode.reset();
    NavS().isInited = false;
}

void NavMeshHelper::Initialize() {
    engine::NavMesh* mesh = engine::NavMesh::Active();
    if (!mesh) {
        // With no active mesh the previous build is dropped too, so no heights of an old mesh are
        // reported.
        Release();
        return;
    }
    Initialize(mesh->CalculateTriangulation());
}

void NavMeshHelper::Initialize(engine::NavMeshTriangulation given) {
    Release();
    // An empty triangulation leaves the helper released, with IsInitialized false.
    if (given.vertices.empty()) return;
    NavS().navMeshTris = std::move(given);
    const engine::NavMeshTriangulation& tris = NavS().navMeshTris;
    NavS().vertices.reserve(tris.vertices.size());
    // Starts inside out, so the first vertex sets both corners.
    Vector2 min(3.4028235e38f, 3.4028235e38f), max(-3.4028235e38f, -3.4028235e38f);
    for (const Vector3& v : tris.vertices) {
        NavS().vertices.emplace_back(v.x, 0.0f, v.z);
        min = Vector2::Min(min, Vector2(v.x, v.z));
        max = Vector2::Max(max, Vector2(v.x, v.z));
    }
    NavS().rootNode = std::make_unique<SceneNode>(min, max, nullptr, NavS().sceneTreeDepth);
    const int n = int(tris.vertices.size());
    // An incomplete last group is ignored: 7 indices give two triangles.
    for (size_t k = 0; k + 2 < tris.indices.size(); k += 3) {
        int a = tris.indices[k], b = tris.indices[k + 1], c = tris.indices[k + 2];
        // A triangle naming a vertex that does not exist is skipped, as AddTriangle indexes the
        // arrays unchecked.
        if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
        AddTriangle(a, b, c);
    }
    NavS().isInited = true;
}

bool NavMeshHelper::AddTriangle(int i0, int i1, int i2) {
    auto t = std::make_unique<SceneNode::Triangle>();
    t->indices = {i0, i1, i2};
    const Vector3 g[3] = {NavS().vertices[i0], NavS().vertices[i1], NavS().vertices[i2]};
    const Vector3 r[3] = {NavS().navMeshTris.vertices[i0], NavS().navMeshTris.vertices[i1],
                          NavS().navMeshTris.vertices[i2]};
    for (const Vector3& v : g) {
        t->minPos = Vector2::Min(t->minPos, Vector2(v.x, v.z));
        t->maxPos = Vector2::Max(t->maxPos, Vector2(v.x, v.z));
    }
    for (int k = 0; k < 3; ++k) {
        // Edge k runs from vertex k to the next one, edge 2 back to vertex 0. HeightInTriangle
        // relies on this pairing, and the lengths are ground lengths without height.
        Vector3 e = g[(k + 1) % 3] - g[k];
        t->lens[k] = e.magnitude();
        t->dirs[k] = e.normalized();
    }
    // A triangle with no area on the ground plane (degenerate or vertical) can answer nothing
    // sensible: skip it rather than divide by a zero edge or intersect a vertical plane.
    float area2 = (g[1].z - g[0].z) * (g[2].x - g[0].x) - (g[1].x - g[0].x) * (g[2].z - g[0].z);
    // Taken from the real vertices, since the flattened ones would give a vertical normal for any
    // slope.
    Vector3 normal = Vector3::Cross((r[1] - r[0]).normalized(), (r[2] - r[1]).normalized()).normalized();
    if (std::fabs(area2) < 1e-8f || t->lens[0] < 1e-6f || t->lens[1] < 1e-6f || t->lens[2] < 1e-6f ||
        std::fabs(normal.y) < 1e-6f)
        return false;
    t->normal = normal;
    // The point of the plane nearest the origin. A flat triangle at height 3 gives (0,3,0),
    // whichever way its normal points.
    t->ovtx = normal * Vector3::Dot(normal, r[0]);
    // The leaves store the raw pointer before ownership moves into the list; moving a unique_ptr
    // does not change the address.
    for (auto& c : NavS().rootNode->children)
        if (c->ValidTriangleIn(*t)) c->AddTriangleImpl(t.get());
    NavS().triangles.push_back(std::move(t));
    return true;
}

bool NavMeshHelper::HeightInTriangle(const SceneNode::Triangle& t, float x, float z, float& h, bool& answered) {
    answered = false;
    const Vector3 p(x, 0.0f, z);
    for (int k = 0; k < 3; ++k) {
        const Vector3& vk = NavS().vertices[t.indices[k]];
        const float yk = NavS().navMeshTris.vertices[t.indices[k]].y;
        Vector3 d = p - vk;
        float dd = d.x * d.x + d.z * d.z;
        // Within about 3 mm of a vertex its height is the answer, and a near-zero d is never
        // normalized below.
        if (dd <= 1e-5f) {
            h = yk;
            answered = true;
            return true;
        }
        Vector3 u = d.normalized();
        // The sine of the angle between edge and point direction, positive on the inner side. For
        // an edge from (0,0) to (0,4) in x and z, the point (1,1) gives about 0.71 and goes on to
        // the next edge, while (-1,1) gives -0.71 and is outside.
        float s = t.dirs[k].z * u.x - t.dirs[k].x * u.z;
        if (s < 0.0f) return false;
        if (s < 1e-4f) {
            // On the edge's line: only a point within the segment is on the edge; one beyond its
            // ends lies outside this triangle.
            float along = Vector3::Dot(d, t.dirs[k]);
            if (along < 0.0f || along > t.lens[k]) return false;
            const float yn = NavS().navMeshTris.vertices[t.indices[(k + 1) % 3]].y;
            // Linear along the edge: ends at heights 2 and 6, ground length 4 and a point 1 unit
            // along give 2 + 1/4 * 4 = 3.
            h = yk + std::sqrt(dd) / t.lens[k] * (yn - yk);
            answered = true;
            return true;
        }
    }
    // Inside: drop from 200 units above vertex 0 onto the triangle's plane.
    const Vector3 down(0.0f, -1.0f, 0.0f);
    const Vector3 start(x, NavS().navMeshTris.vertices[t.indices[0]].y + 200.0f, z);
    // Ray against plane. For a flat triangle at height 3 the start is at 203, dist is (3 - 203) /
    // -1 = 200 and h is 3. A negative dist still gives the right height, so the 200 is no limit on
    // slopes.
    float dist = (Vector3::Dot(t.normal, t.ovtx) - Vector3::Dot(t.normal, start)) / Vector3::Dot(t.normal, down);
    h = start.y + down.y * dist;
    answered = true;
    return true;
}

// h is written only when the result is true. Where walkable layers lie above each other, the first
// matching triangle in index order wins.
bool NavMeshHelper::GetHeight(float x, float z, float& h) {
    const SceneNode* node = NavS().rootNode.get();
    if (!node) return false;
    while (!node->IsLeaf()) {
        const SceneNode* next = nullptr;
        for (int i = 0; i < 4 && !next; ++i)
            if (node->Child(i)->ValidVertexIn(x, z)) next = node->Child(i);
        if (!next) return false;
        node = next;
    }
    for (const SceneNode::Triangle* t : node->triangles) {
        if (!t->ValidVertexIn(x, z)) continue;
        bool answered = false;
        if (HeightInTriangle(*t, x, z, h, answered) && answered) return true;
    }
    return false;
}

VANTOR_DEFINE_STATIC_LIBRARY(NavMeshHelper, "NavMeshHelper")
namespace {

// The triangulation reaches scripts as a copied record: later builds do not change what a script holds.
const engine::TypeInfo& TriangulationType() {
    // Registered on the first call and cached, since Bind and each read of the property ask for
    // it.
    static engine::TypeInfo* t = nullptr;
    if (t) return *t;
    auto& reg = engine::TypeRegistry::Instance();
    t = &reg.DeclareType<engine::NavMeshTriangulation>("NavMeshTriangulation", nullptr);
    engine::TypeSlot<engine::NavMeshTriangulation>::info = t;
    reg.BindType<engine::NavMeshTriangulation>(*t, [](engine::ClassBuilder<engine::NavMeshTriangulation>& b) {
        b.Property("vertices", [](engine::NavMeshTriangulation& m) { return m.vertices; })
            .Property("indices", [](engine::NavMeshTriangulation& m) { return m.indices; })
            .Property("areas", [](engine::NavMeshTriangulation& m) { return m.areas; });
    });
    return *t;
}

}  // namespace

void NavMeshHelper::Bind(engine::ClassBuilder<void>& b) {
    // Declares the record type up front, before a script can read the property that returns it.
    TriangulationType();
    b.StaticMethod("Initialize", [] { NavMeshHelper::Initialize(); })
        .StaticMethod("Release", [] { NavMeshHelper::Release(); })
        .StaticMethod("GetHeight", [](float x, float z, float& h) { return NavMeshHelper::GetHeight(x, z, h); })
        .StaticProperty<bool>("IsInitialized", [] { return NavMeshHelper::IsInitialized(); })
        .StaticProperty<int>(
            "SceneTreeDepth", [] { return NavMeshHelper::SceneTreeDepth(); },
            [](int d) { NavMeshHelper::SetSceneTreeDepth(d); })
        .StaticProperty<engine::Variant>("NavMeshTriangulation", [] {
            return engine::Variant(engine::SystemObject{
                std::make_shared<engine::NavMeshTriangulation>(NavMeshHelper::NavMeshTriangulation()),
                &TriangulationType()});
        });
}

}  // namespace vantor::assets
