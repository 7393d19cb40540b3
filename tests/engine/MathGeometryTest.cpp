#include <gtest/gtest.h>

#include "MathTestSupport.h"
#include "engine/math/Bounds.h"
#include "engine/math/GeometryUtility.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Plane.h"
#include "engine/math/Ray.h"

namespace vantor::engine {
namespace {

using namespace test;

TEST(MathGeometry, RayNormalisesDirection) {
    Ray r({1, 0, 0}, {0, 0, 5});
    EXPECT_TRUE(Near(r.direction, Vector3::forward()));
    EXPECT_TRUE(Near(r.GetPoint(3), {1, 0, 3}));
    EXPECT_TRUE(Near(Ray({}, {}).direction, Vector3::zero()));
}

TEST(MathGeometry, BoundsEncapsulateContainsClosest) {
    Bounds b({0, 0, 0}, {2, 4, 6});
    EXPECT_TRUE(Near(b.min(), {-1, -2, -3}));
    EXPECT_TRUE(Near(b.size(), {2, 4, 6}));
    EXPECT_TRUE(b.Contains({1, 2, 3}));  // faces are inside
    EXPECT_FALSE(b.Contains({1.001f, 0, 0}));

    b.Encapsulate(Vector3(5, 0, 0));
    EXPECT_TRUE(Near(b.min(), {-1, -2, -3}));
    EXPECT_TRUE(Near(b.max(), {5, 2, 3}));
    b.Encapsulate(Bounds({0, 10, 0}, {1, 1, 1}));
    EXPECT_TRUE(Near(b.max(), {5, 10.5f, 3}));
    b.Expand(2);
    EXPECT_TRUE(Near(b.max(), {6, 11.5f, 4}));

    Bounds u({0, 0, 0}, {2, 2, 2});
    struct Case {
        Vector3 p, closest;
        float sqr;
    };
    const Case cases[] = {
        {{0.5f, 0.2f, -0.3f}, {0.5f, 0.2f, -0.3f}, 0},
        {{3, 0, 0}, {1, 0, 0}, 4},
        {{2, 3, -4}, {1, 1, -1}, 1 + 4 + 9},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Near(u.ClosestPoint(c.p), c.closest));
        EXPECT_NEAR(u.SqrDistance(c.p), c.sqr, 1e-5f);
    }
}

TEST(MathGeometry, BoundsIntersects) {
    Bounds a({0, 0, 0}, {2, 2, 2});
    EXPECT_TRUE(a.Intersects(Bounds({1.5f, 0, 0}, {1, 1, 1})));
    EXPECT_TRUE(a.Intersects(Bounds({2, 0, 0}, {2, 2, 2})));  // touching faces
    EXPECT_FALSE(a.Intersects(Bounds({2.01f, 0, 0}, {2, 2, 2})));
    EXPECT_FALSE(a.Intersects(Bounds({0, 0, 5}, {2, 2, 2})));
    EXPECT_TRUE(a.Intersects(Bounds({0, 0, 0}, {0.1f, 0.1f, 0.1f})));  // inside
}

TEST(MathGeometry, BoundsIntersectRay) {
    Bounds b({0, 0, 10}, {2, 2, 2});
    struct Case {
        Ray ray;
        bool hit;
        float distance;
    };
    const Case cases[] = {
        {Ray({0, 0, 0}, {0, 0, 1}), true, 9},
        {Ray({0, 0, 0}, {0, 0, -1}), false, 0},  // pointing away
        {Ray({0, 5, 0}, {0, 0, 1}), false, 0},  // parallel, outside the slab
        {Ray({0.5f, 0.5f, 0}, {0, 0, 1}), true, 9},  // parallel axes inside the slab
        {Ray({0, 0, 10}, {1, 0, 0}), true, 0},  // from inside
        {Ray({-5, 0, 6}, {1, 0, 1}), true, std::sqrt(2.0f) * 4},  // enters through the x face at z = 10
        {Ray({-5, 0, 0}, {1, 0, 1}), false, 0},  // passes the corner
    };
    for (const auto& c : cases) {
        float d = -1;
        EXPECT_EQ(b.IntersectRay(c.ray, d), c.hit) << c.ray.origin.x << " " << c.ray.origin.z;
        EXPECT_NEAR(d, c.distance, 1e-4f);
    }
    // Random rays: a reported hit point lies on the box surface (or at the inside origin).
    Inputs in;
    int hits = 0;
    for (int i = 0; i < 300; ++i) {
        Vector3 origin = in.Vec(20);
        Ray r(origin, Vector3(0, 0, 10) + in.Vec(2) - origin);
        float d;
        if (!b.IntersectRay(r, d)) continue;
        ++hits;
        Vector3 p = r.GetPoint(d);
        EXPECT_LT(b.SqrDistance(p), 1e-6f);
        if (d > 0) {
            EXPECT_FALSE(Bounds(b.center, b.size() * 0.999f).Contains(p));
        }
    }
    EXPECT_GT(hits, 50);
}

TEST(MathGeometry, Plane) {
    Plane p(Vector3::up() * 3, Vector3(0, 2, 0));  // y = 2, normal up
    EXPECT_TRUE(Near(p.normal, Vector3::up()));
    EXPECT_FLOAT_EQ(p.distance, -2.0f);
    EXPECT_FLOAT_EQ(p.GetDistanceToPoint({5, 7, 1}), 5.0f);
    EXPECT_FLOAT_EQ(p.GetDistanceToPoint({5, -1, 1}), -3.0f);
    EXPECT_TRUE(p.GetSide({0, 3, 0}));
    EXPECT_FALSE(p.GetSide({0, 1, 0}));
    EXPECT_FALSE(p.SameSide({0, 3, 0}, {0, 1, 0}));
    EXPECT_TRUE(Near(p.ClosestPointOnPlane({4, 9, -1}), {4, 2, -1}));

    float enter = -1;
    EXPECT_TRUE(p.Raycast(Ray({1, 10, 1}, {0, -1, 0}), enter));
    EXPECT_FLOAT_EQ(enter, 8.0f);
    EXPECT_FALSE(p.Raycast(Ray({1, 10, 1}, {0, 1, 0}), enter));
    EXPECT_FLOAT_EQ(enter, -8.0f);  // behind
    EXPECT_FALSE(p.Raycast(Ray({1, 10, 1}, {1, 0, 0}), enter));
    EXPECT_EQ(enter, 0.0f);  // parallel
    EXPECT_TRUE(p.Raycast(Ray({0, 0, 0}, {0, 1, 1}), enter));
    EXPECT_NEAR(enter, 2 * std::sqrt(2.0f), 1e-5f);

    // Three points: normal follows Cross(b - a, c - a).
    Plane q({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    EXPECT_TRUE(Near(q.normal, Vector3::up()));
    EXPECT_NEAR(q.distance, 0.0f, 1e-6f);
    Plane f = p.flipped();
    EXPECT_FLOAT_EQ(f.GetDistanceToPoint({0, 7, 0}), -5.0f);
    p.Translate({0, 1, 0});  // the plane moves to y = 3
    EXPECT_NEAR(p.GetDistanceToPoint({0, 3, 0}), 0.0f, 1e-6f);

    Inputs in;
    for (int i = 0; i < 100; ++i) {
        Vector3 a = in.Vec(), b = in.Vec(), c = in.Vec();
        Plane t(a, b, c);
        for (Vector3 v : {a, b, c}) EXPECT_NEAR(t.GetDistanceToPoint(v), 0.0f, 1e-4f);
        Vector3 x = in.Vec();
        EXPECT_NEAR(t.GetDistanceToPoint(t.ClosestPointOnPlane(x)), 0.0f, 1e-4f);
    }
}

// A 90° square frustum from 1 to 10 along +z: planes and the box test by hand.
TEST(MathGeometry, FrustumPlanesAndTheSixPlaneBoxTest) {
    Plane p[6];
    GeometryUtility::CalculateFrustumPlanes(Matrix4x4::Perspective(90, 1, 1, 10), p);
    const float h = 0.70710678f;
    struct Want {
        Vector3 n;
        float d;
    };
    Want want[6] = {{{h, 0, h}, 0},  {{-h, 0, h}, 0}, {{0, h, h}, 0},
                    {{0, -h, h}, 0}, {{0, 0, 1}, -1}, {{0, 0, -1}, 10}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(Near(p[i].normal, want[i].n)) << i;
        EXPECT_NEAR(p[i].distance, want[i].d, 1e-5f) << i;
    }
    struct Box {
        Vector3 at;
        bool in;
    };
    for (Box b : {Box{{0, 0, 5}, true},
                  {{0, 0, 0.5f}, true},
                  {{0, 0, 0.4f}, false},
                  {{0, 0, 10.5f}, true},
                  {{0, 0, 10.6f}, false},
                  {{6, 0, 5}, true},
                  {{6.1f, 0, 5}, false},
                  {{0, -6.1f, 5}, false},
                  {{0, 0, -5}, false}}) {
        EXPECT_EQ(GeometryUtility::TestPlanesAABB(p, Bounds(b.at, {1, 1, 1})), b.in)
            << b.at.x << "," << b.at.y << "," << b.at.z;
    }
}

}  // namespace
}  // namespace vantor::engine
