#include <gtest/gtest.h>

#include "MathTestSupport.h"
#include "engine/math/Ray.h"

namespace vantor::engine {
namespace {

using namespace test;

Vector3 Scale(Inputs& in) { return {in.Uniform(0.2f, 4.0f), in.Uniform(0.2f, 4.0f), in.Uniform(0.2f, 4.0f)}; }

TEST(MathMatrix, StorageIsColumnMajor) {
    Matrix4x4 t = Matrix4x4::Translate({1, 2, 3});
    EXPECT_EQ(t.m[12], 1.0f);
    EXPECT_EQ(t(1, 3), 2.0f);
    EXPECT_EQ(t.GetColumn(3).z, 3.0f);
    EXPECT_EQ(t.GetRow(2).w, 3.0f);
    Matrix4x4 m;
    m.SetRow(1, {1, 2, 3, 4});
    m.SetColumn(2, {5, 6, 7, 8});
    EXPECT_EQ(m(1, 0), 1.0f);
    EXPECT_EQ(m(1, 2), 6.0f);  // the column write wins
    EXPECT_EQ(m.m[2 * 4 + 3], 8.0f);
    EXPECT_TRUE(Near(t.GetPosition(), {1, 2, 3}));
}

TEST(MathMatrix, TRSAgainstEigenAndHand) {
    // Scale, then rotate (yaw 90), then move.
    Matrix4x4 m = Matrix4x4::TRS({10, 0, 0}, Quaternion::Euler(0, 90, 0), {2, 2, 2});
    EXPECT_TRUE(Near(m.MultiplyPoint3x4(Vector3::forward()), {12, 0, 0}));
    EXPECT_TRUE(Near(m.MultiplyVector(Vector3::forward()), {2, 0, 0}));
    EXPECT_TRUE(Near(m.MultiplyPoint(Vector3::forward()), {12, 0, 0}));

    Inputs in;
    for (int i = 0; i < 200; ++i) {
        Vector3 t = in.Vec(), s = Scale(in), p = in.Vec();
        Quaternion r = in.Rot();
        Matrix4x4 trs = Matrix4x4::TRS(t, r, s);
        Eigen::Affine3f e = Eigen::Translation3f(ToEigen(t)) * ToEigen(r) * Eigen::Scaling(ToEigen(s));
        ASSERT_TRUE(ToEigen(trs).isApprox(e.matrix(), 1e-5f));
        ASSERT_TRUE(trs == Matrix4x4::Translate(t) * Matrix4x4::Rotate(r) * Matrix4x4::Scale(s));
        EXPECT_TRUE(Near(trs.MultiplyPoint3x4(p), FromEigen(e * ToEigen(p)), 1e-3f));

        // Inverse, determinant and extraction.
        Matrix4x4 inv = trs.inverse();
        EXPECT_TRUE(trs * inv == Matrix4x4::identity());
        EXPECT_TRUE((inv * trs).isIdentity());
        EXPECT_TRUE(Near(inv.MultiplyPoint3x4(trs.MultiplyPoint3x4(p)), p, 1e-3f));
        EXPECT_NEAR(trs.determinant(), s.x * s.y * s.z, 1e-3f * s.x * s.y * s.z);
        EXPECT_TRUE(Near(trs.lossyScale(), s, 1e-4f));
        EXPECT_TRUE(SameRotation(trs.rotation(), r, 1e-5f));
        EXPECT_TRUE(Near(trs.GetPosition(), t));
        EXPECT_TRUE(trs.transpose().transpose() == trs);
    }
}

TEST(MathMatrix, GeneralInverseAndDeterminantAgainstEigen) {
    Inputs in;
    for (int i = 0; i < 100; ++i) {
        Matrix4x4 m;
        for (float& f : m.m) f = in.Uniform(-5, 5);
        Eigen::Matrix4f e = ToEigen(m);
        EXPECT_NEAR(m.determinant(), e.determinant(), 1e-3f * std::max(1.0f, std::fabs(e.determinant())));
        if (std::fabs(e.determinant()) > 1.0f) {
            EXPECT_TRUE(ToEigen(m.inverse()).isApprox(e.inverse(), 1e-3f));
        }
        Matrix4x4 n;
        for (float& f : n.m) f = in.Uniform(-5, 5);
        EXPECT_TRUE(ToEigen(m * n).isApprox(e * ToEigen(n), 1e-5f));
        Vector4 v(in.Uniform(-5, 5), in.Uniform(-5, 5), in.Uniform(-5, 5), in.Uniform(-5, 5));
        Eigen::Vector4f ev = e * Eigen::Vector4f(v.x, v.y, v.z, v.w);
        Vector4 mv = m * v;
        EXPECT_NEAR(mv.w, ev.w(), 1e-3f);
        EXPECT_NEAR(mv.x, ev.x(), 1e-3f);
    }
    Matrix4x4 singular = Matrix4x4::Scale({1, 0, 1});
    EXPECT_EQ(singular.determinant(), 0.0f);
    EXPECT_TRUE(singular.inverse() == Matrix4x4::zero());
}

TEST(MathMatrix, MirrorReportsNegativeXScale) {
    Quaternion r = Quaternion::Euler(10, 20, 30);
    Matrix4x4 m = Matrix4x4::TRS({}, r, {-2, 3, 4});
    EXPECT_TRUE(Near(m.lossyScale(), {-2, 3, 4}));
    EXPECT_TRUE(SameRotation(m.rotation(), r));
    EXPECT_LT(m.determinant(), 0.0f);
    // Mirroring on another axis is the same matrix as x mirrored plus a half turn.
    Matrix4x4 my = Matrix4x4::TRS({}, r, {2, -3, 4});
    EXPECT_TRUE(Matrix4x4::TRS({}, my.rotation(), my.lossyScale()) == my);
}

TEST(MathMatrix, PerspectiveClipConventions) {
    float fov = 60, aspect = 16.0f / 9.0f, n = 0.3f, f = 1000.0f;
    Matrix4x4 p = Matrix4x4::Perspective(fov, aspect, n, f);
    float h = std::tan(Rad(fov / 2));
    struct Case {
        Vector3 view, ndc;
    };
    const Case cases[] = {
        {{0, 0, n}, {0, 0, -1}},
        {{0, 0, f}, {0, 0, 1}},
        {{0, h * 10, 10}, {0, 1, p.MultiplyPoint({0, 0, 10}).z}},  // top edge
        {{-h * aspect * 5, 0, 5}, {-1, 0, p.MultiplyPoint({0, 0, 5}).z}},  // left edge
    };
    for (const auto& c : cases) EXPECT_TRUE(Near(p.MultiplyPoint(c.view), c.ndc, 1e-4f));
    // w carries the view depth.
    EXPECT_NEAR((p * Vector4(1, 2, 7, 1)).w, 7.0f, 1e-6f);
    // Depth is monotonic and a clip point maps back to its view point through the inverse.
    EXPECT_LT(p.MultiplyPoint({0, 0, 5}).z, p.MultiplyPoint({0, 0, 6}).z);
    Vector3 view(1.5f, -2.0f, 42.0f);
    EXPECT_TRUE(Near(p.inverse().MultiplyPoint(p.MultiplyPoint(view)), view, 1e-2f));
}

TEST(MathMatrix, CameraUnprojectionRecoversTheRay) {
    // The recipe cameras follow: world -> ndc through projection * view, and back.
    Inputs in;
    for (int i = 0; i < 50; ++i) {
        Matrix4x4 cam = Matrix4x4::TRS(in.Vec(), in.Rot(), Vector3::one());
        Matrix4x4 view = cam.inverse();
        Matrix4x4 proj = Matrix4x4::Perspective(in.Uniform(30, 90), in.Uniform(0.5f, 2), 0.1f, 500);
        Matrix4x4 inv = (proj * view).inverse();
        Vector3 local(in.Uniform(-1, 1), in.Uniform(-1, 1), in.Uniform(1, 50));  // ahead of the camera
        Vector3 world = cam.MultiplyPoint3x4(local);
        Vector3 ndc = (proj * view).MultiplyPoint(world);
        ASSERT_GE(ndc.z, -1.0f);
        Vector3 nearP = inv.MultiplyPoint({ndc.x, ndc.y, -1}), farP = inv.MultiplyPoint({ndc.x, ndc.y, 1});
        Ray ray(nearP, farP - nearP);
        Vector3 toWorld = world - ray.origin;
        EXPECT_NEAR(Vector3::Cross(ray.direction, toWorld).magnitude(), 0.0f, 2e-3f * toWorld.magnitude());
        EXPECT_GT(Vector3::Dot(ray.direction, cam.MultiplyVector(Vector3::forward())), 0.0f);
        // The near point sits on the near plane.
        EXPECT_NEAR(view.MultiplyPoint3x4(nearP).z, 0.1f, 1e-3f);
    }
    // Viewport (bottom left origin): a point up and to the right lands in the upper right.
    Matrix4x4 proj = Matrix4x4::Perspective(60, 1, 0.3f, 100);
    Vector3 ndc = proj.MultiplyPoint({1, 1, 10});
    EXPECT_GT((ndc.x + 1) / 2, 0.5f);
    EXPECT_GT((ndc.y + 1) / 2, 0.5f);
}

TEST(MathMatrix, OrthoMapsBoxToCube) {
    Matrix4x4 o = Matrix4x4::Ortho(-4, 6, -1, 3, 0.5f, 10);
    EXPECT_TRUE(Near(o.MultiplyPoint({-4, -1, 0.5f}), {-1, -1, -1}));
    EXPECT_TRUE(Near(o.MultiplyPoint({6, 3, 10}), {1, 1, 1}));
    EXPECT_TRUE(Near(o.MultiplyPoint({1, 1, 5.25f}), {0, 0, 0}));
}

TEST(MathMatrix, LookAtIsObjectToWorld) {
    Matrix4x4 m = Matrix4x4::LookAt({1, 2, 3}, {1, 2, 10}, Vector3::up());
    EXPECT_TRUE(m == Matrix4x4::Translate({1, 2, 3}));
    Inputs in;
    for (int i = 0; i < 50; ++i) {
        Vector3 from = in.Vec(), to = in.Vec();
        Matrix4x4 l = Matrix4x4::LookAt(from, to, Vector3::up());
        EXPECT_TRUE(Near(l.MultiplyPoint3x4(Vector3::forward() * Vector3::Distance(from, to)), to, 1e-3f));
        // As a view matrix (inverse), the target sits straight ahead on +Z.
        Vector3 v = l.inverse().MultiplyPoint3x4(to);
        EXPECT_TRUE(Near(v, {0, 0, Vector3::Distance(from, to)}, 1e-3f));
        EXPECT_NEAR(l.MultiplyVector(Vector3::right()).y, 0.0f, 1e-5f);  // no roll
    }
}

}  // namespace
}  // namespace vantor::engine
