/*
 * Checks keyframe curves and colour gradients against values worked out independently. Random
 * curve segments are compared with a double-precision cubic, while wrapping, key editing and
 * gradient lookups use small tables that can be verified by hand. Keys are kept sorted by time,
 * and evaluation and the indices returned by edits both depend on that order. The wrap and
 * gradient modes are also checked as registered enums.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MathTestSupport.h"
#include "engine/core/Error.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/curves/Gradient.h"

namespace vantor::engine {
namespace {

using namespace test;

// Oracle: the cubic through (t0, v0) and (t1, v1) with slopes m0 and m1, solved in double.
double Cubic(const Keyframe& k0, const Keyframe& k1, double t) {
    // Requiring p(d) = v1 and p'(d) = m1 leaves two equations for a and b. The key times must
    // differ, since d is a divisor.
    double d = k1.time - k0.time, x = t - k0.time;
    double v0 = k0.value, v1 = k1.value, m0 = k0.outTangent, m1 = k1.inTangent;
    // p(x) = v0 + m0 x + a x^2 + b x^3
    double b = (m0 + m1) / (d * d) - 2 * (v1 - v0) / (d * d * d);
    double a = (v1 - v0 - m0 * d - b * d * d * d) / (d * d);
    return v0 + m0 * x + a * x * x + b * x * x * x;
}

TEST(MathCurve, HermiteSegments) {
    // A key is time, value, in-tangent, out-tangent. Here d = 2 and the slopes are 3 and -1, so b
    // = -0.5 and a = 0.5. At 0.5 that gives 1 + 1.5 + 0.125 - 0.0625 = 2.5625.
    AnimationCurve c({{0, 1, 0, 3}, {2, 5, -1, 0}});
    EXPECT_FLOAT_EQ(c.Evaluate(0.5f), 2.5625f);  // worked by hand
    EXPECT_FLOAT_EQ(c.Evaluate(0), 1.0f);
    EXPECT_FLOAT_EQ(c.Evaluate(2), 5.0f);

    Inputs in;
    for (int i = 0; i < 50; ++i) {
        std::vector<Keyframe> keys;
        float t = in.Uniform(-5, 5);
        for (int k = 0; k < 5; ++k) {
            keys.push_back({t, in.Uniform(-10, 10), in.Uniform(-4, 4), in.Uniform(-4, 4)});
            // The gap of at least 0.1 keeps times strictly rising, so no segment has zero length.
            t += in.Uniform(0.1f, 3);
        }
        AnimationCurve curve(keys);
        for (int s = 0; s < 20; ++s) {
            float x = in.Uniform(keys.front().time, keys.back().time);
            // Index of the segment's right-hand key. A time equal to an inner key belongs to the
            // segment that starts there, and the search stops at the last key.
            size_t seg = 1;
            while (seg + 1 < keys.size() && keys[seg].time <= x) ++seg;
            EXPECT_NEAR(curve.Evaluate(x), Cubic(keys[seg - 1], keys[seg], x), 2e-3);
        }
        for (const Keyframe& k : keys) EXPECT_NEAR(curve.Evaluate(k.time), k.value, 1e-4f);
    }
}

TEST(MathCurve, EdgeCasesAndHelpers) {
    EXPECT_EQ(AnimationCurve().Evaluate(3), 0.0f);
    AnimationCurve one({{1, 7}});
    EXPECT_EQ(one.Evaluate(-100), 7.0f);
    EXPECT_EQ(one.Evaluate(100), 7.0f);

    // An infinite tangent turns the segment into a step: the left value holds until the next key's
    // time is reached.
    AnimationCurve step({{0, 1, 0, std::numeric_limits<float>::infinity()}, {1, 3, 0, 0}});
    EXPECT_EQ(step.Evaluate(0.99f), 1.0f);
    EXPECT_EQ(step.Evaluate(1), 3.0f);

    AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    // Both follow 3t² - 2t³, the cubic with flat ends.
    for (float t : {0.1f, 0.25f, 0.5f, 0.9f}) EXPECT_NEAR(ease.Evaluate(t), Mathf::SmoothStep(0, 1, t), 1e-6f);
    AnimationCurve lin = AnimationCurve::Linear(1, 10, 3, 20);
    EXPECT_FLOAT_EQ(lin.Evaluate(1.5f), 12.5f);
    EXPECT_FLOAT_EQ(AnimationCurve::Constant(0, 1, 4).Evaluate(0.3f), 4.0f);
    EXPECT_FLOAT_EQ(AnimationCurve::Linear(1, 2, 1, 5).Evaluate(1), 5.0f);  // one key survives
    EXPECT_TRUE(std::isfinite(lin.Evaluate(std::nanf(""))));
    lin.postWrapMode = WrapMode::Loop;
    // The remainder of an infinite time is NaN, so looping needs its own handling to return a
    // finite value.
    EXPECT_TRUE(std::isfinite(lin.Evaluate(std::numeric_limits<float>::infinity())));
}

TEST(MathCurve, WrapModes) {
    struct Case {
        WrapMode mode;
        float time, value;
    };
    // The curve rises from 0 to 4 over times 0 to 2, so the value is twice the wrapped time. Loop
    // takes -0.5 to 1.5, giving 3. PingPong repeats every 4 and runs backwards in the second half:
    // 2.5 maps to 1.5, giving 3, and 5 maps to 1, giving 2.
    const Case cases[] = {
        {WrapMode::Clamp, 10, 4},   {WrapMode::Clamp, -3, 0},    {WrapMode::ClampForever, 10, 4},
        {WrapMode::Default, -3, 0}, {WrapMode::Loop, 3, 2},      {WrapMode::Loop, -0.5f, 3},
        {WrapMode::Loop, 4.5f, 1},  {WrapMode::PingPong, 3, 2},  {WrapMode::PingPong, 2.5f, 3},
        {WrapMode::PingPong, 5, 2}, {WrapMode::PingPong, -1, 2}, {WrapMode::PingPong, 4, 0},
        {WrapMode::PingPong, 6, 4},
    };
    for (const auto& c : cases) {
        AnimationCurve curve = AnimationCurve::Linear(0, 0, 2, 4);
        curve.preWrapMode = curve.postWrapMode = c.mode;
        EXPECT_NEAR(curve.Evaluate(c.time), c.value, 1e-5f) << int(c.mode) << " at " << c.time;
    }
    // Pre and post modes are independent, and the wrap starts from the first key's time.
    AnimationCurve curve = AnimationCurve::Linear(1, 0, 3, 4);
    curve.preWrapMode = WrapMode::Clamp;
    curve.postWrapMode = WrapMode::Loop;
    // Time 4 is 3 past the first key, which wraps to 1 past it: time 2, value 2.
    EXPECT_NEAR(curve.Evaluate(4), 2, 1e-5f);
    EXPECT_NEAR(curve.Evaluate(0), 0, 1e-5f);
}

TEST(MathCurve, KeyEditing) {
    AnimationCurve c;
    // AddKey returns the index where the key landed, or -1 if the time is taken or not a number.
    EXPECT_EQ(c.AddKey(2, 20), 0);
    EXPECT_EQ(c.AddKey(0, 0), 0);
    EXPECT_EQ(c.AddKey(1, 5), 1);  // middle key: tangent from its neighbours' slope
    EXPECT_EQ(c.AddKey(1, 99), -1);
    EXPECT_EQ(c.AddKey(std::nanf(""), 1), -1);
    ASSERT_EQ(c.length(), 3);
    // The slope between the neighbours is (20 - 0) / (2 - 0) = 10; the new key's own value of 5
    // plays no part. The neighbours keep their tangents.
    EXPECT_EQ(c[1].outTangent, 10.0f);
    EXPECT_EQ(c[1].inTangent, 10.0f);
    EXPECT_EQ(c[0].outTangent, 0.0f);

    EXPECT_EQ(c.MoveKey(0, {3, 30}), 2);  // moves past the others
    EXPECT_EQ(c[0].time, 1.0f);
    EXPECT_EQ(c.MoveKey(0, {2, -1}), 0);  // lands on the key at 2 and replaces it
    EXPECT_EQ(c.length(), 2);
    EXPECT_EQ(c[0].value, -1.0f);
    c.RemoveKey(1);
    EXPECT_EQ(c.length(), 1);
    EXPECT_THROW(c.RemoveKey(1), ArgumentError);
    EXPECT_THROW(c.MoveKey(-1, {}), ArgumentError);
    // Unlike AddKey, MoveKey throws on a time that is not finite, and the refused edits leave the
    // remaining key in place.
    EXPECT_THROW(c.MoveKey(0, {std::numeric_limits<float>::infinity(), 0}), ArgumentError);
    EXPECT_EQ(c.length(), 1);
    EXPECT_THROW(c[5], ArgumentError);

    // Setting keys in bulk sorts them and drops the one whose time is NaN, leaving times 1, 2 and
    // 3.
    c.set_keys({{3, 3}, {1, 1}, {std::nanf(""), 9}, {1, 2}, {2, 2}});
    ASSERT_EQ(c.length(), 3);
    EXPECT_EQ(c[0].value, 2.0f);  // the later of two keys at one time stays
    EXPECT_EQ(c[2].time, 3.0f);
}

TEST(MathCurve, ModesAreRegisteredEnums) {
    const TypeInfo* wrap = EnumTraits<WrapMode>::Type();
    ASSERT_NE(wrap, nullptr);
    EXPECT_EQ(wrap->name, "WrapMode");
    Variant loop = VariantTraits<WrapMode>::To(WrapMode::Loop);
    // The numeric values matter, since enums convert to and from plain integers here.
    EXPECT_EQ(loop.AsInt(), 2);
    EXPECT_EQ(VariantTraits<WrapMode>::From(Variant(4)), WrapMode::PingPong);
    ASSERT_NE(EnumTraits<GradientMode>::Type(), nullptr);
    EXPECT_EQ(EnumTraits<GradientMode>::Type()->constants.size(), 2u);
}

TEST(MathGradient, BlendAndFixed) {
    Gradient g;
    EXPECT_TRUE(g.Evaluate(0.3f) == Color::white());

    // Colour and alpha have separate key lists, given here out of order. At 0.75 the colour is
    // three quarters of the way to blue, while alpha is halfway between its keys at 0.5 and 1. At
    // 0.25 alpha holds its first key's 0.
    g.SetKeys({{Color::blue(), 1}, {Color::red(), 0}}, {{1, 1}, {0, 0.5f}});
    struct Case {
        float t;
        Color c;
    };
    const Case blend[] = {
        {0, {1, 0, 0, 0}},
        {0.25f, {0.75f, 0, 0.25f, 0}},
        {0.75f, {0.25f, 0, 0.75f, 0.5f}},
        {1, {0, 0, 1, 1}},
        {-5, {1, 0, 0, 0}},
        {5, {0, 0, 1, 1}},
    };
    for (const auto& c : blend) EXPECT_TRUE(g.Evaluate(c.t) == c.c) << c.t;

    g.mode = GradientMode::Fixed;
    g.SetKeys({{Color::red(), 0.5f}, {Color::blue(), 1}}, {{0.2f, 0.4f}, {0.8f, 0.9f}});
    // Fixed mode takes the first key at or after t, separately for colour and alpha. At 0.5 that
    // is red, with alpha 0.8 from the key at 0.9. Past the last key, as for alpha at 0.95, the
    // last one holds.
    const Case fixed[] = {
        {0, {1, 0, 0, 0.2f}},    {0.4f, {1, 0, 0, 0.2f}},  {0.5f, {1, 0, 0, 0.8f}},
        {0.6f, {0, 0, 1, 0.8f}}, {0.95f, {0, 0, 1, 0.8f}}, {1, {0, 0, 1, 0.8f}},
    };
    for (const auto& c : fixed) EXPECT_TRUE(g.Evaluate(c.t) == c.c) << c.t;

    // No keys: white, opaque. The colour keys' own alpha never leaks through.
    g.SetKeys({}, {});
    EXPECT_TRUE(g.Evaluate(0.5f) == Color::white());
    g.SetKeys({{Color(0, 1, 0, 0), 0}}, {});
    EXPECT_TRUE(g.Evaluate(0.5f) == Color::green());
}

}  // namespace
}  // namespace vantor::engine
