#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/TypeRegistry.h"
#include "variables/NamedVariable.h"

namespace vantor::CoreFoundation {

// A named variable holding an array of one element kind. Persisted as six per-kind stores (only
// the current kind's matters); the array of dynamically typed values is built from it on first
// use, and written back by SaveChanges. Link walks follow one link, as typed reads do.
class NArray : public NamedVariable, public IValue<std::shared_ptr<engine::VariantList>> {
    VANTOR_SYSTEM_TYPE(NArray)
public:
    using Array = std::shared_ptr<engine::VariantList>;

    NArray() { kind_ = NamedVariableType::Array; }
    explicit NArray(const ValueTypeInfo& elementType);
    // From values of one type (its element type, every element saved and rebuilt).
    NArray(const ValueTypeInfo& elementType, const engine::VariantList& values);
    template <class T>
    explicit NArray(const std::vector<T>& values) : NArray(ValueTypeInfo::Of<T>(), Box(values)) {}
    explicit NArray(const NArray& other) : NArray() { Copy(&other); }
    const engine::TypeInfo& DynamicType() const override { return StaticType(); }

    NamedVariableType Type() const override { return NamedVariableType::Array; }
    ValueTypeInfo ValueType() const override;
    Array Value() const override;
    void set_Value(Array v) override;
    engine::Variant GetValue() const override;
    void SetValue(const engine::Variant& v) override;
    std::shared_ptr<NamedVariable> Clone() const override;
    void Copy(const NamedVariable* source) override;
    int32_t CompareTo(const engine::Variant& target) const override;
    using NamedVariable::CompareTo;
    std::string ToString() const override;

    NamedVariableType ElementType() const { return elementType; }
    void set_ElementType(NamedVariableType kind);
    int32_t Length() const;
    engine::Variant Get(int32_t index) const;
    void Set(int32_t index, const engine::Variant& v);

    void Reset() { Reset(0); }
    void Reset(int32_t length);
    void Resize(int32_t newLength);
    void SaveChanges();
    void InitArray();
    // The length of the current kind's store; logs and raises for the kind Array.
    size_t GetArray() const;
    void Save(int32_t index, const engine::Variant& v);
    engine::Variant Load(int32_t index) const;
    void SetElementType(const ValueTypeInfo& type);

    // Persisted.
    std::string typeName;
    NamedVariableType elementType = NamedVariableType::Float;
    std::vector<float> floatValues;
    std::vector<int32_t> intValues;
    std::vector<bool> boolValues;
    std::vector<std::string> stringValues;
    std::vector<engine::Vector4> vector4Values;
    std::vector<engine::ObjectRef> objectValues;
    // Built on first use.
    mutable Array value;
    mutable ValueTypeInfo valueType;

private:
    template <class T>
    static engine::VariantList Box(const std::vector<T>& values) {
        engine::VariantList l;
        for (const auto& v : values) l.push_back(engine::VariantTraits<T>::To(v));
        return l;
    }
    NArray* LinkedArray() const;
    // This variable's own array, built from its stores when none yet (never through a link).
    const Array& Built() const;
    void BuildLocal() const;
    void ResetLocal(int32_t length);
    void ResizeLocal(int32_t newLength);
    void ResizeStore(size_t n, bool keep);
};

const char* NamedVariableTypeName(NamedVariableType kind);

}  // namespace vantor::CoreFoundation
