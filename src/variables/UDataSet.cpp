/*
 * Keeps values of mixed types under string keys, with one list per type. A key entry holds no
 * value, only a packed type code and a position in the list of that code. Writes end in the
 * SetValue template, which appends for a new key and overwrites in place for a known one. Engine
 * objects, enumeration values and everything without a list of its own are stored in holder
 * objects, which GetData unwraps again through ConvertObject. TypeToValue and GetValueArrayByType
 * together tie a type to its list and have to agree.
 */
#include "variables/UDataSet.h"

#include "framework/log/Log.h"
#include "framework/reflection/ReflectHelper.h"

namespace vantor::variables {

using CoreFoundation::Log;
using CoreFoundation::ReflectHelper;
using CoreFoundation::USerializer;
using engine::Variant;
using engine::VariantKind;

// ---- KeyValue ----

VANTOR_DEFINE_SYSTEM_TYPE(UDataSetKeyValue, "UDataSet.KeyValue", void)
void UDataSetKeyValue::Bind(engine::ClassBuilder<UDataSetKeyValue>& b) {
    b.Field("key", &UDataSetKeyValue::key)
        .Field("data", &UDataSetKeyValue::data)
        .Property("Key", &UDataSetKeyValue::Key, &UDataSetKeyValue::set_Key)
        .Property("Type", &UDataSetKeyValue::Type, &UDataSetKeyValue::set_Type)
        .Property("Index", &UDataSetKeyValue::Index, &UDataSetKeyValue::set_Index)
        .StaticMethod("GetType", [](int32_t d) { return GetType(d); })
        .StaticMethod("GetIndex", [](int32_t d) { return GetIndex(d); })
        .StaticMethod("SetType", [](int32_t d, int type) { return SetType(d, type); })
        .StaticMethod("SetIndex", [](int32_t d, int index) { return SetIndex(d, index); })
        .StaticMethod("GetData", [](int type, int index) { return GetData(type, index); });
}

// ---- ObjectValue ----

VANTOR_DEFINE_SYSTEM_TYPE(UDataSet::ObjectValue, "UDataSet.ObjectValue", void)
void UDataSet::ObjectValue::Bind(engine::ClassBuilder<ObjectValue>& b) {
    b.Field("typeString", &ObjectValue::typeString).Field("value", &ObjectValue::value);
}

// The type is looked up by its stored name on each call, and callers have to expect null for a
// name that resolves to nothing.
const engine::TypeInfo* UDataSet::ObjectValue::Type() const { return ReflectHelper::GetType(typeString); }

// Null resets the holder to the base object type and drops the reference. Setting the type it
// already has keeps the reference, any other type clears it.
void UDataSet::ObjectValue::SetType(const engine::TypeInfo* type) {
    if (!type) {
        typeString = engine::Object::StaticType().name;
        value = nullptr;
        return;
    }
    // The comparison has to run before the name is overwritten, or a change of type would go
    // unnoticed and the old object would stay.
    if (type->name != typeString) value = nullptr;
    typeString = type->name;
}

// Gives null when the type name does not resolve, when the object is gone, or when it is not
// assignable to the type. The stored reference is left as it is in all three cases.
engine::Object* UDataSet::ObjectValue::Value() const {
    const engine::TypeInfo* t = Type();
    engine::Object* o = value.get();
    if (!t || !o || !ReflectHelper::IsAssignableTo(&o->GetType(), t)) return nullptr;
    return o;
}

// ---- EnumValue ----

VANTOR_DEFINE_SYSTEM_TYPE(UDataSet::EnumValue, "UDataSet.EnumValue", void)
void UDataSet::EnumValue::Bind(engine::ClassBuilder<EnumValue>& b) {
    b.Field("typeString", &EnumValue::typeString).Field("value", &EnumValue::value);
}

// Nil when the stored name does not resolve or resolves to something other than an enumeration.
// The number itself is not compared with the members of the enumeration.
Variant UDataSet::EnumValue::Value() const {
    const engine::TypeInfo* t = ReflectHelper::GetType(typeString);
    if (!t || t->kind != engine::TypeKind::Enum) return {};
    return engine::EnumValue{t, value};
}

// Anything but an enumeration value with a type is stored as None with number 0, without an error.
// SetEnum rejects values of other kinds before they get here.
void UDataSet::EnumValue::SetValue(const Variant& v) {
    if (v.IsNil() || v.kind() != VariantKind::Enum || !v.AsEnum().type) {
        typeString = engine::EnumTraits<None>::Type()->name;
        value = 0;
        return;
    }
    typeString = v.AsEnum().type->name;
    value = static_cast<int32_t>(v.AsEnum().value);
}

// ---- UDataSet ----

VANTOR_DEFINE_SYSTEM_TYPE(UDataSet, "UDataSet", void)
void UDataSet::Bind(engine::ClassBuilder<UDataSet>& b) {
    // All lists are serialized along with keysList: the entries address elements by position, so a
    // list that was lost or reordered would leave its keys pointing at the wrong elements.
    constexpr uint32_t stored = engine::PropSerialized | engine::PropNonPublic;
    b.Field("keysList", &UDataSet::keysList, stored)
        .Field("intVals", &UDataSet::intVals, stored)
        .Field("floatVals", &UDataSet::floatVals, stored)
        .Field("boolVals", &UDataSet::boolVals, stored)
        .Field("stringVals", &UDataSet::stringVals, stored)
        .Field("vector2Vals", &UDataSet::vector2Vals, stored)
        .Field("vector3Vals", &UDataSet::vector3Vals, stored)
        .Field("vector4Vals", &UDataSet::vector4Vals, stored)
        .Field("quaternionVals", &UDataSet::quaternionVals, stored)
        .Field("rectVals", &UDataSet::rectVals, stored)
        .Field("colorVals", &UDataSet::colorVals, stored)
        .Field("curveVals", &UDataSet::curveVals, stored)
        .Field("gradientVals", &UDataSet::gradientVals, stored)
        .Field("layerMaskVals", &UDataSet::layerMaskVals, stored)
        .Field("objectVals", &UDataSet::objectVals, stored)
        .Field("genericVals", &UDataSet::genericVals, stored)
        .Field("enumVals", &UDataSet::enumVals, stored)
        .Constant("ErrorFlag", ErrorFlag)
        .Constant("IntValFlag", IntValFlag)
        .Constant("FloatValFlag", FloatValFlag)
        .Constant("BoolValFlag", BoolValFlag)
        .Constant("StringValFlag", StringValFlag)
        .Constant("Vector2ValFlag", Vector2ValFlag)
        .Constant("Vector3ValFlag", Vector3ValFlag)
        .Constant("Vector4ValFlag", Vector4ValFlag)
        .Constant("QuaternionValFlag", QuaternionValFlag)
        .Constant("RectValFlag", RectValFlag)
        .Constant("ColorValFlag", ColorValFlag)
        .Constant("CurveValFlag", CurveValFlag)
        .Constant("GradientValFlag", GradientValFlag)
        .Constant("LayerMaskValFlag", LayerMaskValFlag)
        .Constant("UObjectValFlag", UObjectValFlag)
        .Constant("EnumValFlag", EnumValFlag)
        .Constant("ObjectValFlag", ObjectValFlag);
}

// The count is the list size before the append, which is also the index the new element would get.
// A count of 0x7FFFFF therefore still passes and takes the last index, and one more is refused.
bool UDataSet::CanAppend(std::string_view key, size_t count) {
    if (count <= size_t(KeyValue::kMaxIndex)) return true;
    // The index field ends at 0x7FFFFF: another element would share an index with the last one.
    Log::ErrorFormat("key:{0} can not be added: its value list is full", key);
    return false;
}

// The index comes from stored data and may not fit the list, so it is tested against the current
// size on each access. For a list of 3 elements 0 to 2 pass, while 3 and -1 throw.
size_t UDataSet::CheckedIndex(const KeyValue& kv, size_t size) {
    int index = kv.Index();
    if (index < 0 || size_t(index) >= size)
        throw IndexOutOfRangeError("key:" + kv.key + " addresses element " + std::to_string(index) + " of a list of " +
                                   std::to_string(size));
    return size_t(index);
}

// Every shown holder setter ends here. A key keeps the type it was created with: a later write of
// another type is logged and dropped, and the old value stays. The valueType argument overrides
// the type derived from T, which the object and enumeration setters need because their elements
// are holders.
template <class T>
void UDataSet::SetValue(std::string_view key, std::vector<T>& vals, T val, const DataType* valueType) {
    if (key.empty()) return;
    const KeyValue* kv = Find(key);
    int code = TypeToValue(valueType ? *valueType : DataType::Of<T>());
    // Has to precede the list lookup, which answers with genericVals for any code it has no case
    // for.
    if (code < 0) return;
    // Compares the addresses of the lists, not their contents: floatVals passed with an int type
    // fails because the code leads to intVals.
    if (GetValueArrayByType(code).list != &vals) {
        // Only the list of the code may take the element, or the key would address another list.
        Log::ErrorFormat("key:{0} corresponding to the type mismatch", key);
        return;
    }
    if (!kv) {
        // Checked before either list changes, so a refused key leaves no orphaned element behind.
        if (!CanAppend(key, vals.size())) return;
        // The value goes in first because the entry takes its index from the grown list: with 3
        // elements before, the size becomes 4 and the entry stores 3.
        vals.push_back(std::move(val));
        keysList.emplace_back(std::string(key), KeyValue::GetData(code, int(vals.size() - 1)));
    } else if (kv->Type() == code) {
        // The element is replaced at its position, so the key entry needs no update.
        vals[CheckedIndex(*kv, vals.size())] = std::move(val);
    } else {
        Log::ErrorFormat("key:{0} corresponding to the type mismatch", key);
    }
}

// The template body is in this source file, so other sources can link only against the
// instantiations listed here. The holder lists need no line, since SetObject, SetEnum and
// SetGeneric below instantiate them by use.
template void UDataSet::SetValue(std::string_view, std::vector<int32_t>&, int32_t, const DataType*);
template void UDataSet::SetValue(std::string_view, std::vector<float>&, float, const DataType*);
// Indexing a vector of bool yields a proxy object, so the template body must not bind an element
// to a T reference.
template void UDataSet::SetValue(std::string_view, std::vector<bool>&, bool, const DataType*);
template void UDataSet::SetValue(std::string_view, std::vector<std::string>&, std::string, const DataType*);
template void UDataSet::SetValue(std::string_view, std::vector<engine::Vector2>&, engine::Vector2, const DataType*);
template void UDataSet::SetValue(std::string_view, std::vector<engine::Vector3>&, engine::Vector3, const DataType*);
template void UDataSet::SetValue(std::string_view, std::vector<engine::Vector4>&, engine::Vector4, const DataType*);
template void UDataSet::SetValue(std::string_view, std::vector<engine::Quaternion>&, engine::Quaternion,
                                 const DataType*);
template void UDataSet::SetValue(std::string_view, std::vector<engine::Rect>&, engine::Rect, const DataType*);
template void UDataSet::SetValue(std::string_view, std::vector<engine::Color>&, engine::Color, const DataType*);
template void UDataSet::SetValue(std::string_view, std::vector<CurvePtr>&, CurvePtr, const DataType*);
template void UDataSet::SetValue(std::string_view, std::vector<GradientPtr>&, GradientPtr, const DataType*);
template void UDataSet::SetValue(std::string_view, std::vector<engine::LayerMask>&, engine::LayerMask, const DataType*);

// Failed means the key gave no holder. Success with a null object means the key exists but its
// object is unset, gone or of the wrong type.
TResult<engine::Object*> UDataSet::GetObject(std::string_view key) const {
    std::shared_ptr<ObjectValue> ov;
    if (!TryGetValue(key, ov)) return TResult<engine::Object*>::Failed;
    return TResult<engine::Object*>::Succeed(ov ? ov->Value() : nullptr);
}

void UDataSet::SetObject(std::string_view key, engine::Object* value) {
    // The object's own type, or the base object type for none.
    SetObject(key, value ? &value->GetType() : &engine::Object::StaticType(), value);
}

// A null type leaves the set unchanged. Whether the object fits the type is not tested in this
// method: ObjectValue::Value returns null on reading if it does not.
void UDataSet::SetObject(std::string_view key, const engine::TypeInfo* type, engine::Object* value) {
    if (!type) return;
    auto ov = std::make_shared<ObjectValue>();
    // The type is set before the object because SetType clears the reference when the type name
    // changes.
    ov->SetType(type);
    ov->SetValue(value);
    // The code is derived from the type of the object, not from the holder class, so that it leads
    // to objectVals.
    DataType vt = DataType::Of(ov->Type());
    SetValue(key, objectVals, std::move(ov), &vt);
}

// A key whose holder can't resolve its enumeration still succeeds, with nil as the value.
TResult<Variant> UDataSet::GetEnumValue(std::string_view key) const {
    std::shared_ptr<EnumValue> ev;
    if (!TryGetValue(key, ev)) return TResult<Variant>::Failed;
    return TResult<Variant>::Succeed(ev ? ev->Value() : Variant());
}

// Nil and an empty key are ignored silently, while a value of another kind throws.
void UDataSet::SetEnum(std::string_view key, const Variant& value) {
    if (value.IsNil() || key.empty()) return;
    if (value.kind() != VariantKind::Enum)
        throw InvalidCastError("key:" + std::string(key) + ": " + value.ToString() + " is not an enumeration value");
    auto ev = std::make_shared<EnumValue>();
    ev->SetValue(value);
    // An enumeration value without a type is held as None, and its code then comes from the
    // general EnumValue type.
    DataType type = value.AsEnum().type ? DataType::Of(value.AsEnum().type) : DataType::Of<engine::EnumValue>();
    SetValue(key, enumVals, std::move(ev), &type);
}

TResult<Variant> UDataSet::GetGeneric(std::string_view key) const {
    std::shared_ptr<USerializer> s;
    if (!TryGetValue(key, s)) return TResult<Variant>::Failed;
    return TResult<Variant>::Succeed(s ? s->Instance() : Variant());
}

void UDataSet::SetGeneric(std::string_view key, const Variant& value) {
    if (key.empty()) return;
    // Serialized before anything is stored: a value the serializer refuses leaves the set as it was.
    auto s = std::make_shared<USerializer>(value);
    // No type is passed, so the code follows from the element type of the serializer list.
    SetValue(key, genericVals, std::move(s));
}

// The type is taken from the value itself, so a null-like value has none to offer and is ignored.
// Storing a default takes the overload with an explicit type.
void UDataSet::SetData(std::string_view key, const Variant& value) {
    if (value.IsNullLike()) return;
    SetData(DataType::OfValue(value), key, value);
}

namespace {
// A null-like value yields the fallback, and a value that can't be cast throws with the key and
// both type names. The caller's setter runs only after this returns, so a failed cast stores
// nothing.
template <class T>
T CastOr(const Variant& value, const DataType& type, std::string_view key, T fallback) {
    if (value.IsNullLike()) return fallback;
    T out{};
    if (!TryCastValue(value, out))
        throw InvalidCastError("key:" + std::string(key) + ": a " + DataType::OfValue(value).Name() +
                               " value can not be stored as " + type.Name());
    return out;
}

// The default for a curve key set from nil. Each call builds a new curve, so no two keys share
// one.
engine::AnimationCurve RisingCurve() { return engine::AnimationCurve({{0, 0, 1, 1}, {1, 1, 1, 1}}); }
}  // namespace

// The declared type picks the setter and the value has to fit it. Types without a branch of their
// own are serialized by the last one.
void UDataSet::SetData(const DataType& type, std::string_view key, const Variant& value) {
    if (!CheckTypeAndKey(type, key)) return;
    // Null-like input stores a default: 0 for numbers, identity for a quaternion, white for a
    // colour. Gradients and curves get a new object only for nil; another null-like value passes
    // on a null pointer.
    if (type.IsInt32()) SetInt(key, CastOr<int32_t>(value, type, key, 0));
    else if (type.IsFloat()) SetFloat(key, CastOr<float>(value, type, key, 0));
    else if (type.kind() == VariantKind::Bool) SetBool(key, CastOr<bool>(value, type, key, false));
    else if (type.kind() == VariantKind::String) SetString(key, CastOr<std::string>(value, type, key, ""));
    else if (type.kind() == VariantKind::Vector2) SetVector2(key, CastOr<engine::Vector2>(value, type, key, {}));
    else if (type.kind() == VariantKind::Vector3) SetVector3(key, CastOr<engine::Vector3>(value, type, key, {}));
    else if (type.kind() == VariantKind::Vector4) SetVector4(key, CastOr<engine::Vector4>(value, type, key, {}));
    else if (type.kind() == VariantKind::Quaternion)
        SetQuaternion(key, CastOr<engine::Quaternion>(value, type, key, engine::Quaternion::identity()));
    else if (type.kind() == VariantKind::Rect) SetRect(key, CastOr<engine::Rect>(value, type, key, {}));
    else if (type.kind() == VariantKind::Color)
        SetColor(key, CastOr<engine::Color>(value, type, key, engine::Color::white()));
    else if (type.IsGradient())
        SetGradient(
            key, value.IsNil() ? std::make_shared<engine::Gradient>() : CastOr<GradientPtr>(value, type, key, nullptr));
    else if (type.IsLayerMask()) SetLayerMask(key, CastOr<engine::LayerMask>(value, type, key, {}));
    else if (type.IsCurve())
        SetCurve(key, value.IsNil() ? std::make_shared<engine::AnimationCurve>(RisingCurve())
                                    : CastOr<CurvePtr>(value, type, key, nullptr));
    else if (type.IsObject()) {
        // Only the kind is tested here, so an object of an unrelated class gets through and reads
        // back as null.
        if (!value.IsNil() && value.kind() != VariantKind::Object)
            throw InvalidCastError("key:" + std::string(key) + ": a " + DataType::OfValue(value).Name() +
                                   " value is not an engine object");
        // Nil is stored too, as a null reference that still carries the declared type.
        SetObject(key, type.info() ? type.info() : &engine::Object::StaticType(),
                  value.IsNil() ? nullptr : value.AsObject());
    } else if (type.IsEnum()) {
        // Nil selects the default member of the enumeration. Without one nothing is stored, and an
        // existing value under the key stays.
        if (value.IsNil()) {
            Variant first = ReflectHelper::GetDefaultEnum(type.info());
            if (!first.IsNil()) SetEnum(key, first);
            return;
        }
        // The enumeration has to be exactly the declared one; if the type carries no type info,
        // any enumeration is accepted.
        if (value.kind() != VariantKind::Enum || (type.info() && value.AsEnum().type != type.info()))
            throw InvalidCastError("key:" + std::string(key) + ": " + value.ToString() + " is not a value of " +
                                   type.Name());
        SetEnum(key, value);
    } else {
        SetGeneric(key, value);
    }
}

// Follows the entry to its list and element: an entry with FloatValFlag and index 2 reads
// floatVals[2]. An empty or unknown key gives Failed, but an index outside the list throws from
// CheckedIndex.
TResult<Variant> UDataSet::GetData(std::string_view key) const {
    if (key.empty()) return TResult<Variant>::Failed;
    const KeyValue* kv = Find(key);
    if (!kv) return TResult<Variant>::Failed;
    ValueArray arr = GetValueArrayByType(kv->Type());
    if (!arr) return TResult<Variant>::Failed;
    Variant out;
    if (!ConvertObject(arr.At(CheckedIndex(*kv, arr.size())), out)) return TResult<Variant>::Failed;
    return TResult<Variant>::Succeed(std::move(out));
}

// Stricter than the untyped read: a null value counts as a failure. A key holding an unset object
// succeeds with nil above and fails here.
TResult<Variant> UDataSet::GetData(std::string_view key, const DataType& type) const {
    if (!CheckTypeAndKey(type, key)) return TResult<Variant>::Failed;
    TResult<Variant> r = GetData(key);
    if (!r.Result()) return r;
    if (!r.Value().IsNullLike() && DataType::OfValue(r.Value()).IsAssignableTo(type)) return r;
    return TResult<Variant>::Failed;
}

// The inverse of TypeToValue: a new code needs a case in both. The default serves ObjectValFlag
// and also takes every code without a case.
ValueArray UDataSet::GetValueArrayByType(int code) const {
    switch (code) {
        case IntValFlag: return ValueArray::Of(intVals);
        case FloatValFlag: return ValueArray::Of(floatVals);
        case BoolValFlag: return ValueArray::Of(boolVals);
        case StringValFlag: return ValueArray::Of(stringVals);
        case Vector2ValFlag: return ValueArray::Of(vector2Vals);
        case Vector3ValFlag: return ValueArray::Of(vector3Vals);
        case Vector4ValFlag: return ValueArray::Of(vector4Vals);
        case QuaternionValFlag: return ValueArray::Of(quaternionVals);
        case RectValFlag: return ValueArray::Of(rectVals);
        case ColorValFlag: return ValueArray::Of(colorVals);
        case CurveValFlag: return ValueArray::Of(curveVals);
        case GradientValFlag: return ValueArray::Of(gradientVals);
        case LayerMaskValFlag: return ValueArray::Of(layerMaskVals);
        case UObjectValFlag: return ValueArray::Of(objectVals);
        case EnumValFlag: return ValueArray::Of(enumVals);
        default: return ValueArray::Of(genericVals);
    }
}

// The number types are tested first because the switch has no case for them; one that neither test
// accepts falls through towards ObjectValFlag.
int UDataSet::TypeToValue(const DataType& type) const {
    if (type.IsInt32()) return IntValFlag;
    if (type.IsFloat()) return FloatValFlag;
    switch (type.kind()) {
        case VariantKind::Bool: return BoolValFlag;
        case VariantKind::String: return StringValFlag;
        case VariantKind::Vector2: return Vector2ValFlag;
        case VariantKind::Vector3: return Vector3ValFlag;
        case VariantKind::Vector4: return Vector4ValFlag;
        case VariantKind::Quaternion: return QuaternionValFlag;
        case VariantKind::Rect: return RectValFlag;
        case VariantKind::Color: return ColorValFlag;
        default: break;
    }
    if (type.IsCurve()) return CurveValFlag;
    if (type.IsGradient()) return GradientValFlag;
    if (type.IsLayerMask()) return LayerMaskValFlag;
    if (type.IsObject()) return UObjectValFlag;
    if (type.IsEnum()) return EnumValFlag;
    // The fallback accepts whatever matched nothing above, so this method does not return
    // ErrorFlag.
    return ObjectValFlag;
}

// The output starts as a copy, so plain values pass through untouched and only the three holder
// types are replaced by their content. All paths return true.
bool UDataSet::ConvertObject(const Variant& obj, Variant& out) const {
    out = obj;
    // Stops before the pointer is used: a system value with a null pointer is handed back as it
    // is.
    if (obj.kind() != VariantKind::System || !obj.AsSystem().ptr) return true;
    const engine::SystemObject& so = obj.AsSystem();
    // Types are compared by address, so an object of a class derived from a holder would not be
    // unwrapped.
    if (so.type == &ObjectValue::StaticType()) {
        engine::Object* o = static_cast<ObjectValue*>(so.ptr.get())->Value();
        // A missing object becomes nil instead of a Variant around a null pointer, which lets
        // callers test the result with IsNil.
        out = o ? Variant(o) : Variant();
    } else if (so.type == &EnumValue::StaticType()) {
        out = static_cast<EnumValue*>(so.ptr.get())->Value();
    } else if (so.type == &USerializer::StaticType()) {
        out = static_cast<USerializer*>(so.ptr.get())->Deserialize();
    }
    return true;
}

// The type is tested first, so with both arguments invalid only the type is logged.
bool UDataSet::CheckTypeAndKey(const DataType& type, std::string_view key) const {
    if (type.IsNull()) {
        Log::Error("Invalid parameter: type can not be null.");
        return false;
    }
    if (key.empty()) {
        Log::Error("Invalid parameter: key can not be empty.");
        return false;
    }
    return true;
}

}  // namespace vantor::variables
