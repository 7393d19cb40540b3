#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/TypeRegistry.h"
#include "engine/scene/Transform.h"

namespace vantor::engine {

namespace {
float MaxAbs(Vector3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }
}  // namespace

Bounds Collider::bounds() const {
    Transform* t = transform();
    return Bounds(t ? t->position() : Vector3(), Vector3());
}

Bounds Collider::WorldBox(Vector3 c, Vector3 s) const {
    Transform* t = transform();
    if (!t) return Bounds(c, s);
    Vector3 h = s * 0.5f;
    Bounds b(t->TransformPoint(c - h), Vector3());
    for (int i = 1; i < 8; ++i) {
        Vector3 corner(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
        b.Encapsulate(t->TransformPoint(c + corner));
    }
    return b;
}

Bounds SphereCollider::bounds() const {
    Transform* t = transform();
    if (!t) return Bounds(center, Vector3(2 * radius, 2 * radius, 2 * radius));
    float r = std::fabs(radius) * MaxAbs(t->lossyScale());
    return Bounds(t->TransformPoint(center), Vector3(2 * r, 2 * r, 2 * r));
}

Bounds CapsuleCollider::bounds() const {
    // The two cap centres, swept by the radius scaled like the sphere's.
    Transform* t = transform();
    Vector3 axis = direction == 0 ? Vector3::right() : direction == 2 ? Vector3::forward() : Vector3::up();
    float r = std::fabs(radius);
    float half = std::max(0.0f, std::fabs(height) * 0.5f - r);
    if (!t) {
        Bounds b(center + axis * half, Vector3());
        b.Encapsulate(center - axis * half);
        b.Expand(2 * r);
        return b;
    }
    float wr = r * MaxAbs(t->lossyScale());
    Bounds b(t->TransformPoint(center + axis * half), Vector3());
    b.Encapsulate(t->TransformPoint(center - axis * half));
    b.Expand(2 * wr);
    return b;
}

Bounds MeshCollider::bounds() const {
    if (vertices.empty()) return Collider::bounds();
    Transform* t = transform();
    auto world = [&](Vector3 v) { return t ? t->TransformPoint(v) : v; };
    Bounds b(world(vertices[0]), Vector3());
    for (size_t i = 1; i < vertices.size(); ++i) b.Encapsulate(world(vertices[i]));
    return b;
}

void Collider::Bind(ClassBuilder<Collider>& b) {
    b.Field("enabled", &Collider::enabled).Field("isTrigger", &Collider::isTrigger);
    b.Property("boundsCenter", [](Collider& c) { return c.bounds().center; })
        .Property("boundsSize", [](Collider& c) { return c.bounds().size(); });
}
void BoxCollider::Bind(ClassBuilder<BoxCollider>& b) { b.Field("center", &BoxCollider::center).Field("size", &BoxCollider::size); }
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
    b.Field("vertices", &MeshCollider::vertices).Field("triangles", &MeshCollider::triangles).Field("convex", &MeshCollider::convex);
}

VANTOR_DEFINE_TYPE(Collider, "Collider")
VANTOR_DEFINE_TYPE(BoxCollider, "BoxCollider")
VANTOR_DEFINE_TYPE(SphereCollider, "SphereCollider")
VANTOR_DEFINE_TYPE(CapsuleCollider, "CapsuleCollider")
VANTOR_DEFINE_TYPE(MeshCollider, "MeshCollider")

}  // namespace vantor::engine
