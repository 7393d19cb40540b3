#pragma once
#include "engine/core/TypeHooks.h"
#include <array>
#include <memory>
#include <vector>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/navmesh/NavMesh.h"

namespace vantor::engine {
struct TypeInfo;
}

namespace vantor::assets {

// Ground height at (x, z) from the current navigation mesh's triangles, through a fixed-depth
// quadtree over the ground plane: exact on vertices and edges, the triangle's plane inside.
class NavMeshHelper {
public:
    class SceneNode {
    public:
        struct Triangle {
            std::array<int, 3> indices{};
            std::array<engine::Vector3, 3> dirs{};
            std::array<float, 3> lens{};
            engine::Vector2 minPos{3.4028235e38f, 3.4028235e38f};
            engine::Vector2 maxPos{-3.4028235e38f, -3.4028235e38f};
            engine::Vector3 normal = engine::Vector3::up();
            engine::Vector3 ovtx;
            bool ValidVertexIn(float x, float z) const {
                return x >= minPos.x && x <= maxPos.x && z >= minPos.y && z <= maxPos.y;
            }
        };

        SceneNode(engine::Vector2 min, engine::Vector2 max, SceneNode* parent, int treeDepth);
        bool ValidVertexIn(float x, float z) const {
            return x >= minPos.x && x <= maxPos.x && z >= minPos.y && z <= maxPos.y;
        }
        bool ValidVertexIn(engine::Vector3 p) const { return ValidVertexIn(p.x, p.z); }
        bool ValidTriangleIn(const Triangle& t) const {
            return t.minPos.x <= maxPos.x && t.maxPos.x >= minPos.x && t.minPos.y <= maxPos.y && t.maxPos.y >= minPos.y;
        }
        void AddTriangleImpl(const Triangle* tri);
        const SceneNode* Child(int i) const { return children[i].get(); }
        bool IsLeaf() const { return !children[0]; }

        engine::Vector2 minPos, maxPos;
        int depth = 0;
        std::vector<const Triangle*> triangles;
        SceneNode* parent = nullptr;
        std::array<std::unique_ptr<SceneNode>, 4> children;
    };

    static void Initialize();
    // Builds from a given triangulation (Initialize takes the active mesh's).
    static void Initialize(engine::NavMeshTriangulation tris);  // by value: may be our own copy
    static void Release();
    static bool GetHeight(float x, float z, float& h);
    static bool IsInitialized();
    static int SceneTreeDepth();
    static void SetSceneTreeDepth(int d);
    static const engine::NavMeshTriangulation& NavMeshTriangulation();
    // Triangles kept by the last build (degenerate and vertical ones are skipped).
    static size_t TriangleCount();

    VANTOR_STATIC_LIBRARY()

private:
    static bool AddTriangle(int i0, int i1, int i2);
    static bool HeightInTriangle(const SceneNode::Triangle& t, float x, float z, float& h, bool& inside);
};

}  // namespace vantor::assets
