/*
 * Keeps a registry of live colliders, computes each shape's world box and builds the triangle tree
 * of mesh colliders. Constructors append to the registry and destructors fill the hole with the
 * last entry, so a collider's stored index has to follow it when it moves. Boxes are computed from
 * the node's transform on each call; without a transform, local space is taken as world space. The
 * tree holds local triangles, so moving the node leaves it valid.
 */
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/MeshTree.h"
#include "engine/scene/Transform.h"

namespace vantor::engine {

namespace {
// Absolute values keep a mirrored (negative) scale from giving a negative radius.
float MaxAbs(Vector3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

struct ColliderState {
    std::vector<Collider*> all;
};

StateSlot<ColliderState> colliderState;

std::vector<Collider*>& Registry() { return colliderState.Get("Colliders").all; }

// Appends the node for triangles [first, first + count), then its subtrees depth first, reordering
// triangles and centroids together so that each node covers one contiguous range.
void BuildNode(MeshTree& t, std::vector<Vector3>& centroids, uint32_t first, uint32_t count) {
    // An index, not a reference: the recursive calls append to `nodes` and may reallocate it.
    uint32_t self = uint32_t(t.nodes.size());
    t.nodes.emplace_back();
    Vector3 lo = t.tris[first].a, hi = lo, clo = centroids[first], chi = clo;
    for (uint32_t i = first; i < first + count; ++i) {
        for (Vector3 p : {t.tris[i].a, t.tris[i].b, t.tris[i].c}) {
            lo = Vector3::Min(lo, p);
            hi = Vector3::Max(hi, p);
        }
        clo = Vector3::Min(clo, centroids[i]);
        chi = Vector3::Max(chi, centroids[i]);
    }
    t.nodes[self].lo = lo;
    t.nodes[self].hi = hi;
    // In a leaf, `first` and `count` name triangles; in an inner node, `first` is the right
    // child's index.
    if (count <= uint32_t(MeshTree::kLeafSize)) {
        t.nodes[self].first = first;
        t.nodes[self].count = count;
        return;
    }
    Vector3 ext = chi - clo;
    // The axis along which the centroids spread widest; ties prefer x, then y.
    int axis = ext.x >= ext.y && ext.x >= ext.z ? 0 : (ext.y >= ext.z ? 1 : 2);
    // Split by count, not by position: halves are never empty, so the depth stays logarithmic.
    uint32_t half = count / 2;
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; ++i) order[i] = first + i;
    // Only the partition around the median matters, so a full sort is not needed. `order` holds
    // absolute triangle indices, hence first + i above.
    std::nth_element(order.begin(), order.begin() + half, order.end(),
                     [&](uint32_t a, uint32_t b) { return centroids[a][axis] < centroids[b][axis]; });
    std::vector<MeshTree::Tri> tris(count);
    std::vector<Vector3> cents(count);
    for (uint32_t i = 0; i < count; ++i) {
        tris[i] = t.tris[order[i]];
        cents[i] = centroids[order[i]];
    }
    std::copy(tris.begin(), tris.end(), t.tris.begin() + first);
    std::copy(cents.begin(), cents.end(), centroids.begin() + first);
    // The left child lands directly after its parent, at self + 1, so its index needs no storing.
    BuildNode(t, centroids, first, half);
    // Has to run between the two calls: the node count at this point is the index the right child
    // is about to get.
    t.nodes[self].first = uint32_t(t.nodes.size());
    BuildNode(t, centroids, first + half, count - half);
}
}  // namespace

MeshTree MeshTree::Build(const std::vector<Vector3>& vertices, const std::vector<int>& indices) {
    MeshTree t;
    const size_t n = vertices.size();
    // One or two trailing indices are ignored: 7 indices give 2 triangles. Adding to i avoids the
    // unsigned wrap that size() - 2 would have on an empty list.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        int a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a < 0 || b < 0 || c < 0 || size_t(a) >= n || size_t(b) >= n || size_t(c) >= n) continue;
        t.tris.push_back({vertices[size_t(a)], vertices[size_t(b)], vertices[size_t(c)]});
    }
    // BuildNode reads its first triangle unconditionally, so an empty tree returns without nodes.
    if (t.tris.empty()) return t;
    std::vector<Vector3> centroids(t.tris.size());
    for (size_t i = 0; i < t.tris.size(); ++i) centroids[i] = (t.tris[i].a + t.tris[i].b + t.tris[i].c) / 3.0f;
    t.nodes.reserve(2 * t.tris.size() / size_t(kLeafSize) + 2);
    BuildNode(t, centroids, 0, uint32_t(t.tris.size()));
    return t;
}

VANTOR_STATE(kColliderState, "Colliders", colliderState);

Collider::Collider() {
    auto& all = Registry();
    registryIndex_ = all.size();
    all.push_back(this);
}

Collider::~Collider() {
    // A collider outliving its runtime (or made in another one) has no entry here to free.
    ColliderState* s = colliderState.TryGet();
    if (!s || registryIndex_ >= s->all.size() || s->all[registryIndex_] != this) return;
    auto& all = s->all;
    // Removing index 1 of 4 moves the entry at 3 to 1 and updates its stored index. If this is the
    // last entry, it is written onto itself and then popped.
    Collider* last = all.back();
    all[registryIndex_] = last;
    last->registryIndex_ = registryIndex_;
    all.pop_back();
}

