/*
 * Defines the named variable whose value is an engine::Vector4. The variant kind given to
 * VectorTraits must match that type, since Unbox tests the kind before reading the value.
 */
#pragma once
#include "engine/core/TypeRegistry.h"
#include "variables/NamedValueTraits.h"

namespace vantor::CoreFoundation {

// A named variable holding a 4-vector.
class NVector4 : public TNamedVariable<NVector4, engine::Vector4, NamedVariableType::Vector4,
                                       detail::VectorTraits<engine::Vector4, engine::VariantKind::Vector4>> {
    VANTOR_SYSTEM_TYPE(NVector4)
public:
    using Base = TNamedVariable<NVector4, engine::Vector4, NamedVariableType::Vector4,
                                detail::VectorTraits<engine::Vector4, engine::VariantKind::Vector4>>;
    NVector4() = default;
    explicit NVector4(engine::Vector4 v) : Base(std::move(v)) {}
    // Starts from an empty base and lets Copy bring over the contents of other.
    explicit NVector4(const NVector4& other) : Base() { Copy(&other); }
    const engine::TypeInfo& DynamicType() const override { return StaticType(); }
};

}  // namespace vantor::CoreFoundation
