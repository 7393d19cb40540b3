#pragma once
#include "engine/core/TypeRegistry.h"
#include "variables/NamedValueTraits.h"

namespace vantor::CoreFoundation {

// A named variable holding a colour (new: white; unbound: all zeros).
class NColor : public TNamedVariable<NColor, engine::Color, NamedVariableType::Color, detail::ColorTraits> {
    VANTOR_SYSTEM_TYPE(NColor)
public:
    using Base = TNamedVariable<NColor, engine::Color, NamedVariableType::Color, detail::ColorTraits>;
    NColor() = default;
    explicit NColor(engine::Color v) : Base(std::move(v)) {}
    explicit NColor(const NColor& other) : Base() { Copy(&other); }
    const engine::TypeInfo& DynamicType() const override { return StaticType(); }
};

}  // namespace vantor::CoreFoundation
