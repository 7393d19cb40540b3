/*
 * Turns values of the type registry into JSON and back. Writing recurses through WriteValue and
 * WriteMembers. Reading parses text into a tree, then maps it with ReadValue, which throws on
 * unknown members and unconvertible scalars, or with ReadObject, which skips unknown members. Both
 * directions take a class's members from TypeProperties, cached per type, and handle math values
 * through MathValueFields. Registered exporters and importers sit in tables behind tablesLock; a
 * converter is copied out before it is called, so that it can map or register more itself.
 */
#include "framework/mapping/JsonMapper.h"

#include <limits>
#include <unordered_map>

#include <fmt/format.h>

#include "engine/core/RuntimeState.h"
#include "framework/mapping/MathValueFields.h"
#include "framework/mapping/VariantMap.h"

namespace vantor::CoreFoundation {

using engine::PropertyInfo;
using engine::ScalarType;
using engine::TypeInfo;
using engine::ValueShape;
using engine::Variant;
using engine::VariantKind;
using engine::VariantList;

namespace {

// Used where a member or element has no declared shape: the value is then read by its own JSON
// kind.
const ValueShape& AnyShape() { return engine::ShapeOf<Variant>(); }

// Dictionaries are VariantMaps; a JSON object read where any value may stand becomes one too.
bool IsDictionary(const ValueShape& type) {
    return type.kind == VariantKind::Any ||
           (type.kind == VariantKind::System && type.registered() == &VariantMap::StaticType());
}
// Callers fill the map through the pointer after the Variant is made, so both must refer to the
// same object.
Variant NewDictionary(std::shared_ptr<VariantMap>& map) {
    map = std::make_shared<VariantMap>();
    return engine::VariantTraits<std::shared_ptr<VariantMap>>::To(map);
}

const char* ScalarName(ScalarType s) {
    switch (s) {
        case ScalarType::Bool: return "bool";
        case ScalarType::Char: return "char";
        case ScalarType::Int8: return "int8";
        case ScalarType::UInt8: return "uint8";
        case ScalarType::Int16: return "int16";
        case ScalarType::UInt16: return "uint16";
        case ScalarType::Int32: return "int32";
        case ScalarType::UInt32: return "uint32";
        case ScalarType::Int64: return "int64";
        case ScalarType::UInt64: return "uint64";
        case ScalarType::Float: return "float";
        case ScalarType::Double: return "double";
        // Leads to the null return, which tells ShapeName to go on to the registered type or the
        // kind.
        case ScalarType::None: break;
    }
    return nullptr;
}

// Tries the most exact name first. A list recurses into its element, so a list of int32 lists
// gives list<list<int32>>, and one without an element shape gives list<any>.
std::string ShapeName(const ValueShape& s) {
    if (const char* n = ScalarName(s.scalar)) return n;
    if (const TypeInfo* t = s.registered()) return t->name;
    if (s.kind == VariantKind::List) return "list<" + (s.element ? ShapeName(*s.element()) : "any") + ">";
    return engine::VariantKindName(s.kind);
}

const char* TokenName(JsonType t) {
    switch (t) {
        case JsonType::Int: return "int32";
        case JsonType::Long: return "int64";
        case JsonType::Double: return "double";
        case JsonType::String: return "string";
        case JsonType::Boolean: return "bool";
        default: return "none";
    }
}

// Kinds that can hold null (reference types); the rest are values.
bool Nullable(const ValueShape& s) {
    switch (s.kind) {
        case VariantKind::String:
        case VariantKind::Object:
        case VariantKind::System:
        case VariantKind::List:
        case VariantKind::Function:
        case VariantKind::Any: return true;
        default: return false;
    }
}

// What a null becomes in a value member: the type's zero.
Variant ZeroOf(const ValueShape& s) {
    // Math kinds go first because the switch below has no case for them and would give Nil.
    if (MathValueFields::Is(s.kind)) return MathValueFields::Zero(s.kind);
    switch (s.kind) {
        case VariantKind::Bool: return false;
        case VariantKind::Int: return 0;
        case VariantKind::Number: return 0.0;
        case VariantKind::Enum: return engine::EnumValue{s.registered(), 0};
        default: return {};
    }
}

// Null is turned into zero here, not in the readers: in a lenient read, null for an int member
// comes back from ReadObject as Nil and is stored as 0, while a string member gets the Nil itself.
// ReadValue throws on such a null before this point.
void SetMember(const PropertyInfo& p, void* self, Variant v) {
    const ValueShape& s = p.shape ? *p.shape : AnyShape();
    if (v.IsNil() && !Nullable(s)) v = ZeroOf(s);
    p.set(self, v);
}

// Range-checked integer conversions of the base importers.
template <class T>
JsonMapper::ImporterFunc IntImporter() {
    return [](const JsonData& v) -> Variant {
        int64_t i = v.get<int64_t>();
        // For uint8_t, -1 fails the first test and 300 the second. The upper test is skipped for
        // 8-byte types, since the uint64_t maximum cast to int64_t would be -1 and refuse every
        // valid value.
        if (i < int64_t(std::numeric_limits<T>::min()) || (sizeof(T) < 8 && i > int64_t(std::numeric_limits<T>::max())))
            throw JsonException(fmt::format("Value {0} was either too large or too small for {1}", i,
                                            ScalarName(engine::detail::ScalarOf<T>())));
        return Variant(i);
    };
}

// Index from JSON name to member, used by both readers. The pointers lead into the type registry
// and are not owned.
struct ObjectMetadata {
    std::unordered_map<std::string, const PropertyInfo*> properties;
};

// Guards two caches: the member lists in TypeProperties and the name index below. It isn't
// recursive, so neither function may call the other while holding it.
std::mutex& MetadataLock() {
    static std::mutex m;
    return m;
}

const ObjectMetadata& GetObjectMetadata(const TypeInfo& t) {
    static std::unordered_map<const TypeInfo*, ObjectMetadata> cache;
    // Fetched before locking, because TypeProperties takes the same mutex and would deadlock under
    // it.
    const auto& props = JsonMapper::TypeProperties(t);
    std::lock_guard<std::mutex> g(MetadataLock());
    // The emplace below keeps the first entry for a name. When a name repeats, a property
    // therefore beats a field, and within either group the most derived level wins.
    auto [it, inserted] = cache.try_emplace(&t);
    if (inserted)
        for (const PropertyInfo* p : props) it->second.properties.emplace(p->name, p);
    // The reference stays good after the lock is released: unordered_map doesn't move its elements
    // on a rehash, and no entry is erased.
    return it->second;
}

// Re-entrant: an exporter may call ToJson for a part of its object.
std::recursive_mutex& StaticWriterLock() {
    static std::recursive_mutex m;
    return m;
}

// The pointer is borrowed. For a System value the instance is held by the Variant, which must
// outlive the use.
void* SelfOf(const Variant& v) {
    if (v.kind() == VariantKind::System) return v.AsSystem().ptr.get();
    return v.AsObject();
}

const TypeInfo* TypeOf(const Variant& v) {
    if (v.kind() == VariantKind::System) return v.AsSystem().type;
    if (v.kind() != VariantKind::Object) return nullptr;  // scalars, strings and lists have no registered type
    // A null engine object has no type to ask; WriteValue then writes JSON null.
    if (engine::Object* o = v.AsObject()) return &o->GetType();
    return nullptr;
}

}  // namespace

// Not recursive: code that holds it must not call a converter or any of the Register and
// Unregister functions.
std::mutex& JsonMapper::tablesLock() {
    static std::mutex m;
    return m;
}

namespace {
// What code registered; the property caches above follow the type registry and stay.
struct JsonMapperState {
    std::map<const TypeInfo*, JsonMapper::ExporterFunc> exporters;
    std::map<JsonType, std::map<std::type_index, JsonMapper::ImporterFunc>> importers;
};
engine::StateSlot<JsonMapperState> jsonMapperState;
}  // namespace

VANTOR_STATE(kJsonMapperState, "JsonMapper", jsonMapperState);

// Returns the live table, so call it, and use the result, only with tablesLock held. The same goes
// for customImporters.
std::map<const TypeInfo*, JsonMapper::ExporterFunc>& JsonMapper::customExporters() {
    return jsonMapperState.Get("JsonMapper").exporters;
}

std::map<JsonType, std::map<std::type_index, JsonMapper::ImporterFunc>>& JsonMapper::customImporters() {
    return jsonMapperState.Get("JsonMapper").importers;
}

// Built once on first use and only read afterwards. The outer key is the token kind, the inner one
// the C++ type of the target. A pair not listed has no built-in conversion: a Long token, for
// example, can't fill an int16_t.
const std::map<JsonType, std::map<std::type_index, JsonMapper::ImporterFunc>>& JsonMapper::baseImporters() {
    static const auto table = [] {
        std::map<JsonType, std::map<std::type_index, ImporterFunc>> t;
        auto& fromInt = t[JsonType::Int];
        fromInt[typeid(uint8_t)] = IntImporter<uint8_t>();
        fromInt[typeid(uint64_t)] = IntImporter<uint64_t>();
        fromInt[typeid(int8_t)] = IntImporter<int8_t>();
        fromInt[typeid(int16_t)] = IntImporter<int16_t>();
        fromInt[typeid(uint16_t)] = IntImporter<uint16_t>();
        fromInt[typeid(uint32_t)] = IntImporter<uint32_t>();
        // Small 64-bit values are written as plain integers: they must read back.
        fromInt[typeid(int64_t)] = IntImporter<int64_t>();
        // Lets a whole number such as 3 fill a floating-point member as 3.0; its token is Int,
        // which matches neither float nor double directly.
        fromInt[typeid(float)] = [](const JsonData& v) { return Variant(double(v.get<int64_t>())); };
        fromInt[typeid(double)] = [](const JsonData& v) { return Variant(double(v.get<int64_t>())); };
        auto& fromLong = t[JsonType::Long];
        // Values from 2147483648 to 4294967295 are Long tokens yet fit uint32_t; larger or
        // negative ones fail the range check.
        fromLong[typeid(uint32_t)] = IntImporter<uint32_t>();
        fromLong[typeid(uint64_t)] = IntImporter<uint64_t>();
        t[JsonType::String][typeid(char)] = [](const JsonData& v) -> Variant {
            const auto& s = v.get_ref<const std::string&>();
            // The size counts bytes: an empty string and "ab" are refused, while "A" is passed on
            // as the number 65.
            if (s.size() != 1) throw JsonException("String must be exactly one character long.");
            return Variant(int64_t(s[0]));
        };
        return t;
    }();
    return table;
}

void JsonMapper::RegisterExporter(const TypeInfo* type, ExporterFunc exporter) {
    std::lock_guard<std::mutex> g(tablesLock());
    customExporters()[type] = std::move(exporter);
}

void JsonMapper::UnregisterExporters() {
    std::lock_guard<std::mutex> g(tablesLock());
    customExporters().clear();
}

void JsonMapper::UnregisterImporters() {
    std::lock_guard<std::mutex> g(tablesLock());
    customImporters().clear();
}

bool JsonMapper::IsSerializedProperty(const PropertyInfo& p) {
    if (p.isStatic()) return false;
    if (p.isField()) return p.isPublic() || (p.flags & engine::PropSerializedProperty);
    // A property needs both accessors and the flag, even when public. One named Item is left out,
    // though a field of that name is kept.
    return p.get && p.set && (p.flags & engine::PropSerializedProperty) && p.name != "Item";
}

// Looks up under the lock, builds without it, then stores under it again. Two threads may both
// build a list; try_emplace keeps the first and both get the same reference. The list points into
// the registry's property entries, so these must stay in place once a type has been mapped, and
// members registered later are not picked up.
const std::vector<const PropertyInfo*>& JsonMapper::TypeProperties(const TypeInfo& type) {
    static std::unordered_map<const TypeInfo*, std::vector<const PropertyInfo*>> cache;
    {
        std::lock_guard<std::mutex> g(MetadataLock());
        if (auto it = cache.find(&type); it != cache.end()) return it->second;
    }
    std::vector<const PropertyInfo*> list;
    // Two passes over the whole base chain, so a property of a base class still comes before a
    // field of the derived class.
    for (bool fields : {false, true})
        for (const TypeInfo* t = &type; t; t = t->base)
            for (const auto& p : t->properties)
                if (p.isField() == fields && IsSerializedProperty(p)) list.push_back(&p);
    std::lock_guard<std::mutex> g(MetadataLock());
    return cache.try_emplace(&type, std::move(list)).first->second;
}

JsonType JsonMapper::TokenType(const JsonData& v) {
    switch (v.type()) {
        case JsonData::value_t::object: return JsonType::Object;
        case JsonData::value_t::array: return JsonType::Array;
        case JsonData::value_t::string: return JsonType::String;
        case JsonData::value_t::boolean: return JsonType::Boolean;
        case JsonData::value_t::number_integer: {
            int64_t i = v.get<int64_t>();
            return i >= INT32_MIN && i <= INT32_MAX ? JsonType::Int : JsonType::Long;
        }
        // The parser stores non-negative integers as unsigned, so 5 comes here and -5 goes to the
        // case above. 2147483647 is Int and 2147483648 is Long; 9223372036854775808 no longer fits
        // int64_t and counts as Double.
        case JsonData::value_t::number_unsigned: {
            uint64_t u = v.get<uint64_t>();
            return u <= INT32_MAX ? JsonType::Int : u <= uint64_t(INT64_MAX) ? JsonType::Long : JsonType::Double;
        }
        case JsonData::value_t::number_float: return JsonType::Double;
        default: return JsonType::None;
    }
}

// ---- writing ----

std::string JsonMapper::ToJson(const Variant& obj) {
    // Held for the whole write, exporters included, so text writes from other threads wait. The
    // overload that takes a writer doesn't lock.
    std::lock_guard<std::recursive_mutex> g(StaticWriterLock());
    JsonData out;
    WriteValue(obj, out, 0);
    return out.dump();
}

void JsonMapper::ToJson(const Variant& obj, JsonData& writer) { WriteValue(obj, writer, 0); }

JsonData JsonMapper::ToJsonData(const Variant& obj, bool) {
    // The tree comes from parsing the written text, so it passes the parser's depth check too. The
    // lock is let go between the two steps.
    std::string text = ToJson(obj);
    std::lock_guard<std::recursive_mutex> g(StaticWriterLock());
    return ToObject(text);
}

void JsonMapper::WriteMembers(void* self, const TypeInfo& type, JsonData& out, int depth) {
    // Runs before the first getter, so the object can bring its members up to date. An object with
    // a registered exporter doesn't pass through here and gets no such call.
    if (auto* cb = type.As<IJsonSerialization>(self)) cb->OnBeforeSerialize();
    // Set before the loop, so that a type with no readable members gives an empty object and not
    // null.
    out = JsonData::object();
    for (const PropertyInfo* p : TypeProperties(type)) {
        if (!p->get) continue;
        WriteValue(p->get(self), out[p->name], depth + 1);
    }
}

void JsonMapper::WriteValue(const Variant& obj, JsonData& out, int depth) {
    // The top value has depth 0, so 100 still passes and 101 throws. A cycle of objects written
    // member by member ends here instead of exhausting the stack.
    if (depth > maxNestingDepth) {
        const TypeInfo* t = TypeOf(obj);
        throw JsonException(fmt::format("Max allowed object depth reached while trying to export from type {0}",
                                        t             ? t->name
                                        : obj.IsNil() ? std::string("null")
                                                      : std::string(engine::VariantKindName(obj.kind()))));
    }
    switch (obj.kind()) {
        case VariantKind::Nil: out = nullptr; return;
        case VariantKind::Bool: out = obj.AsBool(); return;
        case VariantKind::Int: out = obj.AsInt(); return;
        case VariantKind::Number: out = obj.AsNumber(); return;
        case VariantKind::String: out = obj.AsString(); return;
        // Written as its number, which ReadValue can turn back into an EnumValue.
        case VariantKind::Enum: out = obj.AsEnum().value; return;
        case VariantKind::List: {
            out = JsonData::array();
            for (const Variant& e : obj.AsList()) WriteValue(e, out.emplace_back(), depth + 1);
            return;
        }
        case VariantKind::Object:
        case VariantKind::System: {
            // Dictionaries are matched by exact type before exporters are looked up, so an
            // exporter registered for VariantMap is used for no filled or empty map. A null map
            // pointer goes on to the check below and gives JSON null.
            if (obj.kind() == VariantKind::System && obj.AsSystem().type == &VariantMap::StaticType() &&
                obj.AsSystem().ptr) {
                out = JsonData::object();
                for (const auto& [key, value] : static_cast<const VariantMap*>(obj.AsSystem().ptr.get())->entries())
                    WriteValue(value, out[key], depth + 1);
                return;
            }
            void* self = SelfOf(obj);
            const TypeInfo* type = TypeOf(obj);
            if (!self || !type) {
                out = nullptr;
                return;
            }
            // Copied so that the lock is free during the call: an exporter may call ToJson for a
            // part of its object, which takes the same lock for this lookup.
            ExporterFunc exporter;
            {
                std::lock_guard<std::mutex> g(tablesLock());
                if (auto it = customExporters().find(type); it != customExporters().end()) exporter = it->second;
            }
            if (exporter) exporter(obj, out);
            else WriteMembers(self, *type, out, depth);
            return;
        }
        case VariantKind::Function: throw JsonException("A function can't be exported to JSON");
        default: break;
    }
    // Reached by kinds the switch doesn't name. Fields widen from float to double, so 0.1f is
    // written as 0.10000000149011612, which narrows back to the same float. A kind that isn't a
    // math value becomes null.
    if (MathValueFields::Is(obj.kind())) {
        auto names = MathValueFields::Names(obj.kind());
        auto f = MathValueFields::Split(obj);
        out = JsonData::object();
        for (size_t i = 0; i < names.size(); ++i) out[names[i]] = double(f[i]);
        return;
    }
    out = nullptr;
}

// ---- reading ----

JsonData JsonMapper::ToObject(std::string_view json) {
    // Depth of the value being started: the top value is at depth 0.
    auto limit = [](int depth, JsonData::parse_event_t event, JsonData&) {
        // Only containers are tested, as they open a new level. Depth 100 is allowed, so 101 of
        // them can be nested; one more throws before its content is read.
        if ((event == JsonData::parse_event_t::object_start || event == JsonData::parse_event_t::array_start) &&
            depth > maxNestingDepth)
            throw JsonException(
                fmt::format("Max allowed object depth ({0}) reached while reading JSON", maxNestingDepth));
        // True keeps the value; false would drop it from the tree.
        return true;
    };
    try {
        return JsonData::parse(json.begin(), json.end(), limit);
    } catch (const JsonData::exception& e) {
        // Rethrown so that callers meet malformed text as a JsonException, not as the JSON
        // library's own type.
        throw JsonException(e.what());
    }
}

Variant JsonMapper::ToObject(const ValueShape& type, std::string_view json) { return ReadValue(type, ToObject(json)); }

namespace {
// Trees handed in by callers are not depth-checked by the parser: map them no deeper either.
void CheckReadDepth(int depth) {
    // Scalars count here as well: an element inside 101 nested arrays is at depth 101 and throws.
    if (depth > JsonMapper::maxNestingDepth)
        throw JsonException(
            fmt::format("Max allowed object depth ({0}) reached while reading JSON", JsonMapper::maxNestingDepth));
}
}  // namespace

// The strict mapping. Null, objects and arrays are dealt with first; a scalar then gets three
// tries in order: a direct match, an importer, an enumeration. Whatever is left throws, and the
// caller gets no half-filled object.
Variant JsonMapper::ReadValue(const ValueShape& type, const JsonData& v, int depth) {
    CheckReadDepth(depth);
    JsonType tok = TokenType(v);
    if (v.is_null()) {
        if (!Nullable(type))
            throw JsonException(fmt::format("Can't assign null to an instance of type {0}", ShapeName(type)));
        return {};
    }
    if (tok == JsonType::Object) {
        if (MathValueFields::Is(type.kind)) {
            auto names = MathValueFields::Names(type.kind);
            // A name's position in names is also its slot here. Slots start at 0, so {"y": 2} read
            // as a Vector3 gives (0, 2, 0).
            std::array<float, 4> f{};
            for (auto& [name, value] : v.items()) {
                auto it = std::find(names.begin(), names.end(), name);
                if (it == names.end())
                    throw JsonException(
                        fmt::format("The type {0} doesn't have the property '{1}'", ShapeName(type), name));
                f[it - names.begin()] = float(ReadValue(engine::ShapeOf<float>(), value, depth + 1).AsNumber());
            }
            return MathValueFields::Join(type.kind, f);
        }
        if (IsDictionary(type)) {
            std::shared_ptr<VariantMap> map;
            Variant result = NewDictionary(map);
            for (auto& [name, value] : v.items()) map->Set(name, ReadValue(AnyShape(), value, depth + 1));
            return result;
        }
        const TypeInfo* t = type.kind == VariantKind::System ? type.registered() : nullptr;
        if (!t) {
            // There is no class to fill. An empty object passes as null or as the type's zero;
            // otherwise its first member is reported as unknown.
            if (!v.empty())
                throw JsonException(
                    fmt::format("The type {0} doesn't have the property '{1}'", ShapeName(type), v.begin().key()));
            return Nullable(type) ? Variant() : ZeroOf(type);
        }
        // Throws ArgumentError and not JsonException, since the missing factory belongs to the
        // type's registration and not to the text.
        if (!t->systemFactory) throw ArgumentError("type '" + t->name + "' has no parameterless constructor");
        engine::SystemObject inst = t->systemFactory();
        const ObjectMetadata& meta = GetObjectMetadata(*t);
        for (auto& [name, value] : v.items()) {
            auto it = meta.properties.find(name);
            if (it == meta.properties.end())
                throw JsonException(fmt::format("The type {0} doesn't have the property '{1}'", t->name, name));
            const PropertyInfo& p = *it->second;
            SetMember(p, inst.ptr.get(), ReadValue(p.shape ? *p.shape : AnyShape(), value, depth + 1));
        }
        // Called once the members present in the JSON are set. Nested objects have had their own
        // call by then, as ReadValue finishes them first.
        if (auto* cb = t->As<IJsonSerialization>(inst.ptr.get())) cb->OnAfterDeserialize();
        return Variant(std::move(inst));
    }
    if (tok == JsonType::Array) {
        if (type.kind != VariantKind::List && type.kind != VariantKind::Any)
            throw JsonException(fmt::format("Type {0} can't act as an array", ShapeName(type)));
        const ValueShape& elem = type.element ? *type.element() : AnyShape();
        VariantList list;
        for (const auto& e : v) list.push_back(ReadValue(elem, e, depth + 1));
        return Variant(std::move(list));
    }
    Variant value;
    // The scalar type that the token matches without conversion. Strings leave it None and are
    // compared by kind instead.
    ScalarType own = ScalarType::None;
    switch (tok) {
        case JsonType::Int:
            value = v.get<int64_t>();
            own = ScalarType::Int32;
            break;
        case JsonType::Long:
            value = v.get<int64_t>();
            own = ScalarType::Int64;
            break;
        case JsonType::Double:
            value = v.get<double>();
            own = ScalarType::Double;
            break;
        case JsonType::Boolean:
            value = v.get<bool>();
            own = ScalarType::Bool;
            break;
        case JsonType::String: value = v.get<std::string>(); break;
        default: return {};
    }
    // None is ruled out because shapes that aren't scalars carry it too, and a string would then
    // match them. A 5 for an int64 member isn't a direct match either: the token is Int32, so it
    // goes through an importer.
    bool assignable = type.kind == VariantKind::Any || (own != ScalarType::None && type.scalar == own) ||
                      (tok == JsonType::String && type.kind == VariantKind::String);
    if (assignable) return value;
    ImporterFunc importer;
    // The C++ type is the key of the inner table; without it neither table can be searched.
    if (type.cpp) {
        std::lock_guard<std::mutex> g(tablesLock());
        using Table = std::map<JsonType, std::map<std::type_index, ImporterFunc>>;
        // The custom table comes first, so a registered importer replaces the built-in one for the
        // same token and type. It can't replace a direct match, such as an Int token for an int32
        // member, which has already returned.
        for (const Table* table : {static_cast<const Table*>(&customImporters()), &baseImporters()}) {
            auto outer = table->find(tok);
            if (outer == table->end()) continue;
            auto inner = outer->second.find(std::type_index(*type.cpp));
            if (inner != outer->second.end()) {
                importer = inner->second;
                break;
            }
        }
    }
    if (importer) return importer(v);
    // Comes after the importers, so one registered for the enumeration type takes precedence.
    if (type.kind == VariantKind::Enum && (tok == JsonType::Int || tok == JsonType::Long))
        return engine::EnumValue{type.registered(), value.AsInt()};
    throw JsonException(fmt::format("Can't assign value '{0}' (type {1}) to type {2}",
                                    tok == JsonType::String ? value.AsString() : v.dump(), TokenName(tok),
                                    ShapeName(type)));
}

// The lenient mapping. It uses no importers, and null gives Nil for any shape; SetMember later
// turns that into zero where a member can't hold null.
Variant JsonMapper::ReadObject(const ValueShape& type, const JsonData& v, int depth) {
    CheckReadDepth(depth);
    if (v.is_null()) return {};
    switch (TokenType(v)) {
        case JsonType::Object: {
            if (MathValueFields::Is(type.kind)) {
                auto names = MathValueFields::Names(type.kind);
                std::array<float, 4> f{};
                // Goes by the known names and not by the JSON members, so extra ones are ignored
                // and missing or non-numeric ones stay 0: {"x": 1, "q": 5} read as a Vector2 gives
                // (1, 0).
                for (size_t i = 0; i < names.size(); ++i)
                    if (auto it = v.find(names[i]); it != v.end() && it->is_number()) f[i] = it->get<float>();
                return MathValueFields::Join(type.kind, f);
            }
            if (IsDictionary(type)) {
                std::shared_ptr<VariantMap> map;
                Variant result = NewDictionary(map);
                for (auto& [name, value] : v.items()) map->Set(name, ReadObject(AnyShape(), value, depth + 1));
                return result;
            }
            const TypeInfo* t = type.kind == VariantKind::System ? type.registered() : nullptr;
            // Nothing can be built for this shape, so the whole subtree is dropped and Nil
            // returned, where the strict read throws for a class without a factory.
            if (!t || t->isAbstract || !t->systemFactory) return {};
            engine::SystemObject inst = t->systemFactory();
            const ObjectMetadata& meta = GetObjectMetadata(*t);
            for (auto& [name, value] : v.items()) {
                auto it = meta.properties.find(name);
                // Skipped before its value is mapped, so nothing inside an unknown member can make
                // the read fail.
                if (it == meta.properties.end()) continue;
                const PropertyInfo& p = *it->second;
                SetMember(p, inst.ptr.get(), ReadObject(p.shape ? *p.shape : AnyShape(), value, depth + 1));
            }
            if (auto* cb = t->As<IJsonSerialization>(inst.ptr.get())) cb->OnAfterDeserialize();
            return Variant(std::move(inst));
        }
        case JsonType::Array: {
            // An array for a shape that is neither list nor Any throws even in the lenient read.
            if (type.kind != VariantKind::List && type.kind != VariantKind::Any)
                throw Error("Json array only support array and List<>");
            const ValueShape& elem = type.element ? *type.element() : AnyShape();
            VariantList list;
            for (const auto& e : v) list.push_back(ReadObject(elem, e, depth + 1));
            return Variant(std::move(list));
        }
        // Scalars come back in the kind of their token; the shape is consulted only to choose
        // between float and double below.
        case JsonType::String: return v.get<std::string>();
        case JsonType::Int:
        case JsonType::Long: return v.get<int64_t>();
        case JsonType::Double:
            return type.scalar == ScalarType::Float ? Variant(v.get<float>()) : Variant(v.get<double>());
        case JsonType::Boolean: return v.get<bool>();
        default: return {};
    }
}

}  // namespace vantor::CoreFoundation
