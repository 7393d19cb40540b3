/*
 * Defines a boolean variable whose value handling comes from TNamedVariable and BoolTraits; only
 * construction and the reported type are added here.
 */
#pragma once
#include "engine/core/TypeRegistry.h"
#include "variables/NamedValueTraits.h"

namespace vantor::CoreFoundation {

// A named variable holding a boolean.
class NBool : public TNamedVariable<NBool, bool, NamedVariableType::Bool, detail::BoolTraits> {
    VANTOR_SYSTEM_TYPE(NBool)
public:
    using Base = TNamedVariable<NBool, bool, NamedVariableType::Bool, detail::BoolTraits>;
    NBool() = default;
    explicit NBool(bool v) : Base(std::move(v)) {}
    // Explicit, so NBool b = other does not compile; copies must be direct or go through Copy.
    explicit NBool(const NBool& other) : Base() { Copy(&other); }
    const engine::TypeInfo& DynamicType() const override { return StaticType(); }
};

}  // namespace vantor::CoreFoundation
