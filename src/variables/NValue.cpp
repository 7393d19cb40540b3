/*
 * Reads, writes and compares an operand that is either a literal or a link to a variable in a
 * store. Every access branches on IsVariable(): a literal is served from its own slots, while a
 * link goes through ResolveOperandLink, which finds the variable by id and caches it. The kind
 * comes from the literal even for a link, so the literal's type has to be set before typed access
 * or comparison means anything. Comparisons end in CompareWith, which reads this operand by its
 * kind and hands the target on as a value holder or a raw value.
 */
#include "variables/NValue.h"

#include "engine/core/Object.h"
#include "framework/log/Log.h"
#include "variables/INamedDatabase.h"

namespace vantor::CoreFoundation {

using engine::Variant;
using engine::VariantKind;
using M = MutableType;

namespace {

const char* ValueKindName(MutableType k) { return MutableValue::KindName(k); }

// The defaults a link reads when no variable answers: all zeros, also for quaternions and colours.
template <class T>
T LinkDefault() {
    // Written out because the zeros matter: an all-zero quaternion is not the identity rotation
    // (0, 0, 0, 1), and an all-zero colour is fully transparent.
    if constexpr (std::is_same_v<T, engine::Quaternion>) return engine::Quaternion(0, 0, 0, 0);
    else if constexpr (std::is_same_v<T, engine::Color>) return engine::Color(0, 0, 0, 0);
    else return T{};
}

// Both arguments must have the same type, so callers widen or cast first. Sign(5, 3) is 1, Sign(3,
// 5) is -1 and Sign(3, 3) is 0.
template <class T>
int32_t Sign(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// These overloads compare exactly, without a tolerance, so values that differ only by rounding
// count as different.
bool SameComponents(engine::Vector2 a, engine::Vector2 b) { return a.x == b.x && a.y == b.y; }
bool SameComponents(engine::Vector3 a, engine::Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool SameComponents(engine::Vector4 a, engine::Vector4 b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
// A quaternion and its negation describe the same rotation but compare as different here.
bool SameComponents(engine::Quaternion a, engine::Quaternion b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
bool SameComponents(engine::Rect a, engine::Rect b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
bool SameComponents(engine::Color a, engine::Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// A registered value holder (variable, operand, literal) behind a plain-object value, or null.
const IValue<>* HolderOf(const Variant& v) {
    if (v.kind() != VariantKind::System) return nullptr;
    const engine::SystemObject& s = v.AsSystem();
    if (!s.ptr || !s.type) return nullptr;
    // The pointer is borrowed from the Variant, which must outlive its use; CompareTo keeps its
    // target by reference for the whole comparison.
    return s.type->As<IValue<>>(s.ptr.get());
}

}  // namespace

// The literal is shared with the caller, not copied, so a change made through either pointer shows
// in both. Null keeps the Int literal from the member initialiser.
NValue::NValue(std::shared_ptr<MutableValue> literal) {
    if (literal) value = std::move(literal);
}

NValue::NValue(NamedVariableType kind) { value->type = MutableType(Convert(kind)); }

int32_t NValue::Convert(MutableType type) {
    const auto i = int32_t(type);
    // The first ten kinds carry the same numbers in both enumerations, so 0 to 9 pass through
    // unchanged. Reordering them in one enumeration alone would silently swap kinds.
    if (i >= 0 && i <= 9) return i;
    // Enum and Object are matched by name, so their numbers may differ between the two
    // enumerations.
    if (type == M::Enum) return int32_t(NamedVariableType::Enum);
    if (type == M::Object) return int32_t(NamedVariableType::Object);
    const engine::TypeInfo* t = engine::EnumTraits<MutableType>::Type();
    std::string name = t->EnumName(i);
    // A value that has no name in the enumeration is logged as its number.
    Log::ErrorFormat("Unsupported type: {0}", name.empty() ? std::to_string(i) : name);
    return -1;
}

// The mirror of the overload above; a kind added to one needs its counterpart in the other, or a
// round trip through Type() and set_Type() ends in -1.
int32_t NValue::Convert(NamedVariableType type) {
    const auto i = int32_t(type);
    if (i >= 0 && i <= 9) return i;
    if (type == NamedVariableType::Enum) return int32_t(M::Enum);
    if (type == NamedVariableType::Object) return int32_t(M::Object);
    const engine::TypeInfo* t = engine::EnumTraits<NamedVariableType>::Type();
    std::string name = t->EnumName(i);
    Log::ErrorFormat("Unsupported type: {0}", name.empty() ? std::to_string(i) : name);
    return -1;
}

// Const readers can call this because the pointer is mutable. A null literal is replaced on first
// use, so the rest of the code can dereference without a check.
MutableValue& NValue::Literal() const {
    if (!value) value = std::make_shared<MutableValue>(M::Int);
    return *value;
}

// The contents go into this operand's own literal object, so the two do not share a literal
// pointer afterwards. The resolved variable is shared through the cache. The flag of WarnLinkKind
// is not taken over, so a copy reports a wrong kind once for itself. A null source changes
// nothing.
void NValue::Copy(const NValue* source) {
    if (!source) return;
    Literal().Copy(source->Literal());
    id = source->id;
    database = source->database;
    idCache = source->idCache;
    variableCache = source->variableCache;
}

std::shared_ptr<NValue> NValue::Clone() const { return std::make_shared<NValue>(*this); }

NamedVariable* ResolveOperandLink(int32_t id, const engine::ObjectRef& database, int32_t& idCache,
                                  std::shared_ptr<NamedVariable>& variableCache) {
    // IsVariable() already holds for id 0, but no lookup is made for it: such an operand counts as
    // a link that reads defaults and drops writes.
    if (id <= 0) return nullptr;
    // The store is checked before the cache, so a cached variable stops answering once its store
    // object is gone, even though the cache still holds it.
    engine::Object* db = database.get();
    if (!db) return nullptr;
    if (variableCache && idCache == id) return variableCache.get();
    INamedDatabase* store = AsNamedDatabase(db);
    if (!store) return nullptr;
    // A failed lookup empties the cache but leaves idCache alone. With id 7 cached and id changed
    // to 9, which the store lacks, the cache becomes null; going back to 7 then looks it up again,
    // because a hit needs both a variable and a matching id.
    variableCache = store->GetVariable(id);
    if (!variableCache) return nullptr;
    idCache = id;
    return variableCache.get();
}

NamedVariable* NValue::GetLinkVariable() const { return ResolveOperandLink(id, database, idCache, variableCache); }

void NValue::WarnLinkKind(MutableType want) const {
    // One flag serves the whole operand, reads and writes alike, so an operand evaluated every
    // frame does not flood the log. It is not reset when the id changes.
    if (linkKindWarned_) return;
    linkKindWarned_ = true;
    Log::ErrorFormat("The linked variable {0} is not a {1} variable; it reads as the {1} default", id,
                     ValueKindName(want));
}

namespace {
// Names the kind for the log message only. ObjectRef is the type that reaches the last branch,
// since Variant takes the untyped path before any kind is needed.
template <class T>
constexpr MutableType KindOf() {
    if constexpr (std::is_same_v<T, int32_t>) return M::Int;
    else if constexpr (std::is_same_v<T, float>) return M::Float;
    else if constexpr (std::is_same_v<T, bool>) return M::Bool;
    else if constexpr (std::is_same_v<T, std::string>) return M::String;
    else if constexpr (std::is_same_v<T, engine::Vector2>) return M::Vector2;
    else if constexpr (std::is_same_v<T, engine::Vector3>) return M::Vector3;
    else if constexpr (std::is_same_v<T, engine::Vector4>) return M::Vector4;
    else if constexpr (std::is_same_v<T, engine::Quaternion>) return M::Quaternion;
    else if constexpr (std::is_same_v<T, engine::Rect>) return M::Rect;
    else if constexpr (std::is_same_v<T, engine::Color>) return M::Color;
    else return M::Object;
}
}  // namespace

template <class T>
T NValue::GetLinkValue() const {
    // The variable is resolved anew on each call, so a link that failed earlier starts to work
    // once its store has the id.
    NamedVariable* v = GetLinkVariable();
    if (!v) return LinkDefault<T>();
    if constexpr (std::is_same_v<T, Variant>) {
        return v->GetValue();
    } else {
        // The cast asks the variable for the interface of exactly T; no conversion between kinds
        // is attempted, and a miss gives the default after one log entry.
        if (auto* typed = dynamic_cast<const IValue<T>*>(v)) return typed->Value();
        WarnLinkKind(KindOf<T>());
        return LinkDefault<T>();
    }
}

template <class T>
void NValue::SetLinkValue(T x) {
    NamedVariable* v = GetLinkVariable();
    if (!v) return;
    // An untyped write leaves it to the variable to accept or convert the value, so no kind is
    // checked or reported here.
    if constexpr (std::is_same_v<T, Variant>) {
        v->SetValue(x);
    } else {
        if (auto* typed = dynamic_cast<IValue<T>*>(v)) return typed->set_Value(std::move(x));
        WarnLinkKind(KindOf<T>());
    }
}

// The template bodies live in this source file, so other files can link only to the types listed
// here. A new T needs a line in both the getter and the setter list.
template int32_t NValue::GetLinkValue<int32_t>() const;
template float NValue::GetLinkValue<float>() const;
template bool NValue::GetLinkValue<bool>() const;
template std::string NValue::GetLinkValue<std::string>() const;
template engine::Vector2 NValue::GetLinkValue<engine::Vector2>() const;
template engine::Vector3 NValue::GetLinkValue<engine::Vector3>() const;
template engine::Vector4 NValue::GetLinkValue<engine::Vector4>() const;
template engine::Quaternion NValue::GetLinkValue<engine::Quaternion>() const;
template engine::Rect NValue::GetLinkValue<engine::Rect>() const;
template engine::Color NValue::GetLinkValue<engine::Color>() const;
template engine::ObjectRef NValue::GetLinkValue<engine::ObjectRef>() const;
template Variant NValue::GetLinkValue<Variant>() const;
template void NValue::SetLinkValue<int32_t>(int32_t);
template void NValue::SetLinkValue<float>(float);
template void NValue::SetLinkValue<bool>(bool);
template void NValue::SetLinkValue<std::string>(std::string);
template void NValue::SetLinkValue<engine::Vector2>(engine::Vector2);
template void NValue::SetLinkValue<engine::Vector3>(engine::Vector3);
template void NValue::SetLinkValue<engine::Vector4>(engine::Vector4);
template void NValue::SetLinkValue<engine::Quaternion>(engine::Quaternion);
template void NValue::SetLinkValue<engine::Rect>(engine::Rect);
template void NValue::SetLinkValue<engine::Color>(engine::Color);
template void NValue::SetLinkValue<engine::ObjectRef>(engine::ObjectRef);
template void NValue::SetLinkValue<Variant>(Variant);

// Looks at the literal's kind, not at the linked variable, and logs on each mismatch, unlike
// WarnLinkKind. The typed properties ignore the answer and carry on.
bool NValue::Check(MutableType type) const {
    if (Literal().type == type) return true;
    Log::ErrorFormat("The named value object is not a {0} value", ValueKindName(type));
    return false;
}

Variant NValue::Value() const {
    if (!IsVariable()) return Literal().Value();
    NamedVariable* v = GetLinkVariable();
    return v ? v->GetValue() : Variant();
}

void NValue::set_Value(Variant v) {
    if (!IsVariable()) return Literal().set_Value(std::move(v));
    // The write goes to the shared variable itself, so everything else linked to it sees the
    // change; the literal stays as it was.
    if (NamedVariable* l = GetLinkVariable()) l->SetValue(v);
}

// Each typed property checks the kind, then goes on with the literal's slot or the link.
#define VANTOR_NVALUE_ACCESSOR(Name, T, Kind, slotGet, slotSet) \
    T NValue::Name() const {                                    \
        Check(M::Kind);                                         \
        if (!IsVariable()) {                                    \
            const MutableValue& l = Literal();                  \
            return slotGet;                                     \
        }                                                       \
        return GetLinkValue<T>();                               \
    }                                                           \
    void NValue::set_##Name(T v) {                              \
        Check(M::Kind);                                         \
        if (!IsVariable()) {                                    \
            MutableValue& l = Literal();                        \
            slotSet;                                            \
            return;                                             \
        }                                                       \
        SetLinkValue<T>(std::move(v));                          \
    }

// The slot expressions use l and v, the literal and the new value inside the macro, and are
// parenthesised so that their commas do not split the macro arguments. Vector2 to Color share
// vector4Value: a Rect at 1, 2 sized 30 by 40 is stored as (1, 2, 30, 40). Writing a Vector2 sets
// x and y and leaves z and w untouched.
VANTOR_NVALUE_ACCESSOR(IntValue, int32_t, Int, l.intValue, l.intValue = v)
VANTOR_NVALUE_ACCESSOR(FloatValue, float, Float, l.floatValue, l.floatValue = v)
VANTOR_NVALUE_ACCESSOR(BoolValue, bool, Bool, l.boolValue, l.boolValue = v)
VANTOR_NVALUE_ACCESSOR(StringValue, std::string, String, l.stringValue, l.stringValue = std::move(v))
VANTOR_NVALUE_ACCESSOR(Vector2Value, engine::Vector2, Vector2, (engine::Vector2{l.vector4Value.x, l.vector4Value.y}),
                       (l.vector4Value.x = v.x, l.vector4Value.y = v.y))
VANTOR_NVALUE_ACCESSOR(Vector3Value, engine::Vector3, Vector3,
                       (engine::Vector3{l.vector4Value.x, l.vector4Value.y, l.vector4Value.z}),
                       (l.vector4Value.x = v.x, l.vector4Value.y = v.y, l.vector4Value.z = v.z))
VANTOR_NVALUE_ACCESSOR(Vector4Value, engine::Vector4, Vector4, l.vector4Value, l.vector4Value = v)
VANTOR_NVALUE_ACCESSOR(QuaternionValue, engine::Quaternion, Quaternion,
                       (engine::Quaternion{l.vector4Value.x, l.vector4Value.y, l.vector4Value.z, l.vector4Value.w}),
                       (l.vector4Value = {v.x, v.y, v.z, v.w}))
VANTOR_NVALUE_ACCESSOR(RectValue, engine::Rect, Rect,
                       (engine::Rect{l.vector4Value.x, l.vector4Value.y, l.vector4Value.z, l.vector4Value.w}),
                       (l.vector4Value = {v.x, v.y, v.width, v.height}))
VANTOR_NVALUE_ACCESSOR(ColorValue, engine::Color, Color,
                       (engine::Color{l.vector4Value.x, l.vector4Value.y, l.vector4Value.z, l.vector4Value.w}),
                       (l.vector4Value = {v.r, v.g, v.b, v.a}))
VANTOR_NVALUE_ACCESSOR(ObjectValue, engine::ObjectRef, Object, l.objectValue, l.objectValue = v)
#undef VANTOR_NVALUE_ACCESSOR

Variant NValue::EnumValue() const {
    Check(M::Enum);
    if (!IsVariable()) {
        // The literal's slot, without its own kind check.
        const MutableValue& l = Literal();
        if (l.type == M::Enum) return l.Value();
        return l.enumValue;
    }
    NamedVariable* v = GetLinkVariable();
    if (!v) return {};
    // Enum values travel as a Variant, so the variable's kind() is tested here instead of casting
    // to a typed interface.
    if (v->kind() != NamedVariableType::Enum) {
        WarnLinkKind(M::Enum);
        return {};
    }
    return v->GetValue();
}

void NValue::set_EnumValue(Variant v) {
    Check(M::Enum);
    // Nil is let through and clears the value. Anything else that is not an enum is refused before
    // either the literal or the link is touched.
    if (!v.IsNil() && v.kind() != VariantKind::Enum) {
        Log::ErrorFormat("The named value object is not a {0} value", "enum");
        return;
    }
    if (!IsVariable()) {
        MutableValue& l = Literal();
        // Three slots change together: the value, the name of its enumeration and its number. An
        // enum value of 3 leaves 3 in intValue; nil leaves an empty name and 0.
        l.enumValue = v;
        l.stringValue = v.IsNil() || !v.AsEnum().type ? std::string() : v.AsEnum().type->name;
        l.intValue = v.IsNil() ? 0 : int32_t(v.AsEnum().value);
        return;
    }
    NamedVariable* l = GetLinkVariable();
    if (!l) return;
    if (l->kind() != NamedVariableType::Enum) return WarnLinkKind(M::Enum);
    l->SetValue(v);
}

std::string NValue::ToString() const {
    Variant v = Value();
    // A link that finds no variable also prints as Null, because Value() is nil for it.
    return v.IsNil() ? "Null" : v.ToString();
}

// ---- comparison ----

template <class T>
int32_t NValue::CompareOrdered(const T& own, MutableType kind, const IValue<>* holder, const Variant& raw) const {
    // A holder is read through its untyped value, so another operand can be a target here.
    Variant other = holder ? holder->GetValue() : raw;
    if (other.IsNil()) return kNotEqual;
    switch (kind) {
        case M::Int:
            // The boxed type must match too: an integer of another width, or a float, is not
            // comparable with an Int operand, even when the numbers are equal.
            if (other.kind() != VariantKind::Int || other.boxed() != engine::BoxedType::Int32) return kNotComparable;
            break;
        case M::Float:
            if (other.kind() != VariantKind::Number || other.boxed() != engine::BoxedType::Float) return kNotComparable;
            break;
        case M::Bool:
            if (other.kind() != VariantKind::Bool) return kNotComparable;
            break;
        default:
            if (other.kind() != VariantKind::String) return kNotComparable;
            break;
    }
    // This operand is the left argument of Sign: an operand of 5 against a target of 3 gives 1.
    // The text comparison may return any positive or negative number, so it is reduced to -1, 0 or
    // 1; it goes by character codes, which puts "Zebra" before "apple".
    if constexpr (std::is_same_v<T, std::string>) return Sign(own.compare(other.AsString()), 0);
    else if constexpr (std::is_same_v<T, bool>) return Sign(int(own), int(other.AsBool()));
    else if constexpr (std::is_same_v<T, float>) return Sign(own, float(other.AsNumber()));
    else return Sign(int64_t(own), other.AsInt());
}

template <class T>
int32_t NValue::CompareEqual(const T& own, MutableType, const IValue<>* holder, const Variant& raw) const {
    T other{};
    if (holder) {
        // A holder is never of the value's own type: its typed face, if it has one of this kind.
        auto* typed = dynamic_cast<const IValue<T>*>(holder);
        // An NValue offers only the untyped interfaces, so a vector operand compared with another
        // NValue ends here, while CompareOrdered would read it.
        if (!typed) return kNotComparable;
        other = typed->Value();
    } else {
        if (raw.kind() != engine::VariantTraits<T>::kind) return kNotComparable;
        other = engine::VariantTraits<T>::From(raw);
    }
    return SameComponents(own, other) ? 0 : kNotEqual;
}

int32_t NValue::CompareWith(const IValue<>* holder, const Variant& raw) const {
    // A null holder pointer arrives here as well, paired with a nil value. Nothing equals nothing,
    // so the answer is 0 only if this operand is nil too.
    if (!holder && raw.IsNil()) return Value().IsNil() ? 0 : kNotEqual;
    const MutableType kind = Literal().type;
    switch (kind) {
        // An unresolved link takes part with its kind's default: an Int link with id 0 compared
        // with a target of 0 gives 0, that is, equal.
        case M::Int: return CompareOrdered(IntValue(), kind, holder, raw);
        case M::Float: return CompareOrdered(FloatValue(), kind, holder, raw);
        case M::Bool: return CompareOrdered(BoolValue(), kind, holder, raw);
        case M::String:
            // StringValue() would turn the missing text into an empty string, which would then
            // match an empty target.
            if (Value().IsNil()) return kNotEqual;  // an unresolved text link is no text at all
            return CompareOrdered(StringValue(), kind, holder, raw);
        case M::Vector2: return CompareEqual(Vector2Value(), kind, holder, raw);
        case M::Vector3: return CompareEqual(Vector3Value(), kind, holder, raw);
        case M::Vector4: return CompareEqual(Vector4Value(), kind, holder, raw);
        case M::Quaternion: return CompareEqual(QuaternionValue(), kind, holder, raw);
        case M::Rect: return CompareEqual(RectValue(), kind, holder, raw);
        case M::Color: return CompareEqual(ColorValue(), kind, holder, raw);
        case M::Object: {
            engine::Object* own = ObjectValue().get();
            // An operand without a live object differs from any target that gets this far; a nil
            // target was answered at the top.
            if (!own) return kNotEqual;
            engine::Object* other = nullptr;
            if (holder) {
                auto* typed = dynamic_cast<const IValue<engine::ObjectRef>*>(holder);
                if (!typed) return kNotComparable;
                other = typed->Value().get();
            } else {
                if (raw.kind() != VariantKind::Object) return kNotComparable;
                other = raw.AsObject();
                // An engine object of another class than the own value's counts as none.
                if (other && &other->GetType() != &own->GetType()) other = nullptr;
            }
            // Objects are compared by identity, not by content.
            return own == other ? 0 : kNotEqual;
        }
        case M::Enum: {
            Variant own = EnumValue();
            if (own.IsNil()) return kNotEqual;
            Variant other = holder ? holder->GetValue() : raw;
            if (other.IsNil()) return kNotEqual;
            if (other.kind() != VariantKind::Enum) return kNotComparable;
            // Values of two different enumerations have no order between them.
            if (own.AsEnum().type != other.AsEnum().type) return kNotComparable;
            // The order is that of the underlying numbers, not of the names.
            return Sign(own.AsEnum().value, other.AsEnum().value);
        }
    }
    // Reached when the literal's type is none of the listed kinds, such as the -1 that Convert
    // gives for an unsupported kind.
    return kNotComparable;
}

// A target that wraps a holder is compared by the value it holds; any other target is compared as
// it is.
int32_t NValue::CompareTo(const Variant& target) const { return CompareWith(HolderOf(target), target); }
int32_t NValue::CompareTo(const IValue<>* target) const { return CompareWith(target, Variant()); }

// The cached id is marked as not serialized, and the cached variable is not registered at all,
// since ResolveOperandLink rebuilds both from id and database.
void NValue::Bind(engine::ClassBuilder<NValue>& b) {
    b.Implements<IValue<>>()
        .Field("id", &NValue::id)
        .Field("database", &NValue::database)
        .Field("value", &NValue::value)
        .Field("idCache", &NValue::idCache, engine::PropNonSerialized)
        .Property("IsVariable", &NValue::IsVariable)
        .Property("Type", &NValue::Type, &NValue::set_Type)
        .Property(
            "Value", [](NValue& v) { return v.Value(); }, [](NValue& v, Variant x) { v.set_Value(std::move(x)); })
        .Method("Check", &NValue::Check)
        .Method("ToString", &NValue::ToString);
}
VANTOR_DEFINE_SYSTEM_TYPE(NValue, "CoreFoundation::NValue", void)

}  // namespace vantor::CoreFoundation
