#pragma once
#include <cstdint>
#include <memory>

#include "engine/core/TypeRegistry.h"
#include "engine/curves/AnimationCurve.h"
#include "variables/IValue.h"

namespace vantor::CoreFoundation {

// An authored number over a normalised time: a constant, a curve scaled into [min, max], a random
// pick between min and max, or a random pick between two curves. Copies share the curves.
class ScalableFloat : public IValue<>, public IValue<float>, public IScalableValue<float> {
    VANTOR_SYSTEM_TYPE(ScalableFloat)
public:
    enum class SourceType : int32_t { Constant = 0, Curve = 1, RandomBetweenTwoValues = 2, RandomBetweenTwoCurves = 3 };

    ScalableFloat() = default;
    explicit ScalableFloat(float v) : value(v) {}
    ScalableFloat(const ScalableFloat& other) = default;
    ScalableFloat& operator=(const ScalableFloat& other) = default;

    float GetValue(float time) const override;
    // Random between min and max for that source, the constant for every other one.
    float Value() const override;
    // Makes the source a constant of v.
    void set_Value(float v) override {
        value = v;
        type = SourceType::Constant;
    }
    engine::Variant GetValue() const override { return engine::Variant(Value()); }
    void SetValue(const engine::Variant& v) override;
    float Min() const { return min; }
    void set_Min(float v) { min = v; }
    float Max() const { return max; }
    void set_Max(float v) { max = v; }

    SourceType type = SourceType::Constant;
    std::shared_ptr<engine::AnimationCurve> curve1;
    std::shared_ptr<engine::AnimationCurve> curve2;
    float value = 0;
    float min = 0;
    float max = 1;
};

}  // namespace vantor::CoreFoundation

VANTOR_ENUM_TYPE(vantor::CoreFoundation::ScalableFloat::SourceType, "CoreFoundation::ScalableFloat.SourceType",
                 {{"Constant", vantor::CoreFoundation::ScalableFloat::SourceType::Constant},
                  {"Curve", vantor::CoreFoundation::ScalableFloat::SourceType::Curve},
                  {"RandomBetweenTwoValues", vantor::CoreFoundation::ScalableFloat::SourceType::RandomBetweenTwoValues},
                  {"RandomBetweenTwoCurves",
                   vantor::CoreFoundation::ScalableFloat::SourceType::RandomBetweenTwoCurves}})
