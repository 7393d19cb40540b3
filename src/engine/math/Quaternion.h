#pragma once
#include <cmath>

#include "engine/math/Mathf.h"
#include "engine/math/Vector3.h"

namespace vantor::engine {

// Rotation as (x, y, z, w). a * b applies b first. Angles in degrees.
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }

    // A zero axis gives the identity (not a shrunken, non-unit quaternion).
    static Quaternion AngleAxis(float degrees, Vector3 axis) {
        Vector3 n = axis.normalized();
        if (n.sqrMagnitude() == 0.0f) return identity();
        float h = degrees * Mathf::Deg2Rad * 0.5f;
        float s = std::sin(h);
        return {n.x * s, n.y * s, n.z * s, std::cos(h)};
    }
    // Rotates about Z first, then X, then Y (world axes).
    static Quaternion Euler(float ex, float ey, float ez) {
        return AngleAxis(ey, Vector3::up()) * AngleAxis(ex, Vector3::right()) * AngleAxis(ez, Vector3::forward());
    }
    static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
    // Rotation whose +Z is `forward` and whose +Y leans towards `up`. A zero forward gives identity;
    // an up parallel to forward falls back to the shortest turn from +Z onto forward.
    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
    // Shortest rotation turning direction `from` onto `to` (identity if either is zero).
    static Quaternion FromToRotation(Vector3 from, Vector3 to);

    static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    static Quaternion Inverse(Quaternion q) {
        float n = Dot(q, q);
        if (n < 1e-20f) return identity();
        return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
    }
    // Angle in degrees between two rotations, in [0, 180].
    static float Angle(const Quaternion& a, const Quaternion& b);
    // Out-of-line functions take quaternions by reference: by value they travel split over two
    // registers and are stitched back through the stack, which stalls (several times slower).
    // Spherical interpolation along the shorter arc; Slerp clamps t to [0, 1].
    static Quaternion Slerp(Quaternion a, Quaternion b, float t) { return SlerpUnclamped(a, b, Mathf::Clamp01(t)); }
    static Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    // Normalised linear interpolation along the shorter arc; Lerp clamps t to [0, 1].
    static Quaternion Lerp(Quaternion a, Quaternion b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
    static Quaternion LerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    // Turns `from` towards `to` by at most maxDegreesDelta (negative turns away), never past `to`.
    static Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta);

    Quaternion normalized() const {
        float m = std::sqrt(Dot(*this, *this));
        return m < 1e-10f ? identity() : Quaternion(x / m, y / m, z / m, w / m);
    }
    void Normalize() { *this = normalized(); }
    // Euler angles (degrees, each in [0, 360)) with Euler(eulerAngles()) == *this. At x = ±90 the
    // z angle is folded into y and reported as 0.
    Vector3 eulerAngles() const;
    void set_eulerAngles(Vector3 e) { *this = Euler(e); }
    // Angle in degrees, in [0, 360], and unit axis; the identity reports axis (1, 0, 0).
    void ToAngleAxis(float& angle, Vector3& axis) const;

    friend Quaternion operator*(Quaternion a, Quaternion b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
    friend Vector3 operator*(Quaternion q, Vector3 v) {
        // v' = v + 2w(u x v) + 2 u x (u x v), u = (x, y, z)
        Vector3 u(q.x, q.y, q.z);
        Vector3 t = Vector3::Cross(u, v) * 2.0f;
        return v + t * q.w + Vector3::Cross(u, t);
    }
    // Same rotation (q and -q are equal), within float precision.
    friend bool operator==(Quaternion a, Quaternion b) { return std::fabs(Dot(a, b)) > 1.0f - 1e-6f; }
};

namespace detail {
// Rotation whose columns are the orthonormal, right-handed-by-determinant basis (x, y, z).
Quaternion QuaternionFromBasis(Vector3 x, Vector3 y, Vector3 z);
}  // namespace detail

}  // namespace vantor::engine
