#pragma once
#include <cmath>

#include "engine/math/Bounds.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Plane.h"
#include "engine/math/Vector4.h"

namespace vantor::engine {

// Frustum planes and the box test the culling and the instanced crowds share.
struct GeometryUtility {
    // The planes of clip space -w <= x, y, z <= w of a view-projection matrix, in world space,
    // normals pointing inwards: left, right, bottom, top, near, far.
    static void CalculateFrustumPlanes(const Matrix4x4& viewProjection, Plane out[6]) {
        const Matrix4x4& m = viewProjection;
        auto row = [&](int r) { return Vector4(m(r, 0), m(r, 1), m(r, 2), m(r, 3)); };
        Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
        Vector4 p[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
        for (int i = 0; i < 6; ++i) {
            Vector3 n(p[i].x, p[i].y, p[i].z);
            float len = n.magnitude();
            out[i].normal = len > 0 ? n / len : n;
            out[i].distance = len > 0 ? p[i].w / len : p[i].w;
        }
    }

    // Whether the box touches the inside of all six planes (a box on a plane counts as inside).
    static bool TestPlanesAABB(const Plane planes[6], const Bounds& b) {
        for (int i = 0; i < 6; ++i) {
            const Vector3& n = planes[i].normal;
            float r = b.extents.x * std::abs(n.x) + b.extents.y * std::abs(n.y) + b.extents.z * std::abs(n.z);
            if (Vector3::Dot(n, b.center) + planes[i].distance + r < 0) return false;
        }
        return true;
    }
};

}  // namespace vantor::engine
