/*
 * Stores an enumeration value as a type name and an integer, and turns them into a typed value
 * when first read. The sign of id picks the source: negative uses this variable's own value, zero
 * means none, and positive goes through the link to another NEnum. Reads of an own value pass
 * through Built, which calls InitEnum while the value is still nil. Comparison and text output go
 * through Value, so they see the linked value too.
 */
#include "variables/NEnum.h"

#include "framework/log/Log.h"
#include "framework/reflection/ReflectHelper.h"
#include "variables/None.h"

namespace vantor::CoreFoundation {

using engine::EnumValue;
using engine::Variant;
using engine::VariantKind;

namespace {
const engine::TypeInfo& NoneType() { return *engine::EnumTraits<variables::None>::Type(); }
}  // namespace

NEnum::NEnum(const Variant& v) : NEnum() {
    // Anything but a typed enumeration value leaves the defaults: an empty type name and enumValue
    // -1.
    if (v.kind() != VariantKind::Enum || !v.AsEnum().type) return;
    valueType = v.AsEnum().type;
    // The name must be stored along with the type, because it is the persisted form and InitEnum
    // resolves the type from it.
    typeName = valueType->name;
    enumValue = int32_t(v.AsEnum().value);
}

NEnum* NEnum::LinkedEnum() const {
    NamedVariable* l = GetLinkedVariable();
    // A link to a variable of another kind counts as no link, which keeps the cast valid.
    return l && l->kind() == NamedVariableType::Enum ? static_cast<NEnum*>(l) : nullptr;
}

// Only the registry resolves authored names; a name that is unknown, or that names something
// other than an enumeration, falls back to None (logged) instead of failing on every read.
void NEnum::InitEnum() const {
    const engine::TypeInfo* type = valueType;
    // A non-empty name wins over the cached type, so a changed typeName takes effect at the next
    // build. With an empty name the cached type is used.
    if (!typeName.empty()) type = valueType = ReflectHelper::GetType(typeName);
    if (type && type->kind == engine::TypeKind::Enum) {
        // The integer is not checked against the enumeration's members; the default -1 is carried
        // over as it is.
        value = EnumValue{type, enumValue};
        return;
    }
    if (!typeName.empty())
        Log::WarningFormat("NEnum: '{0}' is no known enumeration; the value falls back to None", typeName);
    // The fallback also overwrites the persisted fields, so name, number and built value agree
    // afterwards and the authored name is gone from this object.
    auto* self = const_cast<NEnum*>(this);
    valueType = &NoneType();
    self->typeName = valueType->name;
    self->enumValue = 0;
    value = EnumValue{valueType, 0};
}

const Variant& NEnum::Built() const {
    // Nil doubles as the mark for not yet built, so an own value set to nil is rebuilt from the
    // name and number on the next read.
    if (value.IsNil()) InitEnum();
    return value;
}

Variant NEnum::Value() const {
    if (id < 0) return Built();
    if (id == 0) return {};
    // Calls Built and not Value on the target, so a single link is followed even if the target is
    // itself linked.
    if (NEnum* l = LinkedEnum()) return l->Built();
    return {};
}

void NEnum::set_Value(Variant v) {
    // Checked before anything is written, so a wrong kind throws and leaves the variable
    // unchanged. Nil is accepted.
    if (!v.IsNil() && v.kind() != VariantKind::Enum)
        throw ArgumentError(std::string("cannot cast ") + engine::VariantKindName(v.kind()) + " to an enumeration");
    if (id > 0) {
        if (NEnum* l = LinkedEnum()) l->value = v;
    } else if (id < 0) {
        if (!value.IsNil()) enumValue = v.IsNil() ? 0 : int32_t(v.AsEnum().value);
        else InitEnum();
        value = v;
    }
}

void NEnum::SetValue(const Variant& v) { set_Value(v); }

ValueTypeInfo NEnum::OwnValueType() const {
    // Finds the type without building the value; an empty name is first filled with None's.
    if (!valueType) {
        if (typeName.empty()) const_cast<NEnum*>(this)->typeName = NoneType().name;
        valueType = ReflectHelper::GetType(typeName);
    }
    return ValueTypeInfo::FromType(valueType);
}

ValueTypeInfo NEnum::ValueType() const {
    if (NEnum* l = LinkedEnum()) return l->OwnValueType();
    // An unresolved link reports this variable's own type, whereas Value returns nil in that case.
    return OwnValueType();
}

std::shared_ptr<NamedVariable> NEnum::Clone() const {
    auto c = std::make_shared<NEnum>();
    c->Copy(this);
    return c;
}

void NEnum::Copy(const NamedVariable* source) {
    if (!source || source->kind() != NamedVariableType::Enum) return;
    // The base part is copied first, then the source's own fields as they stand; a linked source
    // is not read through its link.
    NamedVariable::Copy(source);
    auto* s = static_cast<const NEnum*>(source);
    typeName = s->typeName;
    enumValue = s->enumValue;
    valueType = s->valueType;
    value = s->value;
}

namespace {
int32_t EnumOrder(const Variant& a, const Variant& b) {
    // Nil must be ruled out before AsEnum. After that, values 2 and 5 of one type give -1, and
    // equal values give 0.
    if (a.IsNil() || b.IsNil()) return kNotComparable;
    EnumValue x = a.AsEnum(), y = b.AsEnum();
    if (x.type != y.type) throw ArgumentError("enumeration values of different types cannot be compared");
    return x.value < y.value ? -1 : (x.value > y.value ? 1 : 0);
}
}  // namespace

int32_t NEnum::CompareTo(const Variant& target) const {
    if (target.IsNil()) return kNotComparable;
    if (target.kind() == VariantKind::System) {
        const engine::SystemObject& s = target.AsSystem();
        // The type test must come before the cast: the target may hold an object of some other
        // class.
        if (s.ptr && s.type && s.type->IsSubclassOf(StaticType()))
            return EnumOrder(Value(), static_cast<const NEnum*>(s.ptr.get())->Value());
        return kNotComparable;
    }
    if (target.kind() == VariantKind::Enum) return EnumOrder(Value(), target);
    return kNotComparable;
}

std::string NEnum::ToString() const {
    Variant v = Value();
    return v.IsNil() ? "Null" : v.ToString();
}

void NEnum::Bind(engine::ClassBuilder<NEnum>& b) {
    // The built value is left out of serialization; after loading it is made again from enumValue
    // and typeName.
    b.Field("enumValue", &NEnum::enumValue)
        .Field("typeName", &NEnum::typeName)
        .Field("value", &NEnum::value, engine::PropNonSerialized)
        .Property(
            "Value", [](NEnum& v) { return v.Value(); }, [](NEnum& v, Variant x) { v.set_Value(x); });
}
VANTOR_DEFINE_SYSTEM_TYPE(NEnum, "CoreFoundation::NEnum", NamedVariable)

}  // namespace vantor::CoreFoundation
