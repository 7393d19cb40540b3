#include <gtest/gtest.h>

#include "MathTestSupport.h"

namespace vantor::engine {
namespace {

using namespace test;

TEST(MathQuaternion, EulerWorkedByHand) {
    struct Case {
        Vector3 euler, in, out;
    };
    const Case cases[] = {
        {{0, 90, 0}, Vector3::forward(), Vector3::right()},  // yaw +90 turns +Z into +X
        {{0, 90, 0}, Vector3::right(), Vector3::back()},
        {{90, 0, 0}, Vector3::forward(), Vector3::down()},  // pitch +90 turns the nose down
        {{0, 0, 90}, Vector3::right(), Vector3::up()},
        // Z first (+X to +Y), then X (+Y to +Z), then Y (+Z to +X).
        {{90, 90, 90}, Vector3::right(), Vector3::right()},
        {{0, 180, 0}, Vector3::forward(), Vector3::back()},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Near(Quaternion::Euler(c.euler) * c.in, c.out))
            << c.euler.x << " " << c.euler.y << " " << c.euler.z;
    }
}

TEST(MathQuaternion, MatchesEigenOnRandomInputs) {
    Inputs in;
    for (int i = 0; i < 200; ++i) {
        Vector3 e = in.Angles(), axis = in.Vec(), v = in.Vec();
        float angle = in.Uniform(-720, 720);
        Eigen::Quaternionf ee = Eigen::AngleAxisf(Rad(e.y), Eigen::Vector3f::UnitY()) *
                                Eigen::AngleAxisf(Rad(e.x), Eigen::Vector3f::UnitX()) *
                                Eigen::AngleAxisf(Rad(e.z), Eigen::Vector3f::UnitZ());
        ASSERT_TRUE(SameRotation(Quaternion::Euler(e), FromEigen(ee), 1e-4f));
        Eigen::Quaternionf ea(Eigen::AngleAxisf(Rad(angle), ToEigen(axis).normalized()));
        ASSERT_TRUE(SameRotation(Quaternion::AngleAxis(angle, axis), FromEigen(ea), 1e-4f));
        // Composition applies the right-hand factor first; rotation of a vector.
        Quaternion a = FromEigen(ee), b = FromEigen(ea);
        EXPECT_TRUE(Near((a * b) * v, FromEigen(ee * ea * ToEigen(v)), 1e-3f));
        EXPECT_TRUE(Near(a * (b * v), (a * b) * v, 1e-3f));
        EXPECT_TRUE(Near(Quaternion::Inverse(a) * (a * v), v, 1e-3f));
    }
}

TEST(MathQuaternion, EulerAnglesRoundTripInRange) {
    Inputs in;
    std::vector<Vector3> angles = {{0, 0, 0},      {90, 0, 0},      {-90, 0, 0}, {270, 45, 30}, {89.999f, 10, 20},
                                   {0, 359.9f, 0}, {-30, -30, -30}, {180, 0, 0}, {0, 0, 180}};
    for (int i = 0; i < 300; ++i) angles.push_back(in.Angles());
    for (Vector3 e : angles) {
        Quaternion q = Quaternion::Euler(e);
        Vector3 back = q.eulerAngles();
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(back[k], 0.0f);
            EXPECT_LT(back[k], 360.0f);
        }
        EXPECT_TRUE(SameRotation(Quaternion::Euler(back), q, 1e-5f)) << e.x << " " << e.y << " " << e.z;
    }
    // Angles already in range and away from the pole come back as given.
    EXPECT_TRUE(Near(Quaternion::Euler(30, 200, 10).eulerAngles(), {30, 200, 10}, 1e-3f));
    EXPECT_TRUE(Near(Quaternion::Euler(-30, -20, -10).eulerAngles(), {330, 340, 350}, 1e-3f));
    // At the pole, z folds into y.
    EXPECT_TRUE(Near(Quaternion::Euler(90, 30, 20).eulerAngles(), {90, 10, 0}, 1e-2f));
}

TEST(MathQuaternion, LookRotation) {
    Inputs in;
    for (int i = 0; i < 200; ++i) {
        Vector3 f = in.Vec(), up = in.Vec();
        Quaternion q = Quaternion::LookRotation(f, up);
        // Oracle: orthonormal basis with columns right, up, forward, built in Eigen.
        Eigen::Vector3f ef = ToEigen(f).normalized();
        Eigen::Vector3f er = ToEigen(up).cross(ef).normalized();
        Eigen::Matrix3f basis;
        basis << er, ef.cross(er), ef;
        ASSERT_TRUE(SameRotation(q, FromEigen(Eigen::Quaternionf(basis)), 1e-4f));
        EXPECT_TRUE(Near(q * Vector3::forward(), f.normalized()));
        EXPECT_GE(Vector3::Dot(q * Vector3::up(), up), 0.0f);
    }
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity()));
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::right()), Quaternion::Euler(0, 90, 0)));
    EXPECT_TRUE(
        SameRotation(Quaternion::LookRotation(Vector3::forward(), Vector3::right()), Quaternion::Euler(0, 0, -90)));
    // Up parallel to forward still looks along forward.
    EXPECT_TRUE(Near(Quaternion::LookRotation(Vector3::up(), Vector3::up()) * Vector3::forward(), Vector3::up()));
    EXPECT_TRUE(Near(Quaternion::LookRotation(Vector3::back(), Vector3::zero()) * Vector3::forward(), Vector3::back()));
}

