#pragma once
#include <memory>

#include "variables/NColor.h"
#include "variables/ScalableColor.h"

namespace vantor::CoreFoundation {

// A scalable colour variable: in local mode `sValue` holds the value (a write makes it a constant
// of that value); unbound and linked it behaves as NColor.
class NSColor : public NColor, public IScalableValue<engine::Color> {
    VANTOR_SYSTEM_TYPE(NSColor)
public:
    NSColor() = default;
    explicit NSColor(engine::Color v) { sValue->set_Value(v); }
    explicit NSColor(const NSColor& other) : NColor() { Copy(&other); }
    const engine::TypeInfo& DynamicType() const override { return StaticType(); }

    engine::Color Value() const override { return id < 0 && sValue ? sValue->Value() : NColor::Value(); }
    void set_Value(engine::Color v) override {
        NColor::set_Value(v);
        if (id < 0 && sValue) sValue->set_Value(v);
    }
    engine::Color GetValue(float time) const override {
        return id < 0 && sValue ? sValue->GetValue(time) : NColor::Value();
    }
    using NColor::GetValue;
    std::shared_ptr<NamedVariable> Clone() const override {
        auto c = std::make_shared<NSColor>();
        c->Copy(this);
        return c;
    }
    // Only from the same class: the NColor copy, then a copy of the source's scalable value.
    void Copy(const NamedVariable* source) override;

    std::shared_ptr<ScalableColor> sValue = std::make_shared<ScalableColor>();
};

}  // namespace vantor::CoreFoundation
