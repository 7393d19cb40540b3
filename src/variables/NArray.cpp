/*
 * Keeps an array of one element kind in two forms: typed stores, which are registered as fields,
 * and a run-time list of Variant values. BuildLocal loads the stores into the list; SaveChanges
 * writes the list back and rereads it. Reads go through Value, which follows the id: negative
 * means the array's own list, zero none, positive the linked array's list. An edit made straight
 * in the list needs SaveChanges before Resize or Copy, which work from the stores.
 */
#include "variables/NArray.h"

#include <algorithm>

#include "framework/log/Log.h"
#include "framework/reflection/ReflectHelper.h"

namespace vantor::CoreFoundation {

using engine::Variant;
using engine::VariantKind;
using engine::VariantList;
using engine::Vector4;
using K = NamedVariableType;

// Indexed by the kind's integer, so the order must match NamedVariableType; Object is 10 and Enum
// 11, the reverse of MutableType.
const char* NamedVariableTypeName(NamedVariableType kind) {
    static const char* names[] = {"Int",        "Float", "Bool",  "String", "Vector2", "Vector3", "Vector4",
                                  "Quaternion", "Rect",  "Color", "Object", "Enum",    "Array"};
    auto i = int32_t(kind);
    return i >= 0 && i <= 12 ? names[i] : "?";
}

namespace {

constexpr const char* kNested = "Nested arrays are not supported yet!";

[[noreturn]] void OutOfRange(const char* what, NamedVariableType kind) {
    throw ArgumentError(std::string(what) + ": element kind " + std::to_string(int32_t(kind)) + " is out of range");
}

bool IsVectorLike(NamedVariableType k) { return k >= K::Vector2 && k <= K::Color; }

[[noreturn]] void CastError(const Variant& v, NamedVariableType k) {
    throw ArgumentError(std::string("cannot cast ") + engine::VariantKindName(v.kind()) + " to an element of kind " +
                        NamedVariableTypeName(k));
}

Vector4 PackVector(const Variant& v, NamedVariableType k) {
    // Nil becomes a neutral element and not an error: no rotation for a quaternion, opaque white
    // for a colour, zeros otherwise.
    if (v.IsNil()) {
        if (k == K::Quaternion) return {0, 0, 0, 1};
        if (k == K::Color) return {1, 1, 1, 1};
        return {};
    }
    VariantKind want = k == K::Vector2      ? VariantKind::Vector2
                       : k == K::Vector3    ? VariantKind::Vector3
                       : k == K::Vector4    ? VariantKind::Vector4
                       : k == K::Quaternion ? VariantKind::Quaternion
                       : k == K::Rect       ? VariantKind::Rect
                                            : VariantKind::Color;
    // A Vector2 given to a Vector3 array raises here instead of being padded.
    if (v.kind() != want) CastError(v, k);
    switch (k) {
        case K::Vector2: {
            auto a = v.AsVector2();
            return {a.x, a.y, 0, 0};
        }
        case K::Vector3: {
            auto a = v.AsVector3();
            return {a.x, a.y, a.z, 0};
        }
        case K::Vector4: return v.AsVector4();
        case K::Quaternion: {
            auto a = v.AsQuaternion();
            return {a.x, a.y, a.z, a.w};
        }
        case K::Rect: {
            auto a = v.AsRect();
            return {a.x, a.y, a.width, a.height};
        }
        default: {
            auto a = v.AsColor();
            return {a.r, a.g, a.b, a.a};
        }
    }
}

// Inverse of PackVector. The default branch stands for Color, so callers must have ruled out the
// kinds that are not vector-like.
Variant UnpackVector(Vector4 a, NamedVariableType k) {
    switch (k) {
        case K::Vector2: return Variant(engine::Vector2(a.x, a.y));
        case K::Vector3: return Variant(engine::Vector3(a.x, a.y, a.z));
        case K::Vector4: return Variant(a);
        case K::Quaternion: return Variant(engine::Quaternion(a.x, a.y, a.z, a.w));
        case K::Rect: return Variant(engine::Rect(a.x, a.y, a.z, a.w));
        default: return Variant(engine::Color(a.x, a.y, a.z, a.w));
    }
}

}  // namespace

NArray::NArray(const ValueTypeInfo& type) : NArray() { SetElementType(type); }

NArray::NArray(const ValueTypeInfo& type, const VariantList& values) : NArray() {
    SetElementType(type);
    // Sizes the stores and builds a list, so value is not null on the next line. SaveChanges then
    // stores the values and reads them back, which turns a nil in an Int array into 0.
    Reset(int32_t(values.size()));
    *value = values;
    SaveChanges();
}

// Null when there is no link or the linked variable is of another kind; the kind test is what
// makes the static_cast valid.
NArray* NArray::LinkedArray() const {
    NamedVariable* l = GetLinkedVariable();
    return l && l->kind() == K::Array ? static_cast<NArray*>(l) : nullptr;
}

const NArray::Array& NArray::Built() const {
    if (!value) BuildLocal();
    return value;
}

// Makes a new list instead of refilling the old one, so a holder of the earlier Array keeps the
// old elements. Kinds outside Int to Enum get an empty list, so value is never null afterwards.
void NArray::BuildLocal() const {
    auto out = std::make_shared<VariantList>();
    if (elementType >= K::Int && elementType < K::Array) {
        size_t n = GetArray();
        out->reserve(n);
        for (size_t i = 0; i < n; ++i) out->push_back(Load(int32_t(i)));
    }
    value = std::move(out);
}

void NArray::InitArray() {
    if (NArray* l = LinkedArray()) {
        // Shares the linked array's list itself, not a copy, so element writes through either side
        // are seen by both.
        value = l->Built();
        return;
    }
    BuildLocal();
}

// An id of 0, or a link that does not lead to an array, gives null; Length then answers 0, Get
// answers nil and Set does nothing.
NArray::Array NArray::Value() const {
    if (id < 0) return Built();
    if (id == 0) return nullptr;
    if (NArray* l = LinkedArray()) return l->Built();
    return nullptr;
}

// Replaces only the run-time list; the stores follow when SaveChanges runs. Setting null makes the
// next Built load the list from the stores again. With an id of 0 or no linked array the value is
// dropped.
void NArray::set_Value(Array v) {
    if (id > 0) {
        if (NArray* l = LinkedArray()) l->value = std::move(v);
    } else if (id < 0) {
        value = std::move(v);
    }
}

Variant NArray::GetValue() const {
    Array a = Value();
    return a ? Variant(a) : Variant();
}

void NArray::SetValue(const Variant& v) {
    if (v.IsNil()) return set_Value(nullptr);
    if (v.kind() != VariantKind::List)
        throw ArgumentError(std::string("cannot cast ") + engine::VariantKindName(v.kind()) + " to an array");
    // Copies the elements, so later changes to the caller's list do not reach this array.
    set_Value(std::make_shared<VariantList>(v.AsList()));
}

void NArray::set_ElementType(NamedVariableType kind) {
    // Setting the same kind again keeps the elements; a different kind discards them all.
    if (kind == elementType) return;
    elementType = kind;
    Reset(0);
    InitArray();
}

int32_t NArray::Length() const {
    Array a = Value();
    return a ? int32_t(a->size()) : 0;
}

Variant NArray::Get(int32_t index) const {
    Array a = Value();
    if (!a) return {};
    if (index < 0 || size_t(index) >= a->size())
        throw ArgumentError("array index " + std::to_string(index) + " is out of range");
    return (*a)[size_t(index)];
}

void NArray::Set(int32_t index, const Variant& v) {
    Array a = Value();
    if (!a) return;
    if (index < 0 || size_t(index) >= a->size())
        throw ArgumentError("array index " + std::to_string(index) + " is out of range");
    (*a)[size_t(index)] = v;
    // Saves the whole list, not just this element, and leaves the stored form of the new value in
    // it.
    SaveChanges();
}

namespace {
// The element type that a fixed kind gives; none for objects, enumerations and arrays.
ValueTypeInfo KindType(NamedVariableType kind) {
    switch (kind) {
        case K::Int: return ValueTypeInfo::Of<int32_t>();
        case K::Float: return ValueTypeInfo::Of<float>();
        case K::Bool: return ValueTypeInfo::Of<bool>();
        case K::String: return ValueTypeInfo::Of<std::string>();
        case K::Vector2: return ValueTypeInfo::Of<engine::Vector2>();
        case K::Vector3: return ValueTypeInfo::Of<engine::Vector3>();
        case K::Vector4: return ValueTypeInfo::Of<engine::Vector4>();
        case K::Quaternion: return ValueTypeInfo::Of<engine::Quaternion>();
        case K::Rect: return ValueTypeInfo::Of<engine::Rect>();
        case K::Color: return ValueTypeInfo::Of<engine::Color>();
        default: return {};
    }
}
}  // namespace

// The name comes first because the Object and Enum kinds give no type by themselves. A type that
// was found is cached in valueType; an empty result is looked up again on the next call.
ValueTypeInfo NArray::ValueType() const {
    if (typeName.empty()) return KindType(elementType);
    if (!valueType) {
        // The fixed kinds name no registered type; theirs follows from the kind.
        const engine::TypeInfo* t = ReflectHelper::GetType(typeName);
        valueType = t ? ValueTypeInfo::FromType(t) : KindType(elementType);
    }
    return valueType;
}

// Returns the length of the store behind the current kind, which can differ from the list's length
// until SaveChanges runs. Enum elements live in intValues, as Int ones do.
size_t NArray::GetArray() const {
    switch (elementType) {
        case K::Int:
        case K::Enum: return intValues.size();
        case K::Float: return floatValues.size();
        case K::Bool: return boolValues.size();
        case K::String: return stringValues.size();
        case K::Object: return objectValues.size();
        default:
            if (IsVectorLike(elementType)) return vector4Values.size();
            Log::ErrorFormat("{0}", NamedVariableTypeName(elementType));
            OutOfRange("GetArray", elementType);
    }
}

// Writes one element to its store and leaves the run-time list alone. Nil is stored as a default
// of the kind, such as 0 or false.
void NArray::Save(int32_t index, const Variant& v) {
    if (elementType == K::Array) {
        Log::Error(kNested);
        return;
    }
    if (elementType < K::Int || elementType > K::Array) OutOfRange("Save", elementType);
    if (index < 0 || size_t(index) >= GetArray())
        throw ArgumentError("array index " + std::to_string(index) + " is out of range");
    size_t i = size_t(index);
    switch (elementType) {
        case K::Int:
            if (!v.IsNil() && v.kind() != VariantKind::Int) CastError(v, elementType);
            intValues[i] = v.IsNil() ? 0 : engine::VariantTraits<int32_t>::From(v);
            break;
        case K::Enum:
            // A plain integer is allowed too, because Load hands one out when no enumeration type
            // is known and SaveChanges must be able to save it again.
            if (!v.IsNil() && v.kind() != VariantKind::Enum && v.kind() != VariantKind::Int) CastError(v, elementType);
            intValues[i] = v.IsNil() ? 0 : int32_t(v.AsInt());
            break;
        case K::Float:
            if (!v.IsNil() && !v.IsNumeric()) CastError(v, elementType);
            floatValues[i] = v.IsNil() ? 0.0f : float(v.AsNumber());
            break;
        case K::Bool:
            if (!v.IsNil() && v.kind() != VariantKind::Bool) CastError(v, elementType);
            boolValues[i] = !v.IsNil() && v.AsBool();
            break;
        // Strings and objects do not raise on a wrong kind; such a value is stored as empty text
        // or an empty reference.
        case K::String: stringValues[i] = v.kind() == VariantKind::String ? v.AsString() : std::string(); break;
        case K::Object:
            objectValues[i] = v.kind() == VariantKind::Object ? v.AsObjectRef() : engine::ObjectRef();
            break;
        default: vector4Values[i] = PackVector(v, elementType); break;
    }
}

// Counterpart of Save with the same checks on kind and index. What it returns must be accepted by
// Save, since SaveChanges passes elements through both.
Variant NArray::Load(int32_t index) const {
    if (elementType == K::Array) {
        Log::Error(kNested);
        return {};
    }
    if (elementType < K::Int || elementType > K::Array) OutOfRange("Load", elementType);
    if (index < 0 || size_t(index) >= GetArray())
        throw ArgumentError("array index " + std::to_string(index) + " is out of range");
    size_t i = size_t(index);
    switch (elementType) {
        case K::Int: return Variant(intValues[i]);
        case K::Enum: {
            // Without an enumeration type there is nothing to build but the integer.
            ValueTypeInfo t = ValueType();
            return t.IsEnum() ? Variant(engine::EnumValue{t.type, intValues[i]}) : Variant(intValues[i]);
        }
        case K::Float: return Variant(floatValues[i]);
        case K::Bool: return Variant(bool(boolValues[i]));
        case K::String: return Variant(stringValues[i]);
        case K::Object: return objectValues[i].get() ? Variant(objectValues[i]) : Variant();
        default: return UnpackVector(vector4Values[i], elementType);
    }
}

void NArray::SaveChanges() {
    // Through a link the linked array's list and stores are used, and this object's own stores
    // stay as they are.
    NArray* target = LinkedArray();
    if (!target) target = this;
    const Array& a = target->Built();
    // The store takes the array's length first, so that a longer array is kept whole.
    if (target->elementType >= K::Int && target->elementType < K::Array && target->GetArray() != a->size())
        target->ResizeStore(a->size(), true);
    for (size_t i = 0; i < a->size(); ++i) {
        // Reading each element back makes the list show what was stored: in a Float array nil
        // turns into 0.0 and an integer 2 into 2.0. A shorter list has already cut the store, so 2
        // elements over a store of 5 leave 2.
        target->Save(int32_t(i), (*a)[i]);
        (*a)[i] = target->Load(int32_t(i));
    }
}

// Gives all six stores the same length, not just the one in use, and counts a negative length as
// 0. Reset(3) on a Float array leaves three 0.0 elements.
void NArray::ResetLocal(int32_t length) {
    size_t n = size_t(std::max(length, 0));
    floatValues.assign(n, 0.0f);
    intValues.assign(n, 0);
    boolValues.assign(n, false);
    stringValues.assign(n, std::string());
    vector4Values.assign(n, Vector4());
    objectValues.assign(n, engine::ObjectRef());
    value.reset();
    BuildLocal();
}

void NArray::Reset(int32_t length) {
    if (NArray* l = LinkedArray()) {
        l->ResetLocal(length);
        // The reset made a new list, so the shared pointer has to be fetched again.
        value = l->value;
        return;
    }
    ResetLocal(length);
}

// Resizes only the current kind's store and does not touch the list, which the caller has to bring
// into line. The default branch is the vector store, so callers must have excluded Array and
// unknown kinds.
void NArray::ResizeStore(size_t n, bool keep) {
    // Added colours start as opaque white; the other vector kinds, quaternions included, start as
    // zeros.
    Vector4 fill = elementType == K::Color ? Vector4(1, 1, 1, 1) : Vector4();
    auto resize = [&](auto& store, auto v) {
        if (!keep) store.clear();
        store.resize(n, v);
    };
    switch (elementType) {
        case K::Int:
        case K::Enum: resize(intValues, 0); break;
        case K::Float: resize(floatValues, 0.0f); break;
        case K::Bool: resize(boolValues, false); break;
        case K::String: resize(stringValues, std::string()); break;
        case K::Object: resize(objectValues, engine::ObjectRef()); break;
        default: resize(vector4Values, fill); break;
    }
}

// Compares with the run-time list, but resizes the store and builds the list anew from it: in an
// Int array [7, 8] resized to 4 becomes [7, 8, 0, 0], and resized to 1 becomes [7].
void NArray::ResizeLocal(int32_t newLength) {
    size_t n = size_t(std::max(newLength, 0));
    if (int32_t(n) == (Built() ? int32_t(Built()->size()) : 0)) return;
    if (elementType < K::Int || elementType >= K::Array) {
        Log::ErrorFormat("{0}", NamedVariableTypeName(elementType));
        OutOfRange("Resize", elementType);
    }
    ResizeStore(n, true);
    BuildLocal();
}

void NArray::Resize(int32_t newLength) {
    if (NArray* l = LinkedArray()) {
        l->ResizeLocal(newLength);
        // ResizeLocal may have replaced the linked list, so the pointer held here is renewed.
        value = l->value;
        return;
    }
    ResizeLocal(newLength);
}

void NArray::SetElementType(const ValueTypeInfo& type) {
    if (!type) {
        Log::Exception(ArgumentError("NArray: the element type 'type' is null"));
        return;
    }
    valueType = type;
    typeName = type.FullName();
    using engine::ScalarType;
    NamedVariableType k;
    // Only 32-bit floats and integers have a number store; a double or a 64-bit integer falls to
    // the last branch, which reports it and keeps the current kind.
    if (type.kind == VariantKind::Number && type.scalar == ScalarType::Float) k = K::Float;
    else if (type.kind == VariantKind::Int && type.scalar == ScalarType::Int32) k = K::Int;
    else if (type.kind == VariantKind::Bool) k = K::Bool;
    else if (type.kind == VariantKind::String) k = K::String;
    else if (type.kind == VariantKind::Vector2) k = K::Vector2;
    else if (type.kind == VariantKind::Vector3) k = K::Vector3;
    else if (type.kind == VariantKind::Vector4) k = K::Vector4;
    else if (type.kind == VariantKind::Quaternion) k = K::Quaternion;
    else if (type.kind == VariantKind::Color) k = K::Color;
    else if (type.kind == VariantKind::Rect) k = K::Rect;
    else if (type.IsEnum()) k = K::Enum;
    else if (type.IsObject()) k = K::Object;
    else {
        Log::Exception(ArgumentError("NArray: element type 'type' (" + type.FullName() + ") is not supported"));
        return;
    }
    set_ElementType(k);
}

std::shared_ptr<NamedVariable> NArray::Clone() const {
    auto c = std::make_shared<NArray>();
    c->Copy(this);
    return c;
}

void NArray::Copy(const NamedVariable* source) {
    // Sources of another kind are ignored, which also makes the cast below valid.
    if (!source || source->kind() != K::Array) return;
    NamedVariable::Copy(source);
    auto* s = static_cast<const NArray*>(source);
    floatValues = s->floatValues;
    intValues = s->intValues;
    boolValues = s->boolValues;
    stringValues = s->stringValues;
    vector4Values = s->vector4Values;
    objectValues = s->objectValues;
    elementType = s->elementType;
    valueType = s->valueType;
    typeName = s->typeName;
    // Comes last because BuildLocal reads the stores, the kind and the type copied above. The
    // source's own list is not copied, so edits it has not saved are left behind.
    InitArray();
}

// Orders arrays by length alone: 2 elements against 5 gives -1, 5 against 2 gives 1. Equal lengths
// and targets that are not an NArray give kNotComparable, and a null array counts as length 0.
int32_t NArray::CompareTo(const Variant& target) const {
    if (target.kind() != VariantKind::System) return kNotComparable;
    const engine::SystemObject& s = target.AsSystem();
    if (!s.ptr || !s.type || !s.type->IsSubclassOf(StaticType())) return kNotComparable;
    int32_t a = Length(), b = static_cast<const NArray*>(s.ptr.get())->Length();
    return a == b ? kNotComparable : (a < b ? -1 : 1);
}

// Falls back to the kind's name when no element type is known, as in "Object[3]".
std::string NArray::ToString() const {
    Array a = Value();
    if (!a) return "Null";
    ValueTypeInfo t = ValueType();
    return (t ? t.Name() : std::string(NamedVariableTypeName(elementType))) + "[" + std::to_string(a->size()) + "]";
}

// The run-time list and valueType are not bound, since Built and ValueType derive them from the
// fields. A new store needs a field here as well as lines in Copy, ResetLocal and ResizeStore.
void NArray::Bind(engine::ClassBuilder<NArray>& b) {
    b.Field("typeName", &NArray::typeName)
        .Field("elementType", &NArray::elementType)
        .Field("floatValues", &NArray::floatValues)
        .Field("intValues", &NArray::intValues)
        .Field("boolValues", &NArray::boolValues)
        .Field("stringValues", &NArray::stringValues)
        .Field("vector4Values", &NArray::vector4Values)
        .Field("objectValues", &NArray::objectValues)
        .Property(
            "Value", [](NArray& v) { return v.GetValue(); }, [](NArray& v, Variant x) { v.SetValue(x); })
        .Property("ElementType", &NArray::ElementType, &NArray::set_ElementType)
        .Property("Length", &NArray::Length)
        .Method("Get", &NArray::Get)
        .Method("Set", &NArray::Set)
        .Method("Reset", [](NArray& v, int32_t n) { v.Reset(n); })
        .Method("Resize", &NArray::Resize)
        .Method("SaveChanges", &NArray::SaveChanges)
        .Method("InitArray", &NArray::InitArray);
}
VANTOR_DEFINE_SYSTEM_TYPE(NArray, "CoreFoundation::NArray", NamedVariable)

}  // namespace vantor::CoreFoundation
