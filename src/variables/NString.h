#pragma once
#include "engine/core/TypeRegistry.h"
#include "variables/NamedValueTraits.h"

namespace vantor::CoreFoundation {

// A named variable holding a text.
class NString : public TNamedVariable<NString, std::string, NamedVariableType::String, detail::StringTraits> {
    VANTOR_SYSTEM_TYPE(NString)
public:
    using Base = TNamedVariable<NString, std::string, NamedVariableType::String, detail::StringTraits>;
    NString() = default;
    explicit NString(std::string v) : Base(std::move(v)) {}
    explicit NString(const NString& other) : Base() { Copy(&other); }
    const engine::TypeInfo& DynamicType() const override { return StaticType(); }
    // Unbound, or linked to nothing of this kind: none (nil), not empty text.
    engine::Variant GetValue() const override {
        if (id == 0 || (id > 0 && !Linked())) return {};
        return Base::GetValue();
    }
};

}  // namespace vantor::CoreFoundation
