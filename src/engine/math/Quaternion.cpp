#include "engine/math/Quaternion.h"

#include <cmath>

namespace vantor::engine {

namespace detail {

Quaternion QuaternionFromBasis(Vector3 c0, Vector3 c1, Vector3 c2) {
    // Shepperd: divide by the largest of the four candidates to stay well conditioned.
    float m00 = c0.x, m10 = c0.y, m20 = c0.z;
    float m01 = c1.x, m11 = c1.y, m21 = c1.z;
    float m02 = c2.x, m12 = c2.y, m22 = c2.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

}  // namespace detail

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = forward.normalized();
    if (f.sqrMagnitude() == 0.0f) return identity();
    Vector3 r = Vector3::Cross(up.normalized(), f);
    if (r.magnitude() < 1e-5f) return FromToRotation(Vector3::forward(), f);
    r.Normalize();
    return detail::QuaternionFromBasis(r, Vector3::Cross(f, r), f);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.normalized(), b = to.normalized();
    if (a.sqrMagnitude() == 0.0f || b.sqrMagnitude() == 0.0f) return identity();
    float d = Vector3::Dot(a, b);
    if (d < -1.0f + 1e-6f) {
        // Opposite: any axis perpendicular to `from` does; prefer one built from a world axis.
        Vector3 axis = Vector3::Cross(Vector3::right(), a);
        if (axis.magnitude() < 1e-3f) axis = Vector3::Cross(Vector3::up(), a);
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::Cross(a, b);
    return Quaternion(c.x, c.y, c.z, 1.0f + d).normalized();
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
    // atan2 of the relative rotation stays precise for small angles, where acos(dot) does not.
    Quaternion r = Inverse(a.normalized()) * b.normalized();
    float v = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    return 2.0f * std::atan2(v, std::fabs(r.w)) * Mathf::Rad2Deg;
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    // The shorter arc by flipping the sign of b's weight (not of b: that branch costs more).
    float d = Dot(a, b);
    float absD = std::fabs(d);
    float wa, wb;
    if (absD > 0.9995f) {
        wa = 1.0f - t;
        wb = t;
    } else {
        float theta = std::acos(absD);
        float s = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    if (d < 0.0f) wb = -wb;
    return Quaternion(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb).normalized();
}

Quaternion Quaternion::LerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    float wa = 1.0f - t, wb = Dot(a, b) < 0.0f ? -t : t;
    return Quaternion(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb).normalized();
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    return SlerpUnclamped(from, to, std::fmin(1.0f, maxDegreesDelta / angle));
}

namespace {
float WrapDegrees(double rad) {
    double d = std::fmod(rad * (180.0 / 3.14159265358979323846), 360.0);
    if (d < 0.0) d += 360.0;
    float f = static_cast<float>(d);
    return f >= 360.0f ? 0.0f : f;
}
}  // namespace

Vector3 Quaternion::eulerAngles() const {
    // R = Ry * Rx * Rz; read x from row 1, y and z from the remaining entries.
    Quaternion q = normalized();
    double qx = q.x, qy = q.y, qz = q.z, qw = q.w;
    double r12 = 2 * (qy * qz - qw * qx);
    double r02 = 2 * (qx * qz + qw * qy);
    double r22 = 1 - 2 * (qx * qx + qy * qy);
    double r10 = 2 * (qx * qy + qw * qz);
    double r11 = 1 - 2 * (qx * qx + qz * qz);
    double r20 = 2 * (qx * qz - qw * qy);
    double r00 = 1 - 2 * (qy * qy + qz * qz);
    double cx = std::sqrt(r10 * r10 + r11 * r11);
    double ex = std::atan2(-r12, cx), ey, ez;
    if (cx > 1e-6) {
        ey = std::atan2(r02, r22);
        ez = std::atan2(r10, r11);
    } else {
        ey = std::atan2(-r20, r00);
        ez = 0.0;
    }
    return {WrapDegrees(ex), WrapDegrees(ey), WrapDegrees(ez)};
}

void Quaternion::ToAngleAxis(float& angle, Vector3& axis) const {
    Quaternion q = normalized();
    float v = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    angle = 2.0f * std::atan2(v, q.w) * Mathf::Rad2Deg;
    axis = v < 1e-7f ? Vector3::right() : Vector3(q.x / v, q.y / v, q.z / v);
}

}  // namespace vantor::engine
