#pragma once
#include <cstdint>
#include <memory>

#include "engine/core/TypeRegistry.h"
#include "engine/curves/Gradient.h"
#include "framework/tools/IPlayable.h"
#include "variables/IValue.h"

namespace vantor::CoreFoundation {

// An authored colour over a normalised time: a constant, a gradient, a random point of a
// gradient, or a random mix of two gradients. `mode` maps times above 1 back into a gradient.
// Copies share the gradients.
class ScalableColor : public IValue<>, public IValue<engine::Color>, public IScalableValue<engine::Color> {
    VANTOR_SYSTEM_TYPE(ScalableColor)
public:
    enum class SourceType : int32_t { Constant = 0, Gradient = 1, RandomInGradient = 2, RandomBetweenTwoGradients = 3 };

    ScalableColor() = default;
    explicit ScalableColor(engine::Color c) : value(c) {}
    ScalableColor(const ScalableColor& other) = default;
    ScalableColor& operator=(const ScalableColor& other) = default;

    engine::Color GetValue(float time) const override;
    // A random point of gradient1 for that source, the constant for every other one.
    engine::Color Value() const override;
    void set_Value(engine::Color c) override {
        value = c;
        type = SourceType::Constant;
    }
    engine::Variant GetValue() const override { return engine::Variant(Value()); }
    void SetValue(const engine::Variant& v) override { set_Value(v.AsColor()); }

    // The time at which a gradient is read for `time` under `mode`.
    static float MapTime(float time, LoopMode mode);

    SourceType type = SourceType::Constant;
    LoopMode mode = LoopMode::Clamp;
    engine::Color value{1, 1, 1, 1};
    std::shared_ptr<engine::Gradient> gradient1;
    std::shared_ptr<engine::Gradient> gradient2;

private:
    engine::Color GradientColor(const engine::Gradient* g, float time) const;
};

}  // namespace vantor::CoreFoundation

VANTOR_ENUM_TYPE(vantor::CoreFoundation::ScalableColor::SourceType, "CoreFoundation::ScalableColor.SourceType",
                 {{"Constant", vantor::CoreFoundation::ScalableColor::SourceType::Constant},
                  {"Gradient", vantor::CoreFoundation::ScalableColor::SourceType::Gradient},
                  {"RandomInGradient", vantor::CoreFoundation::ScalableColor::SourceType::RandomInGradient},
                  {"RandomBetweenTwoGradients",
                   vantor::CoreFoundation::ScalableColor::SourceType::RandomBetweenTwoGradients}})
