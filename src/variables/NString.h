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
};

}  // namespace vantor::CoreFoundation
