/*
 * Sets up the shared named-variable template for int32_t, adding only constructors and the runtime
 * type.
 */
#pragma once
#include "engine/core/TypeRegistry.h"
#include "variables/NamedValueTraits.h"

namespace vantor::CoreFoundation {

// A named variable holding a 32-bit integer.
class NInt : public TNamedVariable<NInt, int32_t, NamedVariableType::Int, detail::IntTraits> {
    VANTOR_SYSTEM_TYPE(NInt)
public:
    using Base = TNamedVariable<NInt, int32_t, NamedVariableType::Int, detail::IntTraits>;
    NInt() = default;
    explicit NInt(int32_t v) : Base(std::move(v)) {}
    // Starts from a default base and leaves the transfer to Copy, so both follow the same rules.
    explicit NInt(const NInt& other) : Base() { Copy(&other); }
    const engine::TypeInfo& DynamicType() const override { return StaticType(); }
};

}  // namespace vantor::CoreFoundation
