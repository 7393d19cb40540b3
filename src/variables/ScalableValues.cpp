/*
 * Evaluates the authored float and colour sources declared in the two headers. GetValue(time)
 * branches on the source type, reading a curve or gradient where the source has one. Random
 * sources draw again on each call, so two reads at the same time can differ. MapTime bends times
 * above 1 before a gradient is read, while curves receive the time as given.
 */
#include <cmath>

#include "engine/math/Random.h"
#include "variables/ScalableColor.h"
#include "variables/ScalableFloat.h"

namespace vantor::CoreFoundation {

using engine::Color;

float ScalableFloat::GetValue(float time) const {
    switch (type) {
        case SourceType::Curve:
            if (!curve1) return 0;
            // A curve height of 0.5 with min 2 and max 6 gives 4.
            return min + (max - min) * curve1->Evaluate(time);
        case SourceType::RandomBetweenTwoValues: return engine::Random::Range(min, max);
        case SourceType::RandomBetweenTwoCurves: {
            if (!curve1 || !curve2) return 0;
            // The pick lies between the two curve heights and is scaled afterwards: heights 0.2
            // and 0.6 with min 0 and max 10 give 2 to 6.
            float r = engine::Random::Range(curve1->Evaluate(time), curve2->Evaluate(time));
            return min + r * (max - min);
        }
        default: return value;
    }
}

float ScalableFloat::Value() const {
    return type == SourceType::RandomBetweenTwoValues ? engine::Random::Range(min, max) : value;
}

void ScalableFloat::SetValue(const engine::Variant& v) {
    if (!v.IsNumeric())
        throw ArgumentError(std::string("cannot cast ") + engine::VariantKindName(v.kind()) + " to float");
    set_Value(float(v.AsNumber()));
}

float ScalableColor::MapTime(float t, LoopMode mode) {
    if (!(t > 1)) return t;
    switch (mode) {
        case LoopMode::Once: return 0;
        case LoopMode::Loop: return t - std::floor(t);
        case LoopMode::PingPong: {
            float c = std::ceil(t), f = std::floor(t);
            // The parity of the ceiling picks the direction: 1.25 has ceiling 2 and runs back to
            // 0.75, 2.25 has ceiling 3 and runs forward to 0.25.
            return std::fmod(c, 2.0f) != 0 ? t - f : c - t;
        }
        case LoopMode::Clamp: return 1;
        default: return t;
    }
}

// A gradient source without its gradient reads as the constant.
Color ScalableColor::GradientColor(const engine::Gradient* g, float time) const {
    return g ? g->Evaluate(MapTime(time, mode)) : value;
}

Color ScalableColor::GetValue(float time) const {
    switch (type) {
        case SourceType::Gradient: return GradientColor(gradient1.get(), time);
        case SourceType::RandomBetweenTwoGradients: {
            Color c1 = GradientColor(gradient1.get(), time), c2 = GradientColor(gradient2.get(), time);
            // One r serves all four channels, so the result stays on the line between the two
            // colours.
            float r = engine::Random::Range(0.0f, 1.0f);
            return Color(c1.r + (c2.r - c1.r) * r, c1.g + (c2.g - c1.g) * r, c1.b + (c2.b - c1.b) * r,
                         c1.a + (c2.a - c1.a) * r);
        }
        // Constant and RandomInGradient end here, and neither uses the time.
        default: return Value();
    }
}

Color ScalableColor::Value() const {
    if (type == SourceType::RandomInGradient && gradient1)
        return gradient1->Evaluate(engine::Random::Range(0.0f, 1.0f));
    return value;
}

}  // namespace vantor::CoreFoundation
