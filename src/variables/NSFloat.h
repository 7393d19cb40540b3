#pragma once
#include <memory>

#include "variables/NFloat.h"
#include "variables/ScalableFloat.h"

namespace vantor::CoreFoundation {

// A scalable number variable: in local mode `sValue` holds the value (a write makes it a constant
// of that value); unbound and linked it behaves as NFloat.
class NSFloat : public NFloat, public IScalableValue<float> {
    VANTOR_SYSTEM_TYPE(NSFloat)
public:
    NSFloat() = default;
    explicit NSFloat(float v) { sValue->set_Value(v); }
    explicit NSFloat(const NSFloat& other) : NFloat() { Copy(&other); }
    const engine::TypeInfo& DynamicType() const override { return StaticType(); }

    float Value() const override { return id < 0 && sValue ? sValue->Value() : NFloat::Value(); }
    void set_Value(float v) override {
        NFloat::set_Value(v);
        if (id < 0 && sValue) sValue->set_Value(v);
    }
    float GetValue(float time) const override { return id < 0 && sValue ? sValue->GetValue(time) : NFloat::Value(); }
    using NFloat::GetValue;
    std::shared_ptr<NamedVariable> Clone() const override {
        auto c = std::make_shared<NSFloat>();
        c->Copy(this);
        return c;
    }
    // Only from the same class: the NFloat copy, then a copy of the source's scalable value.
    void Copy(const NamedVariable* source) override;

    std::shared_ptr<ScalableFloat> sValue = std::make_shared<ScalableFloat>();
};

}  // namespace vantor::CoreFoundation
