#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Component.h"

namespace vantor::engine {

struct MeshTree;

// A collision shape on a node. Shapes are given in the node's local space; `bounds` is the
// world-space box around the shape as the node is placed now. Physics (Physics.h) queries them.
class Collider : public Component {
    VANTOR_OBJECT(Collider, Component)
public:
    Collider();
    ~Collider() override;

    bool enabled = true;
    bool isTrigger = false;

    virtual Bounds bounds() const;

    // Every live collider, in creation order with holes closed by the last one (queries walk it).
    static const std::vector<Collider*>& All();

private:
    size_t registryIndex_ = 0;

protected:
    // The world box around the local box (center, size) under the node's transform.
    Bounds WorldBox(Vector3 center, Vector3 size) const;
};

class BoxCollider final : public Collider {
    VANTOR_OBJECT(BoxCollider, Collider)
public:
    Vector3 center;
    Vector3 size{1, 1, 1};
    Bounds bounds() const override { return WorldBox(center, size); }
};

class SphereCollider final : public Collider {
    VANTOR_OBJECT(SphereCollider, Collider)
public:
    Vector3 center;
    float radius = 0.5f;
    // The sphere stays a sphere: its radius grows with the largest scale axis.
    Bounds bounds() const override;
};

class CapsuleCollider final : public Collider {
    VANTOR_OBJECT(CapsuleCollider, Collider)
public:
    Vector3 center;
    float radius = 0.5f;
    float height = 2;
    int direction = 1;  // axis of the capsule: 0 x, 1 y, 2 z
    Bounds bounds() const override;
};

// A triangle mesh given by local vertices and index triples.
class MeshCollider final : public Collider {
    VANTOR_OBJECT(MeshCollider, Collider)
public:
    std::vector<Vector3> vertices;
    std::vector<int> triangles;
    bool convex = false;
    Bounds bounds() const override;

    // The bounding-volume tree over the local triangles, built on first use and again when the
    // vertex or index arrays are replaced or resized; call MarkChanged after editing them in place.
    // Index triples that point outside `vertices` are left out.
    const MeshTree& tree() const;
    void MarkChanged() { tree_.reset(); }

private:
    mutable std::shared_ptr<const MeshTree> tree_;
    mutable const void* treeVerts_ = nullptr;
    mutable const void* treeTris_ = nullptr;
    mutable size_t treeVertCount_ = 0, treeTriCount_ = 0;
};

}  // namespace vantor::engine
