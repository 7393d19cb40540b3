/*
 * Checks the 2D, 3D and 4D vector maths, plus the scalar SmoothDamp, in three ways: against values
 * worked out by hand, against Eigen as an independent reference, and by properties that must hold
 * for whatever vectors Inputs supplies. The tests share no state, so they can run in any order.
 * Near compares within a tolerance, while == and EXPECT_EQ are used where the result is expected
 * without one.
 */
#include <gtest/gtest.h>

#include "MathTestSupport.h"

namespace vantor::engine {
namespace {

using namespace test;

TEST(MathVector, NormaliseCutOff) {
    // The two lengths bracket the cut-off: 1e-6 must give exactly zero (tolerance 0), 2e-5 must
    // still give a unit vector.
    EXPECT_TRUE(Near(Vector3(1e-6f, 0, 0).normalized(), Vector3::zero(), 0));
    EXPECT_TRUE(Near(Vector3(2e-5f, 0, 0).normalized(), Vector3::right()));
    EXPECT_TRUE(Vector2(0, 0).normalized() == Vector2::zero());
}

TEST(MathVector, ReflectAndClamp) {
    EXPECT_TRUE(Near(Vector3::Reflect({1, -1, 0}, Vector3::up()), {1, 1, 0}));
    // The normal points against the vector here: the dot product is -5, so (0, 0, 5) + 10 * (0, 0,
    // -1) = (0, 0, -5).
    EXPECT_TRUE(Near(Vector3::Reflect({0, 0, 5}, Vector3::back()), {0, 0, -5}));
    EXPECT_TRUE(Vector2::Reflect({2, -3}, {0, 1}) == Vector2(2, 3));
    // Length 5 is cut to 2.5, so each component is halved; the next case, of length 0.5, must not
    // be stretched up to the limit.
    EXPECT_TRUE(Near(Vector3::ClampMagnitude({3, 4, 0}, 2.5f), {1.5f, 2, 0}));
    EXPECT_TRUE(Near(Vector3::ClampMagnitude({0.3f, 0.4f, 0}, 2.5f), {0.3f, 0.4f, 0}));
    EXPECT_TRUE(Vector2::ClampMagnitude({0, 10}, 1) == Vector2(0, 1));
}

TEST(MathVector, AnglesAndMoves2D4D) {
    EXPECT_NEAR(Vector2::Angle({1, 0}, {0, 3}), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector2::SignedAngle({1, 0}, {0, 3}), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector2::SignedAngle({1, 0}, {1, -1}), -45.0f, 1e-4f);
    // A zero vector has no direction; the answer must be 0, not NaN.
    EXPECT_EQ(Vector2::Angle({0, 0}, {1, 0}), 0.0f);
    EXPECT_TRUE(Vector4::MoveTowards({0, 0, 0, 0}, {0, 0, 0, 10}, 4) == Vector4(0, 0, 0, 4));
    EXPECT_TRUE(Vector4::MoveTowards({0, 0, 0, 0}, {0, 0, 0, 1}, 4) == Vector4(0, 0, 0, 1));
    // t = 2 runs past the end point here, while Lerp below clamps it to 1.
    EXPECT_TRUE(Vector4::LerpUnclamped({0, 0, 0, 0}, {1, 2, 3, 4}, 2) == Vector4(2, 4, 6, 8));
    EXPECT_TRUE(Vector4::Lerp({0, 0, 0, 0}, {1, 2, 3, 4}, 2) == Vector4(1, 2, 3, 4));
}

TEST(MathVector, SlerpAgainstEigen) {
    Inputs in;
    for (int i = 0; i < 200; ++i) {
        Vector3 a = in.Vec(), b = in.Vec();
        float t = in.Uniform(0, 1);
        Eigen::Quaternionf full = Eigen::Quaternionf::FromTwoVectors(ToEigen(a), ToEigen(b));
        // Slerp from the identity gives the fraction t of the full turn. Direction and length are
        // blended apart: the direction turns along the arc, the length changes linearly.
        Eigen::Quaternionf part = Eigen::Quaternionf::Identity().slerp(t, full);
        float len = a.magnitude() + (b.magnitude() - a.magnitude()) * t;
        Vector3 expected = FromEigen(part * ToEigen(a).normalized()) * len;
        EXPECT_TRUE(Near(Vector3::Slerp(a, b, t), expected, 1e-3f));
    }
    EXPECT_TRUE(
        Near(Vector3::Slerp(Vector3::forward(), Vector3::right() * 3, 0.5f), Vector3(1, 0, 1).normalized() * 2));
    EXPECT_TRUE(Near(Vector3::Slerp(Vector3::forward(), Vector3::right(), 2), Vector3::right()));
    // Opposite directions still turn through a half circle.
    Vector3 mid = Vector3::Slerp(Vector3::forward(), Vector3::back(), 0.5f);
    // Many planes hold a half turn between opposite vectors, so only the length and z are checked.
    // A straight blend would pass through zero here.
    EXPECT_NEAR(mid.magnitude(), 1.0f, 1e-5f);
    EXPECT_NEAR(mid.z, 0.0f, 1e-5f);
    // With no starting direction to turn, only the length grows: a quarter of 2 is 0.5.
    EXPECT_TRUE(Near(Vector3::Slerp(Vector3::zero(), Vector3::up() * 2, 0.25f), {0, 0.5f, 0}));
}

TEST(MathVector, RotateTowards) {
    struct Case {
        Vector3 from, to;
        float deg, mag;
        Vector3 out;
    };
    // In the first row 45 of the 90 degrees are turned and a length step of 0 keeps length 1.
    const Case cases[] = {
        {Vector3::forward(), Vector3::right(), 45, 0, Vector3(1, 0, 1).normalized()},
        {Vector3::forward(), Vector3::right() * 2, 180, 0.5f, Vector3::right() * 1.5f},  // turn capped at target
        {Vector3::forward() * 2, Vector3::forward(), 10, 5, Vector3::forward()},  // length capped at target
        {Vector3::zero(), Vector3::up() * 3, 90, 1, Vector3::up()},  // zero behaves as MoveTowards
    };
    for (const auto& c : cases) EXPECT_TRUE(Near(Vector3::RotateTowards(c.from, c.to, c.deg, c.mag), c.out));
}

TEST(MathVector, SmoothDampSettlesWithoutOvershoot) {
    Vector3 pos, vel, target(10, 0, -5);
    float prev = Vector3::Distance(pos, target);
    for (int i = 0; i < 200; ++i) {
        // vel carries the speed from one step to the next, so the same variable must be passed
        // each time. 200 steps of 1/60 s are about 3.3 s, some eleven smoothing times.
        pos = Vector3::SmoothDamp(pos, target, vel, 0.3f, Mathf::Infinity, 1.0f / 60);
        float d = Vector3::Distance(pos, target);
        // Passing the target would make the distance grow again; the slack only absorbs rounding.
        ASSERT_LE(d, prev + 1e-5f);
        prev = d;
    }
    EXPECT_TRUE(Near(pos, target, 1e-2f));
    // Speed limit; zero time step changes nothing.
    Vector3 p2, v2;
    p2 = Vector3::SmoothDamp(p2, {100, 0, 0}, v2, 0.1f, 2.0f, 0.5f);
    EXPECT_LE(p2.magnitude(), 2.0f * 0.5f + 1e-4f);
    Vector3 v3(1, 2, 3);
    EXPECT_TRUE(Near(Vector3::SmoothDamp({1, 1, 1}, {5, 5, 5}, v3, 0.2f, 10, 0), {1, 1, 1}));
    EXPECT_TRUE(Near(v3, {1, 2, 3}));

    float x = 0, xv = 0;
    for (int i = 0; i < 200; ++i) {
        float nx = Mathf::SmoothDamp(x, 4, xv, 0.3f, Mathf::Infinity, 1.0f / 60);
        ASSERT_GE(nx, x);
        ASSERT_LE(nx, 4.0f);
        x = nx;
    }
    EXPECT_NEAR(x, 4.0f, 1e-2f);
}

TEST(MathVector, OrthoNormalize) {
    Inputs in;
    for (int i = 0; i < 100; ++i) {
        Vector3 n = in.Vec(), t = in.Vec(), b = in.Vec();
        // OrthoNormalize overwrites its arguments, so the original is kept to show that the first
        // vector is only scaled, never turned.
        Vector3 n0 = n;
        Vector3::OrthoNormalize(n, t, b);
        EXPECT_TRUE(Near(n, n0.normalized()));
        for (Vector3 v : {n, t, b}) EXPECT_NEAR(v.magnitude(), 1.0f, 1e-4f);
        EXPECT_NEAR(Vector3::Dot(n, t), 0.0f, 1e-4f);
        EXPECT_NEAR(Vector3::Dot(n, b), 0.0f, 1e-4f);
        EXPECT_NEAR(Vector3::Dot(t, b), 0.0f, 1e-4f);
    }
    // Degenerate inputs still come out as a basis.
    Vector3 n = Vector3::up(), t = Vector3::up() * 2, b;
    // t is parallel to n, so nothing is left of it once its part along n is removed; another
    // perpendicular direction has to be chosen.
    Vector3::OrthoNormalize(n, t, b);
    EXPECT_NEAR(Vector3::Dot(n, t), 0.0f, 1e-6f);
    EXPECT_NEAR(t.magnitude(), 1.0f, 1e-6f);
    EXPECT_NEAR(b.magnitude(), 1.0f, 1e-6f);
}

}  // namespace
}  // namespace vantor::engine
