#pragma once
#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"

namespace vantor::engine {

// The points p with Dot(normal, p) + distance == 0; the normal's side is positive.
struct Plane {
    Vector3 normal;
    float distance = 0;

    constexpr Plane() = default;
    Plane(Vector3 inNormal, float d) : normal(inNormal.normalized()), distance(d) {}
    Plane(Vector3 inNormal, Vector3 inPoint) { SetNormalAndPosition(inNormal, inPoint); }
    Plane(Vector3 a, Vector3 b, Vector3 c) { Set3Points(a, b, c); }

    void SetNormalAndPosition(Vector3 inNormal, Vector3 inPoint) {
        normal = inNormal.normalized();
        distance = -Vector3::Dot(normal, inPoint);
    }
    // Normal is Cross(b - a, c - a), normalised; collinear points give a zero normal.
    void Set3Points(Vector3 a, Vector3 b, Vector3 c) { SetNormalAndPosition(Vector3::Cross(b - a, c - a), a); }

    float GetDistanceToPoint(Vector3 p) const { return Vector3::Dot(normal, p) + distance; }
    bool GetSide(Vector3 p) const { return GetDistanceToPoint(p) > 0.0f; }
    bool SameSide(Vector3 a, Vector3 b) const { return GetSide(a) == GetSide(b); }
    Vector3 ClosestPointOnPlane(Vector3 p) const { return p - normal * GetDistanceToPoint(p); }
    Plane flipped() const { return Plane(-normal, -distance); }
    void Flip() { *this = flipped(); }
    void Translate(Vector3 t) { distance -= Vector3::Dot(normal, t); }

    // True if the ray hits the plane ahead of its origin; `enter` is the distance along the ray,
    // negative when the plane is behind, 0 when the ray runs parallel.
    bool Raycast(const Ray& ray, float& enter) const {
        float along = Vector3::Dot(ray.direction, normal);
        float toPlane = -Vector3::Dot(ray.origin, normal) - distance;
        if (std::fabs(along) < 1e-7f) {
            enter = 0.0f;
            return false;
        }
        enter = toPlane / along;
        return enter > 0.0f;
    }
};

}  // namespace vantor::engine
