/*
 * Turns a Variant graph into class records for NrbfWriter and rebuilds a graph from the records
 * NrbfReader parses. Serialize walks the graph for cycles, then gives the writer a callback that
 * fills one SerializationInfo per object, from a surrogate if the selector has one, else from the
 * boxed, enum or registered-field branch. Deserialize runs the reverse path through GraphBuilder,
 * which chooses how to decode by the record's class name. Engine objects don't enter the bytes: a
 * record holds only an index into the serializer's side list, so bytes and list must travel
 * together.
 */
#include "framework/serializer/USerializer.h"

#include <unordered_map>
#include <unordered_set>

#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "framework/mapping/MathValueFields.h"
#include "framework/serializer/NrbfWriter.h"

namespace vantor::CoreFoundation {

using engine::ShapeOf;
using engine::TypeInfo;
using engine::Variant;
using engine::VariantKind;

namespace {

// Primitives that stand alone (the root value) are boxed in a class record of one member.
struct Boxed {
    const char* name;
    const engine::ValueShape& shape;
};
// Null for every other kind. An Int goes out as 64 bits and a Number as a double, whatever width
// the value had before it became a Variant.
const Boxed* BoxedFor(VariantKind k) {
    static const Boxed b{"System.Boolean", ShapeOf<bool>()}, i{"System.Int64", ShapeOf<int64_t>()},
        d{"System.Double", ShapeOf<double>()};
    return k == VariantKind::Bool ? &b : k == VariantKind::Int ? &i : k == VariantKind::Number ? &d : nullptr;
}
// Reading takes more names than BoxedFor writes: a System.Int32 record is unwrapped too, although
// this code boxes integers only as System.Int64.
bool IsBoxedName(std::string_view n) {
    static const std::unordered_set<std::string_view> names{
        "System.Boolean", "System.Byte",   "System.SByte", "System.Char",   "System.Int16",  "System.UInt16",
        "System.Int32",   "System.UInt32", "System.Int64", "System.UInt64", "System.Single", "System.Double"};
    return names.count(n) > 0;
}

// The fields the serializer stores for a registered class: instance fields, nearest class first.
template <class F>
void ForEachStoredField(const TypeInfo& type, F&& f) {
    for (const TypeInfo* t = &type; t; t = t->base)
        for (const auto& p : t->properties)
            if (p.isField() && !p.isStatic() && !(p.flags & engine::PropNonSerialized) && p.get && p.set) f(p);
}

const TypeInfo* EngineValueType(std::string_view name) { return NrbfEngineValueType(name); }
// The lookup goes by name; comparing the TypeInfo pointers then rejects another type that merely
// carries the same name.
bool IsEngineValue(const Variant& v) {
    return v.kind() == VariantKind::System && v.AsSystem().type &&
           EngineValueType(v.AsSystem().type->name) == v.AsSystem().type;
}

[[noreturn]] void Malformed(const std::string& what) { throw FormatError("serialized data: " + what); }

// Graphs are written acyclic: a reader could only rebuild a cycle as shared objects owning each
// other (never freed), so a cycle is refused before any byte is written, naming the class that
// closes it. Shared references without a cycle are fine.
class CycleCheck {
public:
    // Depth-first walk: onPath_ holds the ancestors of the current value, done_ the values whose
    // whole subtree has been checked. If A holds B and C and both hold D, D is walked under B and
    // found in done_ under C, so sharing passes; if D held A, A would still be on the path and the
    // walk would throw. Values without an identity, and null system objects, end the walk at once.
    void Walk(const Variant& v) {
        const void* key = nullptr;
        if (v.kind() == VariantKind::System) key = v.AsSystem().ptr.get();
        else if (v.kind() == VariantKind::List) key = &v.AsList();
        if (!key || done_.count(key)) return;
        if (!onPath_.insert(key).second) {
            const std::string what = v.kind() == VariantKind::List ? std::string("a list")
                                     : v.AsSystem().type           ? v.AsSystem().type->name
                                                                   : std::string("an object");
            throw InvalidOperationError("the object graph has a reference cycle through " + what +
                                        "; cycles can't be serialized");
        }
        if (v.kind() == VariantKind::List) {
            for (const Variant& e : v.AsList()) Walk(e);
        } else if (const TypeInfo* t = v.AsSystem().type) {
            void* self = v.AsSystem().ptr.get();
            ForEachStoredField(*t, [&](const engine::PropertyInfo& p) { Walk(p.get(self)); });
        }
        // Moved to done_ only after the children, since an entry there means that nothing below
        // can lead back to it.
        onPath_.erase(key);
        done_.insert(key);
    }

private:
    std::unordered_set<const void*> onPath_, done_;
};

// Rebuilds the graph from the parsed records. Shared references stay shared; a reference back
// into an object still being built (a cycle) is refused, as is any class the registry lacks.
class GraphBuilder {
public:
    GraphBuilder(const NrbfReader& reader, USerializeSelector& selector) : reader_(reader), selector_(selector) {}

