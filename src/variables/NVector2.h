/*
 * Fits the shared named-variable template to a 2-vector: storage and value access come from the
 * base, and only construction, copying and the runtime type are supplied here.
 */
#pragma once
#include "engine/core/TypeRegistry.h"
#include "variables/NamedValueTraits.h"

namespace vantor::CoreFoundation {

// A named variable holding a 2-vector.
class NVector2 : public TNamedVariable<NVector2, engine::Vector2, NamedVariableType::Vector2,
                                       detail::VectorTraits<engine::Vector2, engine::VariantKind::Vector2>> {
    VANTOR_SYSTEM_TYPE(NVector2)
public:
    using Base = TNamedVariable<NVector2, engine::Vector2, NamedVariableType::Vector2,
                                detail::VectorTraits<engine::Vector2, engine::VariantKind::Vector2>>;
    NVector2() = default;
    explicit NVector2(engine::Vector2 v) : Base(std::move(v)) {}
    // Starts from an empty base and then takes over the other's state through Copy; being
    // explicit, it prevents accidental copies by value.
    explicit NVector2(const NVector2& other) : Base() { Copy(&other); }
    const engine::TypeInfo& DynamicType() const override { return StaticType(); }
};

}  // namespace vantor::CoreFoundation
