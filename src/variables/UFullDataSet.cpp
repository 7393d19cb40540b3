/*
 * Adds lists to the keyed value bag. A list type maps to a code, the code selects a vector of
 * shared list wrappers, and the key record holds the code plus the wrapper's index. Writes run
 * from SetData through SetValues, SetObjects or SetEnums to ListFor, which finds or creates the
 * wrapper whose contents are then replaced. Untyped reads get a plain list from the wrapper
 * through ConvertObject, and the typed GetData fits that list to the requested element type. A key
 * keeps the code of its first write, so a later list of another kind is logged and dropped.
 */
#include "variables/UFullDataSet.h"

#include "framework/log/Log.h"
#include "framework/reflection/ReflectHelper.h"

namespace vantor::variables {

using CoreFoundation::Log;
using CoreFoundation::ReflectHelper;
using engine::Variant;
using engine::VariantKind;
using engine::VariantList;

// ---- wrappers ----

VANTOR_DEFINE_SYSTEM_TYPE(UFullDataSet::UDataList, "UFullDataSet.UDataList", void)
void UFullDataSet::UDataList::Bind(engine::ClassBuilder<UDataList>& b) { b.Abstract(); }

// Replaces the contents from a list value. Elements are cast into a temporary first, so if the
// second of three fails to cast, the result is an empty list and not a list of one. A value that
// is no list also leaves it empty.
template <class T>
void UFullDataSet::TypedList<T>::SetValue(const Variant& list) {
    value.clear();
    if (list.kind() != VariantKind::List) return;
    std::vector<T> copy;
    copy.reserve(list.AsList().size());
    for (const Variant& e : list.AsList()) {
        T v{};
        if (!TryCastValue(e, v)) return;  // a list of another kind
        copy.push_back(std::move(v));
    }
    value = std::move(copy);
}

// Registers one wrapper type. The explicit instantiation is needed because the body of SetValue
// lives in this source file. `&Name::value` has the type of the class that declares `value`, so
// the cast turns it into a member pointer of Name, which the builder of Name can bind.
#define VANTOR_DEFINE_DATA_LIST(Name, T)                                                                  \
    template class UFullDataSet::TypedList<T>;                                                            \
    VANTOR_DEFINE_SYSTEM_TYPE(UFullDataSet::Name, "UFullDataSet." #Name, UDataList)                       \
    void UFullDataSet::Name::Bind(engine::ClassBuilder<Name>& b) {                                        \
        b.Field<std::vector<T>>("value", static_cast<std::vector<T> Name::*>(&Name::value))               \
            .Implements<UDataList>()                                                                      \
            .AddAttribute(std::make_shared<ListSupportTypeAttribute>(engine::ShapeOf<std::vector<T>>(),   \
                                                                     engine::ShapeOf<std::vector<T>>())); \
    }
// The element type must match that of the wrapper's `value`; otherwise the member pointer cast
// does not compile.
VANTOR_DEFINE_DATA_LIST(IntList, int32_t)
VANTOR_DEFINE_DATA_LIST(FloatList, float)
VANTOR_DEFINE_DATA_LIST(BoolList, bool)
VANTOR_DEFINE_DATA_LIST(StringList, std::string)
VANTOR_DEFINE_DATA_LIST(Vector2List, engine::Vector2)
VANTOR_DEFINE_DATA_LIST(Vector3List, engine::Vector3)
VANTOR_DEFINE_DATA_LIST(Vector4List, engine::Vector4)
VANTOR_DEFINE_DATA_LIST(QuaternionList, engine::Quaternion)
VANTOR_DEFINE_DATA_LIST(RectList, engine::Rect)
VANTOR_DEFINE_DATA_LIST(ColorList, engine::Color)
VANTOR_DEFINE_DATA_LIST(CurveList, UDataSet::CurvePtr)
VANTOR_DEFINE_DATA_LIST(GradientList, UDataSet::GradientPtr)
VANTOR_DEFINE_DATA_LIST(LayerMaskList, engine::LayerMask)
#undef VANTOR_DEFINE_DATA_LIST

VANTOR_DEFINE_SYSTEM_TYPE(UFullDataSet::EnumList, "UFullDataSet.EnumList", UDataList)
void UFullDataSet::EnumList::Bind(engine::ClassBuilder<EnumList>& b) {
    // Stored as one type name plus bare numbers, so the numbers get their meaning from the name
    // when the list is read.
    b.Field("typeString", &EnumList::typeString).Field("enumVals", &EnumList::enumVals).Implements<UDataList>();
}

// Looks the name up again on each call. Null when the name is unknown or names something other
// than an enumeration.
const engine::TypeInfo* UFullDataSet::EnumList::EnumType() const {
    const engine::TypeInfo* t = ReflectHelper::GetType(typeString);
    return t && t->kind == engine::TypeKind::Enum ? t : nullptr;
}

// Clears the numbers even if the type stays the same, since a number means nothing apart from its
// type. A null or non-enumeration type changes neither name nor numbers.
void UFullDataSet::EnumList::SetEnumType(const engine::TypeInfo* type) {
    if (!type || type->kind != engine::TypeKind::Enum) return;
    typeString = type->name;
    enumVals.clear();
}

// Keeps the length whatever happens to the type: three numbers under an unresolved name come out
// as three nils. GetValue differs, giving a single nil in place of the list.
VariantList UFullDataSet::EnumList::Enums() const {
    const engine::TypeInfo* t = EnumType();
    VariantList out;
    out.reserve(enumVals.size());
    for (int32_t n : enumVals) out.push_back(t ? Variant(engine::EnumValue{t, n}) : Variant());
    return out;
}

// A value that is no enumeration is stored as 0 and not skipped, so later elements keep their
// positions. The value's own type plays no part here.
void UFullDataSet::EnumList::Add(const Variant& value) {
    enumVals.push_back(value.kind() == VariantKind::Enum ? static_cast<int32_t>(value.AsEnum().value) : 0);
}

// Takes the element type from the list itself: {nil, A with number 2} becomes numbers 0, 2 under
// the name of A. SetEnums is the way in when the caller knows the type.
void UFullDataSet::EnumList::SetValue(const Variant& list) {
    enumVals.clear();
    const engine::TypeInfo* first = nullptr;
    if (list.kind() == VariantKind::List)
        for (const Variant& e : list.AsList()) {
            if (e.kind() == VariantKind::Enum) {
                if (!first && e.AsEnum().type) first = e.AsEnum().type;
                Add(e);
            } else {
                Add(Variant());
            }
        }
    // Without a typed enumeration element (an empty list, nils, or no list at all) the name
    // returns to None, so no stale type survives from the previous contents.
    typeString = first ? first->name : engine::EnumTraits<None>::Type()->name;
}

// Nil means that the type is unknown, and ConvertObject turns it into a failed read. An empty list
// of a known type is still a list, not nil.
Variant UFullDataSet::EnumList::GetValue() const {
    const engine::TypeInfo* t = EnumType();
    if (!t) {
        Log::ErrorFormat("enumeration type {0} of a list is not known", typeString);
        return {};
    }
    return Variant(Enums());
}

VANTOR_DEFINE_SYSTEM_TYPE(UFullDataSet::ObjectList, "UFullDataSet.ObjectList", UDataList)
void UFullDataSet::ObjectList::Bind(engine::ClassBuilder<ObjectList>& b) {
    b.Field("typeString", &ObjectList::typeString).Field("objectVals", &ObjectList::objectVals).Implements<UDataList>();
}

// Null when the name is unknown or is not that of an engine object type; Add then stores null
// references.
const engine::TypeInfo* UFullDataSet::ObjectList::ObjectType() const {
    const engine::TypeInfo* t = ReflectHelper::GetType(typeString);
    return t && t->IsSubclassOf(engine::Object::StaticType()) ? t : nullptr;
}

void UFullDataSet::ObjectList::SetObjectType(const engine::TypeInfo* type) {
    if (!type || !type->IsSubclassOf(engine::Object::StaticType())) return;
    // Must compare before the name is overwritten. The old references were accepted for the old
    // type, so a change drops them; the same type keeps them, which is why SetObjects also calls
    // Clear.
    if (type->name != typeString) objectVals.clear();
    typeString = type->name;
}

// An object that does not match the list's type is stored as a null reference, so the list keeps
// the length and order of its source.
void UFullDataSet::ObjectList::Add(engine::Object* obj) {
    const engine::TypeInfo* t = ObjectType();
    objectVals.emplace_back(obj && t && obj->IsA(*t) ? obj : nullptr);
}

void UFullDataSet::ObjectList::SetValue(const Variant& list) {
    objectVals.clear();
    bool typed = false;
    if (list.kind() == VariantKind::List) {
        for (const Variant& e : list.AsList()) {
            engine::Object* o = e.kind() == VariantKind::Object ? e.AsObject() : nullptr;
            // The first object names the type, and that must happen before its Add, which tests
            // against typeString. For {nil, A, B} the list takes A's type, and B is kept if it is
            // an A, else stored as null. Leading nils are null under any type.
            if (o && !typed) {
                typeString = o->GetType().name;
                typed = true;
            }
            Add(o);
        }
    }
    // With no object to take a type from, the list returns to the base object type.
    if (!typed) typeString = engine::Object::StaticType().name;
}

Variant UFullDataSet::ObjectList::GetValue() const {
    const engine::TypeInfo* t = ObjectType();
    if (!t) {
        Log::ErrorFormat("object type {0} of a list is not known", typeString);
        return {};
    }
    VariantList out;
    out.reserve(objectVals.size());
    for (const engine::ObjectRef& r : objectVals) {
        engine::Object* o = r.get();
        // Tested again on reading, because an object may be gone by now and loaded references did
        // not pass through Add. A failed slot becomes nil, keeping the length.
        out.push_back(o && o->IsA(*t) ? Variant(o) : Variant());
    }
    return Variant(std::move(out));
}

// ---- the set ----

VANTOR_DEFINE_SYSTEM_TYPE(UFullDataSet, "UFullDataSet", UDataSet)
void UFullDataSet::Bind(engine::ClassBuilder<UFullDataSet>& b) {
    // Marked for serialization although not public: a key record holds just a code and an index,
    // which are of no use without the list they address.
    constexpr uint32_t stored = engine::PropSerialized | engine::PropNonPublic;
    b.Field("intsVals", &UFullDataSet::intsVals, stored)
        .Field("floatsVals", &UFullDataSet::floatsVals, stored)
        .Field("boolsVals", &UFullDataSet::boolsVals, stored)
        .Field("stringsVals", &UFullDataSet::stringsVals, stored)
        .Field("vector2sVals", &UFullDataSet::vector2sVals, stored)
        .Field("vector3sVals", &UFullDataSet::vector3sVals, stored)
        .Field("vector4sVals", &UFullDataSet::vector4sVals, stored)
        .Field("quaternionsVals", &UFullDataSet::quaternionsVals, stored)
        .Field("rectsVals", &UFullDataSet::rectsVals, stored)
        .Field("colorsVals", &UFullDataSet::colorsVals, stored)
        .Field("curvesVals", &UFullDataSet::curvesVals, stored)
        .Field("gradientsVals", &UFullDataSet::gradientsVals, stored)
        .Field("layerMasksVals", &UFullDataSet::layerMasksVals, stored)
        .Field("objectsVals", &UFullDataSet::objectsVals, stored)
        .Field("enumsVals", &UFullDataSet::enumsVals, stored)
        .Implements<CoreFoundation::IMapperDataSet>()
        .Constant("IntsValFlag", IntsValFlag)
        .Constant("FloatsValFlag", FloatsValFlag)
        .Constant("BoolsValFlag", BoolsValFlag)
        .Constant("StringsValFlag", StringsValFlag)
        .Constant("Vector2sValFlag", Vector2sValFlag)
        .Constant("Vector3sValFlag", Vector3sValFlag)
        .Constant("Vector4sValFlag", Vector4sValFlag)
        .Constant("QuaternionsValFlag", QuaternionsValFlag)
        .Constant("RectsValFlag", RectsValFlag)
        .Constant("ColorsValFlag", ColorsValFlag)
        .Constant("CurvesValFlag", CurvesValFlag)
        .Constant("GradientsValFlag", GradientsValFlag)
        .Constant("LayerMasksValFlag", LayerMasksValFlag)
        .Constant("UObjectsValFlag", UObjectsValFlag)
        .Constant("EnumsValFlag", EnumsValFlag);
}

// Replaces a factory shared by the whole program, so it affects the data sets made through that
// factory after this call. Calling it twice does no harm, as the second factory does the same as
// the first.
void UFullDataSet::InstallMapperDataSet() {
    CoreFoundation::ObjectMapper::DataSetFactory = [] { return std::make_shared<UFullDataSet>(); };
}

// Finds the wrapper of a key, or appends a new one and its key record. Null means that the write
// was refused and callers must stop; the stored data is then unchanged.
template <class L>
L* UFullDataSet::ListFor(std::string_view key, std::vector<std::shared_ptr<L>>& vals, int code) {
    // TypeToValue may answer ErrorFlag (-1) for a type that can not be stored.
    if (code < 0) return nullptr;
    // Compares addresses: the code must select the very vector the caller passed, since the index
    // in the key record is later applied to the vector chosen by the code.
    if (GetValueArrayByType(code).list != &vals) {
        Log::ErrorFormat("key:{0} corresponding to the type mismatch", key);
        return nullptr;
    }
    if (const KeyValue* kv = Find(key)) {
        // The index belongs to the old code's vector, so switching the code of an existing key
        // would make it address an unrelated list.
        if (kv->Type() != code) {
            Log::ErrorFormat("key:{0} corresponding to the type mismatch", key);
            return nullptr;
        }
        // Held by reference so that a wrapper created for an empty slot goes into the vector and
        // the next lookup finds it.
        std::shared_ptr<L>& l = vals[CheckedIndex(*kv, vals.size())];
        if (!l) l = std::make_shared<L>();  // a null element in loaded data
        return l.get();
    }
    // Checked before anything is appended. GetData clamps the index to kMaxIndex, so past that
    // limit two keys would end up sharing one slot.
    if (!CanAppend(key, vals.size())) return nullptr;
    // Pushed before the key record, so the index is size - 1. With three lists present, the new
    // one gets index 3, and a code of 101 packs to 3 << 8 | 101 = 869.
    vals.push_back(std::make_shared<L>());
    keysList.emplace_back(std::string(key), KeyValue::GetData(code, int(vals.size() - 1)));
    // The plain pointer stays valid when the vector grows, because the wrapper is a heap object of
    // its own and just its shared pointer moves.
    return vals.back().get();
}

// The list type is built once per wrapper type, while its code is asked for on each call because
// TypeToValue is virtual. An empty key is ignored.
template <class L>
void UFullDataSet::SetValues(std::string_view key, std::vector<std::shared_ptr<L>>& vals,
                             const std::vector<typename L::Element>* val) {
    if (key.empty()) return;
    static const DataType listType = DataType::Of<std::vector<typename L::Element>>();
    if (L* l = ListFor(key, vals, TypeToValue(listType))) l->SetValue(val);
}

void UFullDataSet::SetObjects(std::string_view key, const engine::TypeInfo* elementType, const Variant& list) {
    if (key.empty()) return;
    static const DataType listType = DataType::Of<std::vector<engine::Object*>>();
    ObjectList* l = ListFor(key, objectsVals, TypeToValue(listType));
    if (!l) return;
    // The type comes first because Add tests objects against it. A value that is no list ends here
    // with an empty list of the declared type, and the key exists from then on.
    l->SetObjectType(elementType);
    l->Clear();
    if (list.kind() != VariantKind::List) return;
    for (const Variant& e : list.AsList()) l->Add(e.kind() == VariantKind::Object ? e.AsObject() : nullptr);
}

void UFullDataSet::RequireEnumType(const engine::TypeInfo* type, std::string_view key) {
    if (!type || type->kind != engine::TypeKind::Enum)
        throw ArgumentError("key:" + std::string(key) +
                            ": a list of enumeration values needs a registered enumeration type");
}

void UFullDataSet::SetEnumsValues(std::string_view key, const Variant& list) {
    if (key.empty()) return;
    // None stands in for any enumeration: TypeToValue gives lists of concrete enumerations one
    // shared code, and the real type is kept in the wrapper.
    static const DataType listType = DataType::ListOf(DataType::Of(engine::EnumTraits<None>::Type()));
    if (EnumList* l = ListFor(key, enumsVals, TypeToValue(listType))) l->SetValue(list);
}

void UFullDataSet::SetEnums(std::string_view key, const engine::TypeInfo* elementType, const Variant& list) {
    if (key.empty()) return;
    // Throws before ListFor runs, so a bad type does not leave a new, empty key behind.
    RequireEnumType(elementType, key);
    static const DataType listType = DataType::ListOf(DataType::Of(engine::EnumTraits<None>::Type()));
    EnumList* l = ListFor(key, enumsVals, TypeToValue(listType));
    if (!l) return;
    l->SetEnumType(elementType);
    l->Clear();
    if (list.kind() != VariantKind::List) return;
    for (const Variant& e : list.AsList()) {
        // Nil is accepted and becomes 0 in Add; a number or a string throws. The previous contents
        // are already cleared at this point.
        if (!e.IsNil() && e.kind() != VariantKind::Enum)
            throw InvalidCastError("key:" + std::string(key) + ": " + e.ToString() + " is not an enumeration value");
        l->Add(e);
    }
}

// A missing key gives Failed, but a key holding another kind makes TryGetValue throw
// InvalidCastError. An unresolved enumeration type still succeeds, with one nil per stored number.
TResult<VariantList> UFullDataSet::GetEnumValues(std::string_view key) const {
    std::shared_ptr<EnumList> l;
    if (!TryGetValue(key, l)) return TResult<VariantList>::Failed;
    return TResult<VariantList>::Succeed(l ? l->Enums() : VariantList{});
}

// Codes below 100 belong to the base class. An unlisted code gives an empty view, which
// TryGetValue treats as no value. The views point at the member vectors themselves: ListFor
// compares those addresses, and StoredElementType casts them back by code, so the pairs here must
// stay in step with both.
ValueArray UFullDataSet::GetValueArrayByType(int code) const {
    if (code < 100) return UDataSet::GetValueArrayByType(code);
    switch (code) {
        case IntsValFlag: return ValueArray::Of(intsVals);
        case FloatsValFlag: return ValueArray::Of(floatsVals);
        case BoolsValFlag: return ValueArray::Of(boolsVals);
        case StringsValFlag: return ValueArray::Of(stringsVals);
        case Vector2sValFlag: return ValueArray::Of(vector2sVals);
        case Vector3sValFlag: return ValueArray::Of(vector3sVals);
        case Vector4sValFlag: return ValueArray::Of(vector4sVals);
        case QuaternionsValFlag: return ValueArray::Of(quaternionsVals);
        case RectsValFlag: return ValueArray::Of(rectsVals);
        case ColorsValFlag: return ValueArray::Of(colorsVals);
        case CurvesValFlag: return ValueArray::Of(curvesVals);
        case GradientsValFlag: return ValueArray::Of(gradientsVals);
        case LayerMasksValFlag: return ValueArray::Of(layerMasksVals);
        case UObjectsValFlag: return ValueArray::Of(objectsVals);
        case EnumsValFlag: return ValueArray::Of(enumsVals);
        default: return {};
    }
}

// Maps a list type to its code by element type; a type that is no list goes to the base class.
// SetData and the setters above rely on the same mapping, so a new list kind needs a case here, in
// GetValueArrayByType and in SetData.
int UFullDataSet::TypeToValue(const DataType& type) const {
    if (!type.IsList()) return UDataSet::TypeToValue(type);
    DataType e = type.Element();
    if (e.IsInt32()) return IntsValFlag;
    if (e.IsFloat()) return FloatsValFlag;
    switch (e.kind()) {
        case VariantKind::Bool: return BoolsValFlag;
        case VariantKind::String: return StringsValFlag;
        case VariantKind::Vector2: return Vector2sValFlag;
        case VariantKind::Vector3: return Vector3sValFlag;
        case VariantKind::Vector4: return Vector4sValFlag;
        case VariantKind::Quaternion: return QuaternionsValFlag;
        case VariantKind::Rect: return RectsValFlag;
        case VariantKind::Color: return ColorsValFlag;
        default: break;
    }
    if (e.IsCurve()) return CurvesValFlag;
    if (e.IsGradient()) return GradientsValFlag;
    if (e.IsLayerMask()) return LayerMasksValFlag;
    if (e.IsObject()) return UObjectsValFlag;
    if (e.IsConcreteEnum()) return EnumsValFlag;
    // Lists of other element types share the base's ObjectValFlag (16). Being below 100, it sends
    // lookups to the base class, and SetData hands the value there too.
    return ObjectValFlag;
}

// Unpacks a list wrapper into a plain list, so an untyped read does not expose the wrapper.
// Elements that are no wrapper go to the base class.
bool UFullDataSet::ConvertObject(const Variant& obj, Variant& out) const {
    if (obj.kind() == VariantKind::System && obj.AsSystem().ptr && obj.AsSystem().type)
        if (auto* l = obj.AsSystem().type->As<UDataList>(obj.AsSystem().ptr.get())) {
            out = l->GetValue();
            return !out.IsNil();  // nil: the list's element type no longer resolves (logged)
        }
    return UDataSet::ConvertObject(obj, out);
}

DataType UFullDataSet::StoredElementType(std::string_view key, const Variant& list) const {
    const KeyValue* kv = Find(key);
    // A missing key falls to the default case, which judges by the values alone.
    int code = kv ? kv->Type() : ObjectValFlag;
    switch (code) {
        // Here the code itself fixes the element type, so it is known even for an empty list.
        case IntsValFlag: return DataType::Of<int32_t>();
        case FloatsValFlag: return DataType::Of<float>();
        case LayerMasksValFlag: return DataType::Of<engine::LayerMask>();
        // Objects and enumerations share one code per family, so the exact type must come from the
        // wrapper. The cast holds because GetValueArrayByType pairs this code with a vector of
        // this wrapper type.
        case UObjectsValFlag: {
            ValueArray arr = GetValueArrayByType(code);
            auto& l = (*static_cast<const std::vector<std::shared_ptr<ObjectList>>*>(
                arr.list))[CheckedIndex(*kv, arr.size())];
            return DataType::Of(l ? l->ObjectType() : &engine::Object::StaticType());
        }
        case EnumsValFlag: {
            ValueArray arr = GetValueArrayByType(code);
            auto& l =
                (*static_cast<const std::vector<std::shared_ptr<EnumList>>*>(arr.list))[CheckedIndex(*kv, arr.size())];
            return DataType::Of(l ? l->EnumType() : nullptr);
        }
        default: return DataType::OfValue(list).Element();
    }
}

// Reads the list untyped, then fits it to the requested element type. The result is a new list, so
// changing it does not change the stored one, though curves and gradients inside remain shared.
TResult<Variant> UFullDataSet::GetData(std::string_view key, const DataType& type) const {
    if (type.IsNull() || !type.IsList()) return UDataSet::GetData(key, type);
    if (!CheckTypeAndKey(type, key)) return TResult<Variant>::Failed;
    TResult<Variant> r = UDataSet::GetData(key);
    if (!r.Result()) return r;
    if (r.Value().IsNil() || r.Value().kind() != VariantKind::List) return TResult<Variant>::Failed;
    DataType want = type.Element();
    DataType have = StoredElementType(key, r.Value());
    // An empty list of no known kind fits every list type.
    bool anyKind = have.kind() == VariantKind::Any;
    // Assignability in either direction is enough. A list declared for a base type may be read as
    // a list of a derived one, and the loop below then sorts out the single elements.
    if (!anyKind && !have.IsAssignableTo(want) && !want.IsAssignableTo(have)) return TResult<Variant>::Failed;
    VariantList out;
    out.reserve(r.Value().AsList().size());
    for (const Variant& e : r.Value().AsList()) {
        bool fits = e.IsNullLike() || DataType::OfValue(e).IsAssignableTo(want);
        // With a known stored type, a misfit becomes nil: {A, B} stored as base objects and read
        // as a list of A gives {A, nil}. Without one, the elements are the sole evidence, so a
        // single misfit fails the read.
        if (anyKind && !fits) return TResult<Variant>::Failed;
        out.push_back(fits ? e : Variant());
    }
    return TResult<Variant>::Succeed(Variant(std::move(out)));
}

namespace {
// Converts into the caller's buffer and returns its address, so the buffer must start empty and
// outlive the use of the result. Nil gives null. One element that does not cast throws, unlike
// TypedList::SetValue, which just ends up empty.
template <class T>
const std::vector<T>* ListArg(const Variant& value, std::string_view key, const DataType& type, std::vector<T>& buf) {
    if (value.IsNil()) return nullptr;
    if (value.kind() != VariantKind::List)
        throw InvalidCastError("key:" + std::string(key) + ": a " + DataType::OfValue(value).Name() +
                               " value can not be stored as " + type.Name());
    buf.reserve(value.AsList().size());
    for (const Variant& e : value.AsList()) {
        T v{};
        if (!TryCastValue(e, v))
            throw InvalidCastError("key:" + std::string(key) + ": a " + DataType::OfValue(value).Name() +
                                   " value can not be stored as " + type.Name());
        buf.push_back(std::move(v));
    }
    return &buf;
}
}  // namespace

// Stores by the declared type, not by that of the value. A type or key refused by CheckTypeAndKey
// is dropped without an exception from here.
void UFullDataSet::SetData(const DataType& type, std::string_view key, const Variant& value) {
    if (!CheckTypeAndKey(type, key)) return;
    if (!type.IsList()) return UDataSet::SetData(type, key, value);
    int code = TypeToValue(type);
// The braces give each case its own buffer, which lives until SetValues has used it. ListArg
// finishes before SetValues starts, so a failed conversion throws with the stored list unchanged.
#define VANTOR_SET_LIST(Flag, L, vals)                        \
    case Flag: {                                              \
        std::vector<L::Element> buf;                          \
        SetValues(key, vals, ListArg(value, key, type, buf)); \
        return;                                               \
    }
    switch (code) {
        VANTOR_SET_LIST(IntsValFlag, IntList, intsVals)
        VANTOR_SET_LIST(FloatsValFlag, FloatList, floatsVals)
        VANTOR_SET_LIST(BoolsValFlag, BoolList, boolsVals)
        VANTOR_SET_LIST(StringsValFlag, StringList, stringsVals)
        VANTOR_SET_LIST(Vector2sValFlag, Vector2List, vector2sVals)
        VANTOR_SET_LIST(Vector3sValFlag, Vector3List, vector3sVals)
        VANTOR_SET_LIST(Vector4sValFlag, Vector4List, vector4sVals)
        VANTOR_SET_LIST(QuaternionsValFlag, QuaternionList, quaternionsVals)
        VANTOR_SET_LIST(RectsValFlag, RectList, rectsVals)
        VANTOR_SET_LIST(ColorsValFlag, ColorList, colorsVals)
        VANTOR_SET_LIST(CurvesValFlag, CurveList, curvesVals)
        VANTOR_SET_LIST(GradientsValFlag, GradientList, gradientsVals)
        VANTOR_SET_LIST(LayerMasksValFlag, LayerMaskList, layerMasksVals)
        default: break;
    }
#undef VANTOR_SET_LIST
    // Object and enumeration lists are left out of the switch because they need the element type
    // as well as the code.
    DataType e = type.Element();
    if (e.IsObject()) {
        if (!value.IsNil() && value.kind() != VariantKind::List)
            throw InvalidCastError("key:" + std::string(key) + ": a " + DataType::OfValue(value).Name() +
                                   " value is not a list of engine objects");
        // Without type information the list is declared for the base object type, which accepts
        // any engine object.
        SetObjects(key, e.info() ? e.info() : &engine::Object::StaticType(), value);
    } else if (e.IsConcreteEnum()) {
        // A value that is no list is passed on as nil, which leaves an empty list of the declared
        // enumeration.
        SetEnums(key, e.info(), value.kind() == VariantKind::List ? value : Variant());
    } else {
        UDataSet::SetData(type, key, value);
    }
}

}  // namespace vantor::variables