    // Builds each record once and returns the stored result for later references, which is how
    // sharing survives. An id enters done_ only when its record is complete, so one found in
    // building_ is an ancestor: with 1 referring to 2 and 2 back to 1, the second Build(1) finds 1
    // still open and throws. The root starts at depth 0, and a depth equal to the limit still
    // passes.
    Variant Build(int32_t id, int depth) {
        if (depth > reader_.limits().maxReferenceDepth) Malformed("references nested too deep");
        if (auto it = done_.find(id); it != done_.end()) return it->second;
        if (!building_.insert(id).second) Malformed("reference cycle at object " + std::to_string(id));
        Variant v = Make(reader_.Get(id), depth);
        building_.erase(id);
        done_.emplace(id, v);
        return v;
    }

private:
    Variant FromSlot(const NrbfReader::Slot& s, int depth) {
        switch (s.kind) {
            case NrbfReader::Slot::Value: return s.value;
            // Only following a reference adds a level; values stored in the slot itself cost none.
            case NrbfReader::Slot::Ref: return Build(s.ref, depth + 1);
            default: return {};
        }
    }

    Variant Make(const NrbfReader::Record& r, int depth) {
        if (r.kind == NrbfReader::Record::String) return r.text;
        if (r.kind == NrbfReader::Record::Array) {
            engine::VariantList list;
            list.reserve(r.slots.size());
            for (const auto& s : r.slots) list.push_back(FromSlot(s, depth));
            return Variant(std::move(list));
        }
        const auto& meta = *r.meta;
        SerializationInfo info;
        info.typeName = meta.typeName;
        info.library = meta.library;
        // Slot i holds the value of name i. Members are built before the class name is examined
        // because a surrogate needs the complete info, so an error in a nested object surfaces
        // before one about this type.
        for (size_t i = 0; i < meta.names.size(); ++i) info.AddValue(meta.names[i], FromSlot(r.slots[i], depth));

        // Surrogates are asked first, so math values, engine value types and engine object classes
        // never reach the registry factory below.
        if (ISerializationSurrogate* s = selector_.GetSurrogateByName(meta.typeName)) return s->SetObjectData(info);
        if (IsBoxedName(meta.typeName)) {
            const Variant* v = info.Find("m_value");
            if (!v) Malformed("boxed " + meta.typeName + " without a value");
            return *v;
        }
        const TypeInfo* t = engine::TypeRegistry::Instance().Find(meta.typeName);
        // The name is compared again so that a lookup answering with a type of another name is
        // refused.
        if (!t || t->name != meta.typeName) Malformed("type '" + meta.typeName + "' is not registered");
        if (t->kind == engine::TypeKind::Enum) {
            const Variant* v = info.Find("value__");
            if (!v || !v->IsNumeric()) Malformed("enum " + meta.typeName + " without a value");
            return engine::EnumValue{t, v->AsInt()};
        }
        if (t->kind != engine::TypeKind::System || !t->systemFactory || t->isAbstract)
            Malformed("type '" + meta.typeName + "' can't be deserialized");
        engine::SystemObject obj = t->systemFactory();
        // Driven by the record, not the type: with members a and b stored and fields b and c
        // declared, a is skipped, b is set and c keeps what the factory gave it. The filter also
        // stops a record from writing to static, non-field or non-serialized properties.
        for (const auto& e : info.entries) {
            const engine::PropertyInfo* p = t->FindProperty(e.name);
            if (!p || !p->isField() || p->isStatic() || !p->set || (p->flags & engine::PropNonSerialized)) continue;
            if (e.value.IsNil() && p->shape &&
                !(p->shape->kind == VariantKind::String || p->shape->kind == VariantKind::List ||
                  p->shape->kind == VariantKind::System || p->shape->kind == VariantKind::Object ||
                  p->shape->kind == VariantKind::Any))
                continue;  // a null for a value member keeps its default
            // A setter's error is rethrown as a format error that names the class and member, so
            // the bad entry can be found in a large graph.
            try {
                p->set(obj.ptr.get(), e.value);
            } catch (const Error& err) {
                Malformed("member " + meta.typeName + "." + e.name + ": " + err.what());
            }
        }
        return Variant(std::move(obj));
    }

