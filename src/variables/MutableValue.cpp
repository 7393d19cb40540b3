/*
 * Holds one literal of a chosen kind and converts it to and from the untyped Variant. The type tag
 * selects the field: the six vector-like kinds share vector4Value, and an enumeration is spread
 * over stringValue (its type name), intValue and the cached enumValue. Value and set_Value follow
 * the tag, and set_Value raises on a mismatch, whereas the typed accessors use their own field
 * whatever the tag says. Changing the tag converts nothing, so the type has to be set before the
 * value.
 */
#include "variables/MutableValue.h"

#include "engine/core/Object.h"
#include "framework/log/Log.h"
#include "framework/reflection/ReflectHelper.h"

namespace vantor::CoreFoundation {

using engine::Variant;
using engine::VariantKind;
using engine::Vector4;
using M = MutableType;

// Indexed by the enum's integer, so the order must follow MutableType: 5 gives "vector3", 10 gives
// "enum". The range test keeps a bad tag from reading past the table.
const char* MutableValue::KindName(MutableType k) {
    static const char* names[] = {"int",     "float",      "bool", "string", "vector2", "vector3",
                                  "vector4", "quaternion", "rect", "color",  "enum",    "object"};
    auto i = int32_t(k);
    return i >= 0 && i <= 11 ? names[i] : "?";
}

namespace {
const char* LowerName(MutableType k) { return MutableValue::KindName(k); }
// set_Value calls this before it writes a field, so the old value survives a mismatch.
[[noreturn]] void Cast(const Variant& v, MutableType k) {
    throw ArgumentError(std::string("cannot cast ") + engine::VariantKindName(v.kind()) + " to a " + LowerName(k) +
                        " value");
}
}  // namespace

bool MutableValue::Check(MutableType kind) const {
    if (kind == type) return true;
    Log::ErrorFormat("The generic value object is not a {0} value", LowerName(kind));
    return false;
}

// An enumeration loaded from authored data has only its type name and integer: built on demand
// through the registry.
const Variant& MutableValue::BuiltEnum() const {
    // If the name does not resolve to an enumeration the cache stays nil and the next read looks
    // it up again. Once built, the cached value is returned even if intValue is then written
    // directly; set_EnumValue, Copy and Reset replace it.
    if (enumValue.IsNil() && !stringValue.empty())
        if (const engine::TypeInfo* t = ReflectHelper::GetType(stringValue); t && t->kind == engine::TypeKind::Enum)
            enumValue = engine::EnumValue{t, intValue};
    return enumValue;
}

Variant MutableValue::Value() const {
    // The vector-like kinds read the shared field by position: for a rect z is the width and w the
    // height, for a colour x to w are r, g, b and a.
    const Vector4& q = vector4Value;
    switch (type) {
        case M::Int: return Variant(intValue);
        case M::Float: return Variant(floatValue);
        case M::Bool: return Variant(boolValue);
        case M::String: return Variant(stringValue);
        case M::Vector2: return Variant(engine::Vector2(q.x, q.y));
        case M::Vector3: return Variant(engine::Vector3(q.x, q.y, q.z));
        case M::Vector4: return Variant(q);
        case M::Quaternion: return Variant(engine::Quaternion(q.x, q.y, q.z, q.w));
        case M::Rect: return Variant(engine::Rect(q.x, q.y, q.z, q.w));
        case M::Color: return Variant(engine::Color(q.x, q.y, q.z, q.w));
        case M::Enum: return BuiltEnum();
        // An empty reference reads as nil instead of as an Object value that holds nothing.
        case M::Object: return objectValue.get() ? Variant(objectValue) : Variant();
    }
    return {};
}

void MutableValue::set_Value(Variant v) {
    auto want = [&](VariantKind k) {
        if (v.kind() != k) Cast(v, type);
    };
    switch (type) {
        case M::Int:
            // Strict on the kind: a Number such as 2.0 is refused here, while Float below takes
            // integers too and stores 3 as 3.0f.
            if (v.kind() != VariantKind::Int) Cast(v, type);
            intValue = engine::VariantTraits<int32_t>::From(v);
            break;
        case M::Float:
            if (!v.IsNumeric()) Cast(v, type);
            floatValue = float(v.AsNumber());
            break;
        case M::Bool:
            want(VariantKind::Bool);
            boolValue = v.AsBool();
            break;
        case M::String:
            // Nil is accepted as empty text, so it reads back as an empty string and not as nil.
            if (!v.IsNil()) want(VariantKind::String);
            stringValue = v.IsNil() ? std::string() : v.AsString();
            break;
        case M::Vector2: {
            want(VariantKind::Vector2);
            auto a = v.AsVector2();
            // Unused components are zeroed so that nothing of a former value stays behind: (1, 2)
            // over (5, 6, 7, 8) leaves (1, 2, 0, 0).
            vector4Value = {a.x, a.y, 0, 0};
            break;
        }
        case M::Vector3: {
            want(VariantKind::Vector3);
            auto a = v.AsVector3();
            vector4Value = {a.x, a.y, a.z, 0};
            break;
        }
        case M::Vector4:
            want(VariantKind::Vector4);
            vector4Value = v.AsVector4();
            break;
        case M::Quaternion: {
            want(VariantKind::Quaternion);
            auto a = v.AsQuaternion();
            vector4Value = {a.x, a.y, a.z, a.w};
            break;
        }
        case M::Rect: {
            want(VariantKind::Rect);
            auto a = v.AsRect();
            vector4Value = {a.x, a.y, a.width, a.height};
            break;
        }
        case M::Color: {
            want(VariantKind::Color);
            auto a = v.AsColor();
            vector4Value = {a.r, a.g, a.b, a.a};
            break;
        }
        case M::Enum:
            if (!v.IsNil()) want(VariantKind::Enum);
            // Goes through the setter because the type name, the integer and the cache have to
            // change together.
            set_EnumValue(v);
            break;
        case M::Object:
            if (!v.IsNil()) want(VariantKind::Object);
            objectValue = v.IsNil() ? engine::ObjectRef() : v.AsObjectRef();
            break;
    }
}

// This and the following accessors ignore the result of Check. Reading IntValue on a Float literal
// of 2.5 logs and returns intValue, which is 0 unless something wrote it.
int32_t MutableValue::IntValue() const {
    Check(M::Int);
    return intValue;
}
void MutableValue::set_IntValue(int32_t v) {
    Check(M::Int);
    intValue = v;
}
float MutableValue::FloatValue() const {
    Check(M::Float);
    return floatValue;
}
void MutableValue::set_FloatValue(float v) {
    Check(M::Float);
    floatValue = v;
}
bool MutableValue::BoolValue() const {
    Check(M::Bool);
    return boolValue;
}
void MutableValue::set_BoolValue(bool v) {
    Check(M::Bool);
    boolValue = v;
}
std::string MutableValue::StringValue() const {
    Check(M::String);
    return stringValue;
}
void MutableValue::set_StringValue(std::string v) {
    Check(M::String);
    stringValue = std::move(v);
}
engine::Vector2 MutableValue::Vector2Value() const {
    Check(M::Vector2);
    return {vector4Value.x, vector4Value.y};
}
void MutableValue::set_Vector2Value(engine::Vector2 v) {
    Check(M::Vector2);
    // Writes only its own two components; z and w keep what they held, unlike in set_Value.
    vector4Value.x = v.x;
    vector4Value.y = v.y;
}
engine::Vector3 MutableValue::Vector3Value() const {
    Check(M::Vector3);
    return {vector4Value.x, vector4Value.y, vector4Value.z};
}
void MutableValue::set_Vector3Value(engine::Vector3 v) {
    Check(M::Vector3);
    vector4Value.x = v.x, vector4Value.y = v.y, vector4Value.z = v.z;
}
Vector4 MutableValue::Vector4Value() const {
    Check(M::Vector4);
    return vector4Value;
}
void MutableValue::set_Vector4Value(Vector4 v) {
    Check(M::Vector4);
    vector4Value = v;
}
engine::Quaternion MutableValue::QuaternionValue() const {
    Check(M::Quaternion);
    return {vector4Value.x, vector4Value.y, vector4Value.z, vector4Value.w};
}
void MutableValue::set_QuaternionValue(engine::Quaternion v) {
    Check(M::Quaternion);
    vector4Value = {v.x, v.y, v.z, v.w};
}
engine::Rect MutableValue::RectValue() const {
    Check(M::Rect);
    return {vector4Value.x, vector4Value.y, vector4Value.z, vector4Value.w};
}
void MutableValue::set_RectValue(engine::Rect v) {
    Check(M::Rect);
    vector4Value = {v.x, v.y, v.width, v.height};
}
engine::Color MutableValue::ColorValue() const {
    Check(M::Color);
    return {vector4Value.x, vector4Value.y, vector4Value.z, vector4Value.w};
}
void MutableValue::set_ColorValue(engine::Color v) {
    Check(M::Color);
    vector4Value = {v.r, v.g, v.b, v.a};
}
Variant MutableValue::EnumValue() const {
    Check(M::Enum);
    return BuiltEnum();
}
void MutableValue::set_EnumValue(Variant v) {
    Check(M::Enum);
    if (!v.IsNil() && v.kind() != VariantKind::Enum) Cast(v, M::Enum);
    enumValue = v;
    // Cleared first so that a nil value stays nil: with a name left behind, BuiltEnum would
    // rebuild an enumeration from it and intValue.
    stringValue.clear();
    if (!v.IsNil()) {
        engine::EnumValue e = v.AsEnum();
        stringValue = e.type ? e.type->name : std::string();
        // Narrowed to 32 bits and kept beside the type name, because this pair is what gets
        // persisted for an enumeration.
        intValue = int32_t(e.value);
    }
}
engine::ObjectRef MutableValue::ObjectValue() const {
    Check(M::Object);
    return objectValue;
}
void MutableValue::set_ObjectValue(engine::ObjectRef v) {
    Check(M::Object);
    objectValue = v;
}

ValueTypeInfo MutableValue::ValueType() const {
    switch (type) {
        case M::Int: return ValueTypeInfo::Of<int32_t>();
        case M::Float: return ValueTypeInfo::Of<float>();
        case M::Bool: return ValueTypeInfo::Of<bool>();
        case M::String: return ValueTypeInfo::Of<std::string>();
        case M::Vector2: return ValueTypeInfo::Of<engine::Vector2>();
        case M::Vector3: return ValueTypeInfo::Of<engine::Vector3>();
        case M::Vector4: return ValueTypeInfo::Of<engine::Vector4>();
        case M::Quaternion: return ValueTypeInfo::Of<engine::Quaternion>();
        case M::Rect: return ValueTypeInfo::Of<engine::Rect>();
        case M::Color: return ValueTypeInfo::Of<engine::Color>();
        case M::Enum:
        // These two kinds do not fix a type by themselves; the registered name in stringValue
        // does.
        case M::Object: return ValueTypeInfo::FromType(ReflectHelper::GetType(stringValue));
    }
    return {};
}

int32_t MutableValue::GetType(const ValueTypeInfo& t) {
    using engine::ScalarType;
    if (!t) return -1;
    // Number widths must match exactly, so a 64-bit integer or a double finds no kind and ends at
    // -1.
    if (t.kind == VariantKind::Int && t.scalar == ScalarType::Int32) return int32_t(M::Int);
    if (t.kind == VariantKind::Number && t.scalar == ScalarType::Float) return int32_t(M::Float);
    if (t.kind == VariantKind::Bool) return int32_t(M::Bool);
    if (t.kind == VariantKind::String) return int32_t(M::String);
    if (t.kind == VariantKind::Vector2) return int32_t(M::Vector2);
    if (t.kind == VariantKind::Vector3) return int32_t(M::Vector3);
    if (t.kind == VariantKind::Vector4) return int32_t(M::Vector4);
    if (t.kind == VariantKind::Quaternion) return int32_t(M::Quaternion);
    if (t.kind == VariantKind::Rect) return int32_t(M::Rect);
    if (t.kind == VariantKind::Color) return int32_t(M::Color);
    if (t.IsEnum()) return int32_t(M::Enum);
    if (t.IsObject()) return int32_t(M::Object);
    return -1;
}

// Copies the fields of all kinds, not just the current one, along with the enumeration cache. Copy
// construction and assignment both come through here, so a new field must be added here or copies
// lose it.
void MutableValue::Copy(const MutableValue& s) {
    type = s.type;
    intValue = s.intValue;
    floatValue = s.floatValue;
    boolValue = s.boolValue;
    stringValue = s.stringValue;
    vector4Value = s.vector4Value;
    objectValue = s.objectValue;
    enumValue = s.enumValue;
}

// Leaves type as it is, so an Int literal then reads 0 and an Object one nil. Both stringValue and
// enumValue must be cleared, or an enumeration would come back on the next read.
void MutableValue::Reset() {
    intValue = 0;
    floatValue = 0;
    boolValue = false;
    stringValue.clear();
    vector4Value = Vector4();
    objectValue = nullptr;
    enumValue = Variant();
}

std::string MutableValue::ToString() const {
    Variant v = Value();
    return v.IsNil() ? "Null" : v.ToString();
}

// The Value property and the GetValue and SetValue methods go through the checks of set_Value,
// while the fields are bound directly and bypass them. All fields but enumValue are stored,
// whatever the kind is.
void MutableValue::Bind(engine::ClassBuilder<MutableValue>& b) {
    b.Implements<IValue<>>()
        .Field("type", &MutableValue::type)
        .Field("intValue", &MutableValue::intValue)
        .Field("floatValue", &MutableValue::floatValue)
        .Field("boolValue", &MutableValue::boolValue)
        .Field("stringValue", &MutableValue::stringValue)
        .Field("vector4Value", &MutableValue::vector4Value)
        .Field("objectValue", &MutableValue::objectValue)
        .Field("enumValue", &MutableValue::enumValue, engine::PropNonSerialized)
        .Property("Type", &MutableValue::Type, &MutableValue::set_Type)
        .Property(
            "Value", [](MutableValue& m) { return m.Value(); }, [](MutableValue& m, Variant v) { m.set_Value(v); })
        .Method("GetValue", [](MutableValue& m) { return m.Value(); })
        .Method("SetValue", [](MutableValue& m, Variant v) { m.set_Value(v); })
        .Method("Check", &MutableValue::Check)
        .Method("Reset", &MutableValue::Reset)
        .Method("ToString", &MutableValue::ToString);
}
VANTOR_DEFINE_SYSTEM_TYPE(MutableValue, "CoreFoundation::MutableValue", void)

}  // namespace vantor::CoreFoundation
