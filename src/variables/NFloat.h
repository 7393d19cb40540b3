#pragma once
#include "engine/core/TypeRegistry.h"
#include "variables/NamedValueTraits.h"

namespace vantor::CoreFoundation {

// A named variable holding a float.
class NFloat : public TNamedVariable<NFloat, float, NamedVariableType::Float, detail::FloatTraits> {
    VANTOR_SYSTEM_TYPE(NFloat)
public:
    using Base = TNamedVariable<NFloat, float, NamedVariableType::Float, detail::FloatTraits>;
    NFloat() = default;
    explicit NFloat(float v) : Base(std::move(v)) {}
    explicit NFloat(const NFloat& other) : Base() { Copy(&other); }
    const engine::TypeInfo& DynamicType() const override { return StaticType(); }
    // From another kind only the link is taken; the own value stays.
    void Copy(const NamedVariable* source) override;
};

}  // namespace vantor::CoreFoundation