    const NrbfReader& reader_;
    USerializeSelector& selector_;
    std::unordered_map<int32_t, Variant> done_;
    std::unordered_set<int32_t> building_;
};

}  // namespace

UGeneralSurrogate UGeneralSurrogate::Default;  // no state of its own

namespace {
struct USerializerState {
    // Empty means that engine objects are indexed as they are.
    std::function<engine::Object*(engine::Object*)> uObjectSelector;
    NrbfReader::Limits limits;
};
engine::StateSlot<USerializerState> userializerState;
USerializerState& USerializerS() { return userializerState.Get("USerializer"); }
}  // namespace

VANTOR_STATE(kUSerializerState, "USerializer", userializerState);

std::function<engine::Object*(engine::Object*)>& USerializeSelector::UObjectSelector() {
    return USerializerS().uObjectSelector;
}

// Expects a System value to have a type, which GetSurrogate ensures through IsEngineValue. Any
// other kind is taken as a math value and split into floats, with names and components in the same
// order.
void UGeneralSurrogate::GetObjectData(const Variant& obj, SerializationInfo& info) {
    if (obj.kind() == VariantKind::System) {
        const engine::SystemObject& so = obj.AsSystem();
        info.typeName = so.type->name;
        info.library = kNrbfEngineLibrary;
        ForEachStoredField(*so.type,
                           [&](const engine::PropertyInfo& p) { info.AddValue(p.name, p.get(so.ptr.get()), p.shape); });
        return;
    }
    info.typeName = NrbfMathTypeName(obj.kind());
    info.library = kNrbfEngineLibrary;
    auto names = MathValueFields::Names(obj.kind());
    auto f = MathValueFields::Split(obj);
    for (size_t i = 0; i < names.size(); ++i) info.AddValue(names[i], f[i], &ShapeOf<float>());
}

// The reverse of GetObjectData, chosen by the record's class name. Here the type's own fields
// drive the loop, so extra members in the record are ignored.
Variant UGeneralSurrogate::SetObjectData(const SerializationInfo& info) {
    if (const TypeInfo* t = EngineValueType(info.typeName)) {
        engine::SystemObject obj = t->systemFactory();
        ForEachStoredField(*t, [&](const engine::PropertyInfo& p) {
            const Variant* v = info.Find(p.name);
            if (!v || v->IsNil()) return;  // a missing or null member keeps its default
            try {
                p.set(obj.ptr.get(), *v);
            } catch (const Error& err) {
                Malformed("member " + info.typeName + "." + p.name + ": " + err.what());
            }
        });
        return Variant(std::move(obj));
    }
    VariantKind k = NrbfMathKind(info.typeName);
    auto names = MathValueFields::Names(k);
    // Starts zeroed, so a component missing from the record reads as 0, while one that is present
    // but not numeric is refused.
    std::array<float, 4> f{};
    for (size_t i = 0; i < names.size(); ++i) {
        const Variant* v = info.Find(names[i]);
        if (!v) continue;
        if (!v->IsNumeric()) Malformed(info.typeName + "." + names[i] + " is not a number");
        f[i] = float(v->AsNumber());
    }
    return MathValueFields::Join(k, f);
}

// The object is remapped before the search, so the index and the type name both describe the
// replacement. From an empty side list, the first object gets 0, a second gets 1, and the first
// met again gets 0. A null object, or a selector that returns null, is stored as -1 under the base
// object type's name and adds nothing to the list.
void UObjectSurrogate::GetObjectData(const Variant& obj, SerializationInfo& info) {
    engine::Object* o = obj.AsObject();
    if (o && USerializerS().uObjectSelector) o = USerializerS().uObjectSelector(o);
    int32_t index = -1;
    if (o) {
        auto& list = uSerializer_.VantorObjects();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == o) index = int32_t(i);
        if (index < 0) {
            index = int32_t(list.size());
            list.emplace_back(o);
        }
    }
    info.typeName = o ? o->GetType().name : engine::Object::StaticType().name;
    info.library = kNrbfSystemLibrary;
    info.AddValue("_objectindex", index, &ShapeOf<int32_t>());
}

Variant UObjectSurrogate::SetObjectData(const SerializationInfo& info) {
    const Variant* v = info.Find("_objectindex");
    if (!v || !v->IsNumeric()) Malformed(info.typeName + " without an object index");
    int64_t index = v->AsInt();
    const auto& list = uSerializer_.VantorObjects();
    // This is how the -1 of a null object comes back as nil; an index beyond the present list
    // gives nil as well.
    if (index < 0 || index >= int64_t(list.size())) return {};
    return Variant(list[size_t(index)]);
}