const std::vector<Collider*>& Collider::All() { return Registry(); }

const MeshTree& MeshCollider::tree() const {
    // Compares addresses and sizes, not contents. A rebuild replaces the old tree, so a reference
    // returned earlier should not be kept.
    if (!tree_ || treeVerts_ != vertices.data() || treeTris_ != triangles.data() || treeVertCount_ != vertices.size() ||
        treeTriCount_ != triangles.size()) {
        tree_ = std::make_shared<const MeshTree>(MeshTree::Build(vertices, triangles));
        treeVerts_ = vertices.data();
        treeTris_ = triangles.data();
        treeVertCount_ = vertices.size();
        treeTriCount_ = triangles.size();
    }
    return *tree_;
}

// The fallback is a box of zero size at the node's position, or at the origin without a transform.
Bounds Collider::bounds() const {
    Transform* t = transform();
    return Bounds(t ? t->position() : Vector3(), Vector3());
}

Bounds Collider::WorldBox(Vector3 c, Vector3 s) const {
    Transform* t = transform();
    if (!t) return Bounds(c, s);
    Vector3 h = s * 0.5f;
    Bounds b(t->TransformPoint(c - h), Vector3());
    // Bits 0, 1 and 2 of i pick the sign on x, y and z: i = 5 is (+, -, +). Corner 0 already
    // seeded the box. All eight are needed, since a rotation can make any of them the extreme.
    for (int i = 1; i < 8; ++i) {
        Vector3 corner(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
        b.Encapsulate(t->TransformPoint(c + corner));
    }
    return b;
}

Bounds SphereCollider::bounds() const {
    Transform* t = transform();
    if (!t) return Bounds(center, Vector3(2 * radius, 2 * radius, 2 * radius));
    // Radius 0.5 under scale (1, -3, 2) gives 1.5, a box with sides of 3.
    float r = std::fabs(radius) * MaxAbs(t->lossyScale());
    return Bounds(t->TransformPoint(center), Vector3(2 * r, 2 * r, 2 * r));
}

Bounds CapsuleCollider::bounds() const {
    // The two cap centres, swept by the radius scaled like the sphere's.
    Transform* t = transform();
    // Any direction other than 0 or 2 counts as y.
    Vector3 axis = direction == 0 ? Vector3::right() : direction == 2 ? Vector3::forward() : Vector3::up();
    float r = std::fabs(radius);
    // Distance from the centre to each cap centre: height 2 and radius 0.5 give 0.5. A height
    // below the diameter clamps to 0, leaving a sphere.
    float half = std::max(0.0f, std::fabs(height) * 0.5f - r);
    if (!t) {
        Bounds b(center + axis * half, Vector3());
        b.Encapsulate(center - axis * half);
        b.Expand(2 * r);
        return b;
    }
    // The largest scale counts even along the capsule's own axis: scale (1, 4, 1) turns radius 0.5
    // into 2, so the box can be wider than the scaled shape.
    float wr = r * MaxAbs(t->lossyScale());
    Bounds b(t->TransformPoint(center + axis * half), Vector3());
    b.Encapsulate(t->TransformPoint(center - axis * half));
    b.Expand(2 * wr);
    return b;
}

Bounds MeshCollider::bounds() const {
    // The box is seeded from vertices[0], so an empty mesh falls back to the point box.
    if (vertices.empty()) return Collider::bounds();
    Transform* t = transform();
    auto world = [&](Vector3 v) { return t ? t->TransformPoint(v) : v; };
    Bounds b(world(vertices[0]), Vector3());
    // Takes in all vertices, including those no triangle uses.
    for (size_t i = 1; i < vertices.size(); ++i) b.Encapsulate(world(vertices[i]));
    return b;
}

void Collider::Bind(ClassBuilder<Collider>& b) {
    b.Field("enabled", &Collider::enabled).Field("isTrigger", &Collider::isTrigger);
    // Computed from the current transform at each read, not stored.
    b.Property("boundsCenter", [](Collider& c) { return c.bounds().center; }).Property("boundsSize", [](Collider& c) {
        return c.bounds().size();
    });
}
void BoxCollider::Bind(ClassBuilder<BoxCollider>& b) {
    b.Field("center", &BoxCollider::center).Field("size", &BoxCollider::size);
}
void SphereCollider::Bind(ClassBuilder<SphereCollider>& b) {
    b.Field("center", &SphereCollider::center).Field("radius", &SphereCollider::radius);
}
void CapsuleCollider::Bind(ClassBuilder<CapsuleCollider>& b) {
    b.Field("center", &CapsuleCollider::center)
        .Field("radius", &CapsuleCollider::radius)
        .Field("height", &CapsuleCollider::height)
        .Field("direction", &CapsuleCollider::direction);
}
void MeshCollider::Bind(ClassBuilder<MeshCollider>& b) {
    b.Field("vertices", &MeshCollider::vertices)
        .Field("triangles", &MeshCollider::triangles)
        .Field("convex", &MeshCollider::convex);
}

VANTOR_DEFINE_TYPE(Collider, "Collider")
VANTOR_DEFINE_TYPE(BoxCollider, "BoxCollider")
VANTOR_DEFINE_TYPE(SphereCollider, "SphereCollider")
VANTOR_DEFINE_TYPE(CapsuleCollider, "CapsuleCollider")
VANTOR_DEFINE_TYPE(MeshCollider, "MeshCollider")

}  // namespace vantor::engine