TEST(MathQuaternion, FromToRotation) {
    Inputs in;
    for (int i = 0; i < 200; ++i) {
        Vector3 a = in.Vec(), b = in.Vec();
        Quaternion q = Quaternion::FromToRotation(a, b);
        EXPECT_TRUE(Near(q * a.normalized(), b.normalized()));
        Eigen::Quaternionf e = Eigen::Quaternionf::FromTwoVectors(ToEigen(a), ToEigen(b));
        EXPECT_TRUE(SameRotation(q, FromEigen(e), 1e-4f));
    }
    const Vector3 axes[] = {Vector3::right(), Vector3::up(), Vector3::forward(), Vector3(1, 2, 3)};
    for (Vector3 a : axes) {
        EXPECT_TRUE(Near(Quaternion::FromToRotation(a, -a) * a, -a)) << "opposite";
        EXPECT_TRUE(SameRotation(Quaternion::FromToRotation(a, a * 3), Quaternion::identity()));
    }
    EXPECT_TRUE(SameRotation(Quaternion::FromToRotation(Vector3::zero(), Vector3::up()), Quaternion::identity()));
    // Toward a zero (or below cut-off) direction, as a bone chain asks when a child sits on its bone.
    EXPECT_TRUE(SameRotation(Quaternion::FromToRotation(Vector3::up(), Vector3(1e-6f, 0, 0)), Quaternion::identity()));
    EXPECT_TRUE(SameRotation(Quaternion::FromToRotation(Vector3::up(), Vector3::zero()), Quaternion::identity()));
}

TEST(MathQuaternion, SlerpLerpAgainstEigen) {
    Inputs in;
    for (int i = 0; i < 200; ++i) {
        Quaternion a = in.Rot(), b = in.Rot();
        float t = in.Uniform(0, 1);
        Eigen::Quaternionf e = ToEigen(a).slerp(t, ToEigen(b));
        ASSERT_TRUE(SameRotation(Quaternion::Slerp(a, b, t), FromEigen(e), 1e-4f));
        // The angle splits in proportion to t.
        float total = Quaternion::Angle(a, b);
        EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Slerp(a, b, t)), total * t, 0.05f);
        Quaternion l = Quaternion::Lerp(a, b, t);
        EXPECT_NEAR(Quaternion::Dot(l, l), 1.0f, 1e-5f);
        EXPECT_LE(Quaternion::Angle(a, l), total + 0.01f);
    }
    Quaternion a = Quaternion::Euler(0, 10, 0), b = Quaternion::Euler(0, 50, 0);
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 2.0f), b));
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, -1.0f), a));
    EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(a, b, 2.0f), Quaternion::Euler(0, 90, 0)));
    EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, b, 5.0f), b));
    // Shorter arc even when the second quaternion has the other sign.
    Quaternion nb(-b.x, -b.y, -b.z, -b.w);
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, nb, 0.5f), Quaternion::Euler(0, 30, 0)));
    EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, nb, 0.5f), Quaternion::Euler(0, 30, 0)));
}

TEST(MathQuaternion, AngleRotateTowardsAngleAxis) {
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::Euler(0, 90, 0)), 90.0f, 1e-3f);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Euler(0, 10, 0), Quaternion::Euler(0, 350, 0)), 20.0f, 1e-3f);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::AngleAxis(0.01f, {1, 1, 0})), 0.01f, 1e-4f);
    EXPECT_EQ(Quaternion::Angle(Quaternion::Euler(1, 2, 3), Quaternion::Euler(1, 2, 3)), 0.0f);

    Quaternion from = Quaternion::identity(), to = Quaternion::Euler(0, 90, 0);
    EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(from, to, 30), Quaternion::Euler(0, 30, 0)));
    EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(from, to, 200), to));  // never past the target
    EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(from, to, -30), Quaternion::Euler(0, -30, 0)));

    Inputs in;
    for (int i = 0; i < 100; ++i) {
        float angleIn = in.Uniform(0.5f, 359.5f);
        Vector3 axisIn = in.Vec().normalized();
        float angle;
        Vector3 axis;
        Quaternion::AngleAxis(angleIn, axisIn).ToAngleAxis(angle, axis);
        EXPECT_NEAR(angle, angleIn, 1e-2f);
        EXPECT_TRUE(Near(axis, axisIn, 1e-3f));
    }
    float angle;
    Vector3 axis;
    Quaternion::identity().ToAngleAxis(angle, axis);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_TRUE(Near(axis, Vector3::right()));
}

TEST(MathQuaternion, ZeroAxisIsIdentity) {
    Quaternion q = Quaternion::AngleAxis(90, Vector3::zero());
    EXPECT_TRUE(SameRotation(q, Quaternion::identity()));
    EXPECT_TRUE(Near(q * Vector3(1, 2, 3), {1, 2, 3}));  // no shrinking
}

TEST(MathQuaternion, EqualityTreatsNegatedAsSame) {
    Quaternion q = Quaternion::Euler(10, 20, 30);
    EXPECT_TRUE(q == Quaternion(-q.x, -q.y, -q.z, -q.w));
    EXPECT_FALSE(q == Quaternion::Euler(10, 20, 31));
}

}  // namespace
}  // namespace vantor::engine
