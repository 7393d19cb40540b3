/*
 * Sets up the shared named-variable template for engine::Quaternion, adding only constructors and
 * the runtime type.
 */
#pragma once
#include "engine/core/TypeRegistry.h"
#include "variables/NamedValueTraits.h"

namespace vantor::CoreFoundation {

// A named variable holding a rotation (new: identity; unbound: all zeros).
class NQuaternion
    : public TNamedVariable<NQuaternion, engine::Quaternion, NamedVariableType::Quaternion, detail::QuaternionTraits> {
    VANTOR_SYSTEM_TYPE(NQuaternion)
public:
    using Base =
        TNamedVariable<NQuaternion, engine::Quaternion, NamedVariableType::Quaternion, detail::QuaternionTraits>;
    NQuaternion() = default;
    explicit NQuaternion(engine::Quaternion v) : Base(std::move(v)) {}
    // Being explicit, it rules out copy-initialisation: NQuaternion b = a doesn't compile, while
    // NQuaternion b(a) does.
    explicit NQuaternion(const NQuaternion& other) : Base() { Copy(&other); }
    const engine::TypeInfo& DynamicType() const override { return StaticType(); }
};

}  // namespace vantor::CoreFoundation
