#include "engine/math/Vector3.h"

namespace vantor::engine {

Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime, float maxSpeed,
                            float deltaTime) {
    if (deltaTime <= 0.0f) return current;
    smoothTime = std::fmax(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    Vector3 change = ClampMagnitude(current - target, maxSpeed * smoothTime);
    Vector3 goal = target;
    target = current - change;
    Vector3 temp = (currentVelocity + change * omega) * deltaTime;
    currentVelocity = (currentVelocity - temp * omega) * decay;
    Vector3 out = target + (change + temp) * decay;
    if (Dot(goal - current, out - goal) > 0.0f) {  // overshot
        out = goal;
        currentVelocity = zero();
    }
    return out;
}

namespace {

// Some unit vector perpendicular to unit n.
Vector3 AnyPerpendicular(Vector3 n) {
    Vector3 p = Vector3::Cross(n, Vector3::up());
    if (p.sqrMagnitude() < 1e-6f) p = Vector3::Cross(n, Vector3::right());
    return p.normalized();
}

// Rotates unit a towards unit b by `angle` radians in their common plane.
Vector3 TurnTowards(Vector3 a, Vector3 b, float angle) {
    Vector3 k = Vector3::Cross(a, b);
    k = k.sqrMagnitude() < 1e-12f ? AnyPerpendicular(a) : k.normalized();
    // Rodrigues with k perpendicular to a.
    return a * std::cos(angle) + Vector3::Cross(k, a) * std::sin(angle);
}

}  // namespace

Vector3 Vector3::SlerpUnclamped(Vector3 a, Vector3 b, float t) {
    float ma = a.magnitude(), mb = b.magnitude();
    if (ma < 1e-5f || mb < 1e-5f) return LerpUnclamped(a, b, t);
    Vector3 da = a / ma, db = b / mb;
    float angle = std::acos(Mathf::Clamp(Dot(da, db), -1.0f, 1.0f));
    float length = ma + (mb - ma) * t;
    return TurnTowards(da, db, angle * t) * length;
}

Vector3 Vector3::RotateTowards(Vector3 current, Vector3 target, float maxDegreesDelta, float maxMagnitudeDelta) {
    float mc = current.magnitude(), mt = target.magnitude();
    if (mc < 1e-5f || mt < 1e-5f) return MoveTowards(current, target, maxMagnitudeDelta);
    Vector3 dc = current / mc, dt = target / mt;
    float angle = std::acos(Mathf::Clamp(Dot(dc, dt), -1.0f, 1.0f));
    float turn = std::fmin(angle, maxDegreesDelta * Mathf::Deg2Rad);
    return TurnTowards(dc, dt, turn) * Mathf::MoveTowards(mc, mt, maxMagnitudeDelta);
}

void Vector3::OrthoNormalize(Vector3& normal, Vector3& tangent) {
    normal.Normalize();
    if (normal.sqrMagnitude() == 0.0f) normal = right();
    tangent = ProjectOnPlane(tangent, normal).normalized();
    if (tangent.sqrMagnitude() == 0.0f) tangent = AnyPerpendicular(normal);
}

void Vector3::OrthoNormalize(Vector3& normal, Vector3& tangent, Vector3& binormal) {
    OrthoNormalize(normal, tangent);
    binormal = ProjectOnPlane(ProjectOnPlane(binormal, normal), tangent).normalized();
    if (binormal.sqrMagnitude() == 0.0f) binormal = Cross(normal, tangent);
}

}  // namespace vantor::engine
