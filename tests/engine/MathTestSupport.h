#pragma once
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <random>

#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"

namespace vantor::engine::test {

inline Eigen::Quaternionf ToEigen(Quaternion q) { return Eigen::Quaternionf(q.w, q.x, q.y, q.z); }
inline Eigen::Vector3f ToEigen(Vector3 v) { return {v.x, v.y, v.z}; }
inline Vector3 FromEigen(const Eigen::Vector3f& v) { return {v.x(), v.y(), v.z()}; }
inline Quaternion FromEigen(const Eigen::Quaternionf& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline Eigen::Matrix4f ToEigen(const Matrix4x4& m) { return Eigen::Map<const Eigen::Matrix4f>(m.m); }

inline float Deg(float rad) { return rad * Mathf::Rad2Deg; }
inline float Rad(float deg) { return deg * Mathf::Deg2Rad; }

// Same rotation up to sign, within `tol` on |dot|.
inline ::testing::AssertionResult SameRotation(Quaternion a, Quaternion b, float tol = 1e-5f) {
    float d = std::fabs(Quaternion::Dot(a.normalized(), b.normalized()));
    if (d > 1.0f - tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ", " << b.w << ") |dot| " << d;
}

inline ::testing::AssertionResult Near(Vector3 a, Vector3 b, float tol = 1e-4f) {
    if ((a - b).magnitude() <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                         << ", " << b.z << ")";
}

// Fixed-seed source of test inputs.
struct Inputs {
    std::mt19937 rng{12345};
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    Vector3 Vec(float range = 10.0f) {
        return {Uniform(-range, range), Uniform(-range, range), Uniform(-range, range)};
    }
    Vector3 Angles() { return {Uniform(-360, 360), Uniform(-360, 360), Uniform(-360, 360)}; }
    Quaternion Rot() { return Quaternion::Euler(Angles()); }
};

}  // namespace vantor::engine::test
