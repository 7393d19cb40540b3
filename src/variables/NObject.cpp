/*
 * Holds an engine object reference along with its declared type, and picks the storage by id:
 * below zero the own value, zero no value at all, above zero the linked variable. LinkedObject
 * does the link lookup for reading, writing and type queries. The type is resolved from typeName
 * on demand and cached in valueType, so whoever changes typeName must also reset valueType.
 */
#include "variables/NObject.h"

#include "engine/core/Object.h"
#include "framework/reflection/ReflectHelper.h"

namespace vantor::CoreFoundation {

using engine::ObjectRef;
using engine::Variant;
using engine::VariantKind;

NObject::NObject() : typeName(engine::Object::StaticType().name) { kind_ = NamedVariableType::Object; }

NObject::NObject(engine::Object* obj) : NObject() {
    value = obj;
    if (obj) {
        valueType = &obj->GetType();
        typeName = valueType->name;
    }
}

// The kind test is what makes the static_cast valid; a link to another kind counts as no link.
NObject* NObject::LinkedObject() const {
    NamedVariable* l = GetLinkedVariable();
    return l && l->kind() == NamedVariableType::Object ? static_cast<NObject*>(l) : nullptr;
}

ObjectRef NObject::Value() const {
    if (id < 0) return value;
    if (id == 0) return {};
    // Takes the linked variable's field rather than its Value(), so a link is followed one step
    // only.
    if (NObject* l = LinkedObject()) return l->value;
    return {};
}

void NObject::set_Value(ObjectRef v) {
    if (id > 0) {
        if (NObject* l = LinkedObject()) l->value = v;
    } else if (id < 0) {
        value = v;
    }
}

void NObject::SetValue(const Variant& v) {
    // Nil passes and clears the reference; other kinds throw before anything is written.
    if (!v.IsNil() && v.kind() != VariantKind::Object)
        throw ArgumentError(std::string("cannot cast ") + engine::VariantKindName(v.kind()) + " to an engine object");
    set_Value(v.IsNil() ? ObjectRef() : v.AsObjectRef());
}

ValueTypeInfo NObject::OwnValueType() const {
    // A lookup that yields null isn't cached, so the next call tries again.
    if (!valueType) {
        if (typeName.empty()) const_cast<NObject*>(this)->typeName = engine::Object::StaticType().name;
        valueType = ReflectHelper::GetType(typeName);
    }
    return ValueTypeInfo::FromType(valueType);
}

ValueTypeInfo NObject::ValueType() const {
    if (NObject* l = LinkedObject()) return l->OwnValueType();
    return OwnValueType();
}

std::shared_ptr<NamedVariable> NObject::Clone() const {
    auto c = std::make_shared<NObject>();
    c->Copy(this);
    return c;
}

void NObject::Copy(const NamedVariable* source) {
    // A source of another kind changes nothing, not even the link.
    if (!source || source->kind() != NamedVariableType::Object) return;
    NamedVariable::Copy(source);
    auto* s = static_cast<const NObject*>(source);
    typeName = s->typeName;
    valueType = s->valueType;
    value = s->value;
}

// Only equality: two references that are both none or destroyed are the same.
int32_t NObject::CompareTo(const Variant& target) const {
    engine::Object* mine = Value().get();
    if (target.IsNil()) return mine ? kNotEqual : 0;
    if (target.kind() == VariantKind::System) {
        const engine::SystemObject& s = target.AsSystem();
        // Another variable is compared by its Value(), so links are followed on both sides.
        if (s.ptr && s.type && s.type->IsSubclassOf(StaticType()))
            return static_cast<const NObject*>(s.ptr.get())->Value().get() == mine ? 0 : kNotEqual;
        return kNotComparable;
    }
    if (target.kind() == VariantKind::Object) return target.AsObject() == mine ? 0 : kNotEqual;
    return kNotComparable;
}

std::string NObject::ToString() const {
    engine::Object* o = value.get();
    return o ? o->ToString() : "Null";
}

void NObject::Bind(engine::ClassBuilder<NObject>& b) {
    b.Field("typeName", &NObject::typeName)
        .Field("value", &NObject::value)
        .Property(
            "Value", [](NObject& v) { return v.Value(); }, [](NObject& v, ObjectRef x) { v.set_Value(x); });
}
VANTOR_DEFINE_SYSTEM_TYPE(NObject, "CoreFoundation::NObject", NamedVariable)

}  // namespace vantor::CoreFoundation
