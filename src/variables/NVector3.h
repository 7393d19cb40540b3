/*
 * Defines the named variable whose value is an engine::Vector3. TNamedVariable supplies the
 * behaviour through VectorTraits, and the class adds constructors and its type.
 */
#pragma once
#include "engine/core/TypeRegistry.h"
#include "variables/NamedValueTraits.h"

namespace vantor::CoreFoundation {

// A named variable holding a 3-vector.
class NVector3 : public TNamedVariable<NVector3, engine::Vector3, NamedVariableType::Vector3,
                                       detail::VectorTraits<engine::Vector3, engine::VariantKind::Vector3>> {
    VANTOR_SYSTEM_TYPE(NVector3)
public:
    using Base = TNamedVariable<NVector3, engine::Vector3, NamedVariableType::Vector3,
                                detail::VectorTraits<engine::Vector3, engine::VariantKind::Vector3>>;
    NVector3() = default;
    explicit NVector3(engine::Vector3 v) : Base(std::move(v)) {}
    // Explicit, so passing a variable by value or writing NVector3 a = b does not compile; write
    // NVector3 a(b).
    explicit NVector3(const NVector3& other) : Base() { Copy(&other); }
    const engine::TypeInfo& DynamicType() const override { return StaticType(); }
};

}  // namespace vantor::CoreFoundation
