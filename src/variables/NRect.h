/*
 * Sets up the shared named-variable template for engine::Rect, adding only constructors and the
 * runtime type.
 */
#pragma once
#include "engine/core/TypeRegistry.h"
#include "variables/NamedValueTraits.h"

namespace vantor::CoreFoundation {

// A named variable holding a rectangle.
class NRect : public TNamedVariable<NRect, engine::Rect, NamedVariableType::Rect, detail::RectTraits> {
    VANTOR_SYSTEM_TYPE(NRect)
public:
    using Base = TNamedVariable<NRect, engine::Rect, NamedVariableType::Rect, detail::RectTraits>;
    NRect() = default;
    explicit NRect(engine::Rect v) : Base(std::move(v)) {}
    // Inside a constructor a virtual call stops at this class, so a derived Copy isn't reached
    // here.
    explicit NRect(const NRect& other) : Base() { Copy(&other); }
    const engine::TypeInfo& DynamicType() const override { return StaticType(); }
};

}  // namespace vantor::CoreFoundation
