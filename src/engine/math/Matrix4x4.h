#pragma once
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace vantor::engine {

// 4x4 float matrix acting on column vectors (M * v). Storage is column-major: m[col * 4 + row].
// Clip space of Perspective/Ortho: x, y, z in [-1, 1] after the divide, near plane at z = -1,
// w = view-space z (the camera looks down +Z, left-handed, same as world space).
struct Matrix4x4 {
    float m[16] = {};

    float operator()(int row, int col) const { return m[col * 4 + row]; }
    float& operator()(int row, int col) { return m[col * 4 + row]; }

    static Matrix4x4 zero() { return {}; }
    static Matrix4x4 identity();
    // Translation * Rotation * Scale: scales first, then rotates, then moves.
    static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
    static Matrix4x4 Translate(Vector3 t);
    static Matrix4x4 Rotate(Quaternion r);
    static Matrix4x4 Scale(Vector3 s);
    // Vertical field of view in degrees; maps view-space z in [zNear, zFar] to clip z in [-1, 1].
    static Matrix4x4 Perspective(float fovDeg, float aspect, float zNear, float zFar);
    // Maps the view-space box [l,r] x [b,t] x [n,f] onto [-1, 1]^3 (no axis flip).
    static Matrix4x4 Ortho(float l, float r, float b, float t, float n, float f);
    // Local-to-world matrix of an object at `from` whose +Z faces `to`; its inverse is a view matrix.
    static Matrix4x4 LookAt(Vector3 from, Vector3 to, Vector3 up);

    // A singular matrix inverts to zero.
    Matrix4x4 inverse() const;
    Matrix4x4 transpose() const;
    float determinant() const;
    bool isIdentity() const;

    // Full transform with the projective divide (w == 0 leaves the point undivided).
    Vector3 MultiplyPoint(Vector3 p) const {
        float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
        Vector3 r = MultiplyPoint3x4(p);
        return w == 0.0f ? r : r / w;
    }
    // Affine transform: ignores the bottom row. Inline: vectors passed by value to an out-of-line
    // call go through a stalling stack round trip.
    Vector3 MultiplyPoint3x4(Vector3 p) const {
        return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
    }
    // Direction: upper 3x3 only, no translation.
    Vector3 MultiplyVector(Vector3 v) const {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                m[2] * v.x + m[6] * v.y + m[10] * v.z};
    }

    Vector4 GetColumn(int i) const { return {m[i * 4], m[i * 4 + 1], m[i * 4 + 2], m[i * 4 + 3]}; }
    Vector4 GetRow(int i) const { return {m[i], m[4 + i], m[8 + i], m[12 + i]}; }
    void SetColumn(int i, Vector4 v);
    void SetRow(int i, Vector4 v);
    Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }
    // Rotation and scale of an affine TRS matrix. A mirroring matrix reports a negative x scale.
    Quaternion rotation() const;
    Vector3 lossyScale() const;

    friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
    friend Vector4 operator*(const Matrix4x4& a, Vector4 v) {
        return {a.m[0] * v.x + a.m[4] * v.y + a.m[8] * v.z + a.m[12] * v.w,
                a.m[1] * v.x + a.m[5] * v.y + a.m[9] * v.z + a.m[13] * v.w,
                a.m[2] * v.x + a.m[6] * v.y + a.m[10] * v.z + a.m[14] * v.w,
                a.m[3] * v.x + a.m[7] * v.y + a.m[11] * v.z + a.m[15] * v.w};
    }
    // Element-wise within 1e-5.
    friend bool operator==(const Matrix4x4& a, const Matrix4x4& b);
};

}  // namespace vantor::engine
