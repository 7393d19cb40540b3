#pragma once
#include <string>

#include "engine/core/TypeRegistry.h"
#include "variables/NamedVariable.h"

namespace vantor::CoreFoundation {

// A named variable holding a reference to an engine object (a clip, a sound source, a node).
class NObject : public NamedVariable, public IValue<engine::ObjectRef> {
    VANTOR_SYSTEM_TYPE(NObject)
public:
    NObject();
    explicit NObject(engine::Object* obj);
    explicit NObject(const NObject& other) : NObject() { Copy(&other); }
    const engine::TypeInfo& DynamicType() const override { return StaticType(); }

    NamedVariableType Type() const override { return NamedVariableType::Object; }
    ValueTypeInfo ValueType() const override;
    engine::ObjectRef Value() const override;
    void set_Value(engine::ObjectRef v) override;
    engine::Variant GetValue() const override { return engine::Variant(Value()); }
    void SetValue(const engine::Variant& v) override;
    std::shared_ptr<NamedVariable> Clone() const override;
    void Copy(const NamedVariable* source) override;
    int32_t CompareTo(const engine::Variant& target) const override;
    using NamedVariable::CompareTo;
    std::string ToString() const override;

    // The value as a T, or null when it is none or not a T.
    template <class T>
    T* To() const {
        engine::Object* o = Value().get();
        return o && o->IsA(T::StaticType()) ? static_cast<T*>(o) : nullptr;
    }

    // Persisted.
    std::string typeName;
    engine::ObjectRef value;
    // Resolved on first use.
    mutable const engine::TypeInfo* valueType = nullptr;

private:
    NObject* LinkedObject() const;
    ValueTypeInfo OwnValueType() const;
};

}  // namespace vantor::CoreFoundation
