#pragma once
#include <cstdint>
#include <string>

#include "engine/core/TypeRegistry.h"
#include "variables/NamedVariable.h"

namespace vantor::CoreFoundation {

// A named variable holding an enumeration value, persisted as the enumeration's full name and the
// value's integer; the value is built from those on first use. Values travel as engine::Variant:
// an enumeration value, or nil for none.
class NEnum : public NamedVariable, public IValue<engine::Variant> {
    VANTOR_SYSTEM_TYPE(NEnum)
public:
    NEnum() { kind_ = NamedVariableType::Enum; }
    explicit NEnum(const engine::Variant& enumValue);
    explicit NEnum(const NEnum& other) : NEnum() { Copy(&other); }
    const engine::TypeInfo& DynamicType() const override { return StaticType(); }

    NamedVariableType Type() const override { return NamedVariableType::Enum; }
    ValueTypeInfo ValueType() const override;
    engine::Variant Value() const override;
    void set_Value(engine::Variant v) override;
    engine::Variant GetValue() const override { return Value(); }
    void SetValue(const engine::Variant& v) override;
    std::shared_ptr<NamedVariable> Clone() const override;
    void Copy(const NamedVariable* source) override;
    int32_t CompareTo(const engine::Variant& target) const override;
    using NamedVariable::CompareTo;
    std::string ToString() const override;

    // Persisted.
    int32_t enumValue = -1;
    std::string typeName;
    // Built on first use.
    mutable engine::Variant value;
    mutable const engine::TypeInfo* valueType = nullptr;

private:
    NEnum* LinkedEnum() const;
    // Builds this variable's own value from its persisted form (never through a link).
    const engine::Variant& Built() const;
    void InitEnum() const;
    ValueTypeInfo OwnValueType() const;
};

}  // namespace vantor::CoreFoundation
