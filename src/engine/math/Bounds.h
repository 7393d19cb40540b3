#pragma once
#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"

namespace vantor::engine {

// Axis-aligned box by centre and half-size. Faces count as inside for Contains and Intersects.
struct Bounds {
    Vector3 center;
    Vector3 extents;

    constexpr Bounds() = default;
    constexpr Bounds(Vector3 center_, Vector3 size) : center(center_), extents(size * 0.5f) {}

    Vector3 size() const { return extents * 2.0f; }
    void set_size(Vector3 s) { extents = s * 0.5f; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    void SetMinMax(Vector3 lo, Vector3 hi) {
        extents = (hi - lo) * 0.5f;
        center = lo + extents;
    }

    void Encapsulate(Vector3 p) { SetMinMax(Vector3::Min(min(), p), Vector3::Max(max(), p)); }
    void Encapsulate(const Bounds& b) {
        Encapsulate(b.min());
        Encapsulate(b.max());
    }
    // Grows the size (not the extents) by amount on every axis.
    void Expand(float amount) { extents += Vector3(amount, amount, amount) * 0.5f; }
    void Expand(Vector3 amount) { extents += amount * 0.5f; }

    bool Contains(Vector3 p) const;
    bool Intersects(const Bounds& b) const;
    // Slab test. A ray starting inside hits at distance 0.
    bool IntersectRay(const Ray& ray) const {
        float d;
        return IntersectRay(ray, d);
    }
    bool IntersectRay(const Ray& ray, float& distance) const;
    // The point of the box nearest to p (p itself when inside).
    Vector3 ClosestPoint(Vector3 p) const;
    float SqrDistance(Vector3 p) const { return (ClosestPoint(p) - p).sqrMagnitude(); }

    friend bool operator==(const Bounds& a, const Bounds& b) { return a.center == b.center && a.extents == b.extents; }
};

}  // namespace vantor::engine