// Null means that Serialize fills the record itself. The object surrogate is a member bound to one
// serializer, so the returned pointer must not outlive the selector.
ISerializationSurrogate* USerializeSelector::GetSurrogate(const Variant& obj) {
    if (MathValueFields::Is(obj.kind()) || IsEngineValue(obj)) return &UGeneralSurrogate::Default;
    if (obj.kind() == VariantKind::Object) return &objectSurrogate_;
    return nullptr;
}

ISerializationSurrogate* USerializeSelector::GetSurrogateByName(std::string_view typeName) {
    // Nil from NrbfMathKind means that the name is not a math type.
    if (NrbfMathKind(typeName) != VariantKind::Nil || EngineValueType(typeName)) return &UGeneralSurrogate::Default;
    const TypeInfo* t = engine::TypeRegistry::Instance().Find(typeName);
    // Enums and plain registered classes get no surrogate and fall through to GraphBuilder::Make.
    if (t && t->name == typeName && t->kind == engine::TypeKind::Class) return &objectSurrogate_;
    return nullptr;
}

VANTOR_DEFINE_SYSTEM_TYPE(USerializer, "USerializer", void)
void USerializer::Bind(engine::ClassBuilder<USerializer>& b) {
    // The stored form has no separate "absent" state: missing bytes read as an empty vector, and
    // an empty vector is stored as missing.
    b.Property(
         "bytes", [](USerializer& s) { return s.bytes_ ? *s.bytes_ : std::vector<uint8_t>{}; },
         [](USerializer& s, std::vector<uint8_t> v) {
             if (v.empty()) s.bytes_.reset();
             else s.bytes_ = std::move(v);
             // Drops the cached graph so that Instance decodes the new bytes.
             s.instance_ = {};
         },
         engine::PropSerialized | engine::PropField)
        .Field("uObjects", &USerializer::uObjects_);
}

NrbfReader::Limits& USerializer::limits() { return USerializerS().limits; }

// A nil value returns early and leaves any earlier bytes in place. The cycle check must precede
// the writer, whose callback can already append to the side list. bytes_ is assigned after Write
// returns, so an exception keeps the old bytes, though the list may have grown by then.
void USerializer::Serialize(const Variant& value) {
    if (value.IsNil()) return;
    CycleCheck().Walk(value);
    USerializeSelector selector(*this);
    NrbfWriter writer([&](const Variant& obj, SerializationInfo& info) {
        // Must come before the System branch below, which would also match engine value types and
        // file them under the other library name.
        if (ISerializationSurrogate* s = selector.GetSurrogate(obj)) {
            s->GetObjectData(obj, info);
            return;
        }
        if (const Boxed* b = BoxedFor(obj.kind())) {
            info.typeName = b->name;
            info.AddValue("m_value", obj, &b->shape);
            return;
        }
        if (obj.kind() == VariantKind::Enum) {
            const TypeInfo* t = obj.AsEnum().type;
            if (!t) throw Error("an enum of an unregistered type can't be serialized");
            // The value is written with a 32-bit shape, so 2147483648 is refused here instead of
            // being cut down.
            if (obj.AsEnum().value < INT32_MIN || obj.AsEnum().value > INT32_MAX)
                throw Error("enum value out of the 32-bit range");
            info.typeName = t->name;
            info.library = kNrbfSystemLibrary;
            info.AddValue("value__", obj.AsEnum().value, &ShapeOf<int32_t>());
            return;
        }
        if (obj.kind() == VariantKind::System) {
            const engine::SystemObject& so = obj.AsSystem();
            if (!so.type) throw Error("an object of an unregistered type can't be serialized");
            info.typeName = so.type->name;
            info.library = kNrbfSystemLibrary;
            ForEachStoredField(
                *so.type, [&](const engine::PropertyInfo& p) { info.AddValue(p.name, p.get(so.ptr.get()), p.shape); });
            return;
        }
        throw Error(std::string("a value of kind ") + engine::VariantKindName(obj.kind()) + " can't be serialized");
    });
    bytes_ = writer.Write(value);
}

Variant USerializer::Deserialize() {
    if (!bytes_ || bytes_->empty()) return {};
    // The builder keeps references to the reader and the selector, so both are declared before it
    // and live until Build returns.
    NrbfReader reader(*bytes_, limits());
    USerializeSelector selector(*this);
    GraphBuilder builder(reader, selector);
    return builder.Build(reader.rootId(), 0);
}

const Variant& USerializer::Instance() {
    // Decodes on first use and then hands out the same graph, unlike Deserialize. A nil result
    // can't be told from "not decoded yet", so it is tried again on the next call.
    if (instance_.IsNil()) instance_ = Deserialize();
    return instance_;
}

}  // namespace vantor::CoreFoundation
