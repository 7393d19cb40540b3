/*
 * Checks how a scalable float or colour produces its value from a constant, a curve or gradient,
 * or a random choice between two of them. GetValue takes a time and evaluates the source, while
 * set_Value turns any source into a constant. Random sources are given equal bounds or equal
 * curves where an exact result is expected, so the draw can't show.
 */
#include "VariablesTestSupport.h"
#include "engine/math/Random.h"
#include "variables/ScalableColor.h"
#include "variables/ScalableFloat.h"

using namespace vantor;
using namespace vantor::CoreFoundation;
using engine::AnimationCurve;
using engine::Color;
using testsupport::VariablesTest;

namespace {
class ScalableValueTest : public VariablesTest {};

// Red equals the time on this ramp, 0.25 at time 0.25, so a test can read the mapped time straight
// from the colour.
std::shared_ptr<engine::Gradient> BlackToWhite() {
    auto g = std::make_shared<engine::Gradient>();
    g->SetKeys({{Color(0, 0, 0, 1), 0}, {Color(1, 1, 1, 1), 1}}, {{1, 0}, {1, 1}});
    return g;
}
}  // namespace

TEST_F(ScalableValueTest, FloatSources) {
    // A fixed seed makes the random draws below repeat from run to run.
    engine::Random::InitState(7);
    ScalableFloat fresh;
    EXPECT_EQ(fresh.GetValue(0), 0);
    EXPECT_EQ(fresh.GetValue(0.8f), 0);

    ScalableFloat curve;
    curve.type = ScalableFloat::SourceType::Curve;
    curve.min = 10;
    curve.max = 20;
    curve.value = 4;
    EXPECT_EQ(curve.GetValue(0.3f), 0);  // no curve: 0
    curve.curve1 = std::make_shared<AnimationCurve>(AnimationCurve::Constant(0, 1, 0.5f));
    // The flat curve gives 0.5 at every time, so the result is 10 + 0.5 * (20 - 10) = 15.
    EXPECT_FLOAT_EQ(curve.GetValue(0.3f), 15);
    EXPECT_EQ(curve.Value(), 4);  // Value of a curve source is the constant

    ScalableFloat same;
    same.type = ScalableFloat::SourceType::RandomBetweenTwoValues;
    same.min = same.max = 2;
    EXPECT_EQ(same.GetValue(0.1f), 2);
    EXPECT_EQ(same.Value(), 2);
    same.max = 3;
    // Draws repeatedly, since one value in range would say little. Both bounds are allowed
    // results.
    for (int i = 0; i < 20; ++i) {
        float v = same.Value();
        EXPECT_GE(v, 2);
        EXPECT_LE(v, 3);
    }

    ScalableFloat two;
    two.type = ScalableFloat::SourceType::RandomBetweenTwoCurves;
    two.min = 0;
    two.max = 10;
    two.curve1 = std::make_shared<AnimationCurve>(AnimationCurve::Constant(0, 1, 0.2f));
    EXPECT_EQ(two.GetValue(0.5f), 0);  // one curve missing
    two.curve2 = std::make_shared<AnimationCurve>(AnimationCurve::Constant(0, 1, 0.2f));
    // Both curves give 0.2, so any mix of them is 0.2 as well, scaled to 0 + 0.2 * 10 = 2.
    EXPECT_FLOAT_EQ(two.GetValue(0.5f), 2);

    // A copy shares the curves: editing one changes both.
    ScalableFloat copy(curve);
    curve.curve1->AddKey(0.3f, 1.0f);
    EXPECT_EQ(copy.GetValue(0.3f), curve.GetValue(0.3f));
    // Switches only the copy to a constant: the source type belongs to each object, unlike the
    // curves.
    copy.set_Value(8);
    EXPECT_EQ(copy.type, ScalableFloat::SourceType::Constant);
    EXPECT_EQ(copy.GetValue(0.3f), 8);
}

TEST_F(ScalableValueTest, LoopModeMapsTimesAboveOne) {
    struct Case {
        LoopMode mode;
        float t, mapped;
    };
    // Only times above 1 are mapped, so 1 stays 1 and -0.5 stays negative in every mode listed.
    // Ping-pong runs backwards after 1, turning 1.25 into 0.75, but gives 0 at the whole numbers 2
    // and 3. An unknown mode passes the time through.
    const Case cases[] = {
        {LoopMode::Loop, 1.25f, 0.25f},
        {LoopMode::Loop, 2, 0},
        {LoopMode::PingPong, 1.25f, 0.75f},
        {LoopMode::PingPong, 2, 0},
        {LoopMode::PingPong, 2.25f, 0.25f},
        {LoopMode::PingPong, 3, 0},
        {LoopMode::Once, 1.25f, 0},
        {LoopMode::Once, 3, 0},
        {LoopMode::Clamp, 2.25f, 1},
        {LoopMode::Loop, 1, 1},
        {LoopMode::Once, 1, 1},
        {LoopMode::PingPong, 1, 1},
        {LoopMode::Loop, -0.5f, -0.5f},
        {LoopMode(9), 1.5f, 1.5f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ScalableColor::MapTime(c.t, c.mode), c.mapped) << int(c.mode) << " at " << c.t;
        ScalableColor s;
        s.type = ScalableColor::SourceType::Gradient;
        s.mode = c.mode;
        s.gradient1 = BlackToWhite();
        // The gradient ends at its outer keys: a mapped time of -0.5 reads as black and 1.5 as
        // white.
        float want = std::clamp(c.mapped, 0.0f, 1.0f);
        EXPECT_NEAR(s.GetValue(c.t).r, want, 1e-5f) << int(c.mode) << " at " << c.t;
    }
}

TEST_F(ScalableValueTest, ColorSources) {
    engine::Random::InitState(3);
    ScalableColor fresh;
    EXPECT_EQ(fresh.GetValue(0.5f), Color(1, 1, 1, 1));
    EXPECT_EQ(fresh.mode, LoopMode::Clamp);

    ScalableColor inGradient;
    inGradient.type = ScalableColor::SourceType::RandomInGradient;
    inGradient.gradient1 = BlackToWhite();
    Color a = inGradient.GetValue(0.1f);
    EXPECT_EQ(a.r, a.g);  // a point of the grey ramp, whatever the time

    ScalableColor mix;
    mix.type = ScalableColor::SourceType::RandomBetweenTwoGradients;
    mix.gradient1 = mix.gradient2 = BlackToWhite();
    EXPECT_NEAR(mix.GetValue(0.5f).r, 0.5f, 1e-5f);  // equal gradients: no randomness shows

    ScalableColor copy(inGradient);
    EXPECT_EQ(copy.gradient1, inGradient.gradient1);
    // The write changes the copy's source type, so the gradient it shares with inGradient no
    // longer decides its colour.
    copy.set_Value(Color(0, 1, 0, 1));
    EXPECT_EQ(copy.type, ScalableColor::SourceType::Constant);
    EXPECT_EQ(copy.GetValue(0.7f), Color(0, 1, 0, 1));
}
