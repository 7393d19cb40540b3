/*
 * Turns a graph of Variants into a byte stream of tagged, little-endian records, and maps the
 * engine's scalar, math and value types to stream tags and names. Write emits the header and the
 * root's body, then drains a queue of bodies that slots have so far only referred to by id. Body
 * sends lists to ArrayRecord and has describe_ turn other values into entries for ClassRecord;
 * both write raw primitives directly and pass other slots to SlotValue. Objects, strings and
 * libraries draw ids from one counter, and the maps of ids, libraries and classes decide whether
 * something is written in full or by id.
 */
#include "framework/serializer/NrbfWriter.h"

#include <cstring>

#include "engine/curves/AnimationCurve.h"
#include "engine/curves/Gradient.h"
#include "framework/mapping/MathValueFields.h"

namespace vantor::CoreFoundation {

using engine::ValueShape;
using engine::Variant;
using engine::VariantKind;

// None means the scalar has no primitive tag; TypeOf relies on that to go on and try the
// non-primitive shapes.
NrbfPrimitiveType NrbfPrimitiveOf(engine::ScalarType s) {
    using S = engine::ScalarType;
    using P = NrbfPrimitiveType;
    switch (s) {
        case S::Bool: return P::Boolean;
        case S::Char: return P::Char;
        case S::Int8: return P::SByte;
        case S::UInt8: return P::Byte;
        case S::Int16: return P::Int16;
        case S::UInt16: return P::UInt16;
        case S::Int32: return P::Int32;
        case S::UInt32: return P::UInt32;
        case S::Int64: return P::Int64;
        case S::UInt64: return P::UInt64;
        case S::Float: return P::Single;
        case S::Double: return P::Double;
        case S::None: break;
    }
    return P::None;
}

// These sizes have to agree with the bytes NrbfWriter::Primitive emits for the same tag; TimeSpan
// and DateTime count 8 because they are written as a raw 64-bit integer.
size_t NrbfPrimitiveSize(NrbfPrimitiveType t) {
    using P = NrbfPrimitiveType;
    switch (t) {
        case P::Boolean:
        case P::Byte:
        case P::SByte: return 1;
        case P::Int16:
        case P::UInt16: return 2;
        case P::Int32:
        case P::UInt32:
        case P::Single: return 4;
        case P::Int64:
        case P::UInt64:
        case P::Double:
        case P::TimeSpan:
        case P::DateTime: return 8;
        default: return 0;
    }
}

std::string NrbfMathTypeName(VariantKind k) {
    return std::string(kNrbfEngineLibrary) + "." + engine::VariantKindName(k);
}

// Compares against the names NrbfMathTypeName builds, so the two directions can't drift apart. A
// kind that is not in this list comes back as Nil even though NrbfMathTypeName can name it.
VariantKind NrbfMathKind(std::string_view typeName) {
    for (VariantKind k : {VariantKind::Vector2, VariantKind::Vector3, VariantKind::Vector4, VariantKind::Quaternion,
                          VariantKind::Color, VariantKind::Rect})
        if (typeName == NrbfMathTypeName(k)) return k;
    return VariantKind::Nil;
}

// Returns the address of the type's own static TypeInfo, which lets TypeOf compare pointers and
// not just names.
const engine::TypeInfo* NrbfEngineValueType(std::string_view typeName) {
    for (const engine::TypeInfo* t : {&engine::AnimationCurve::StaticType(), &engine::Gradient::StaticType()})
        if (t->name == typeName) return t;
    return nullptr;
}

void NrbfWriter::PutLengthPrefixedString(std::vector<uint8_t>& out, std::string_view s) {
    // The length in 7-bit groups, low group first; the high bit says another group follows.
    uint32_t n = static_cast<uint32_t>(s.size());
    // The body runs at least once, so an empty string still gets its single 0 length byte. A
    // length of 300 gives AC 02: the low seven bits are 2C, with the high bit set because 2
    // remains.
    do {
        uint8_t b = n & 0x7F;
        n >>= 7;
        out.push_back(n ? uint8_t(b | 0x80) : b);
    } while (n);
    out.insert(out.end(), s.begin(), s.end());
}

void NrbfWriter::I32(int32_t v) {
    // Shifting the unsigned value byte by byte fixes the order as low byte first whatever the
    // host's byte order; 1 becomes 01 00 00 00.
    for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

void NrbfWriter::I64(int64_t v) {
    for (int i = 0; i < 8; ++i) out_.push_back(uint8_t(uint64_t(v) >> (8 * i)));
}

// Writes only the value's bytes, with no tag. The caller must already have put the type where a
// reader finds it: in the class metadata, the array header or a MemberPrimitiveTyped record.
void NrbfWriter::Primitive(NrbfPrimitiveType t, const Variant& v) {
    using P = NrbfPrimitiveType;
    switch (t) {
        case P::Boolean: U8(v.AsBool() ? 1 : 0); return;
        case P::Byte:
        // Signed and unsigned share a case because only the low bits are kept: -1 as SByte is
        // written as FF, the same byte as 255 as Byte.
        case P::SByte: U8(uint8_t(v.AsInt())); return;
        case P::Int16:
        case P::UInt16: {
            uint16_t x = uint16_t(v.AsInt());
            U8(uint8_t(x));
            U8(uint8_t(x >> 8));
            return;
        }
        case P::Int32:
        case P::UInt32: I32(int32_t(uint32_t(v.AsInt()))); return;
        case P::Int64:
        case P::UInt64:
        case P::TimeSpan:
        case P::DateTime: I64(v.AsInt()); return;
        case P::Single: {
            float f = float(v.AsNumber());
            uint32_t bits;
            // Copies the bit pattern, so the float goes out as its IEEE bits and not as a
            // converted integer; 1.0f is 3F800000, written 00 00 80 3F.
            std::memcpy(&bits, &f, 4);
            I32(int32_t(bits));
            return;
        }
        case P::Double: {
            double d = v.AsNumber();
            int64_t bits;
            std::memcpy(&bits, &d, 8);
            I64(bits);
            return;
        }
        case P::Char: {
            // A UTF-16 unit, as UTF-8.
            uint32_t c = uint32_t(v.AsInt()) & 0xFFFF;
            if (c < 0x80) U8(uint8_t(c));
            else if (c < 0x800) {
                U8(uint8_t(0xC0 | (c >> 6)));
                U8(uint8_t(0x80 | (c & 0x3F)));
            } else {
                // Units from 0x800 up take three bytes: 0x20AC is written as E2 82 AC.
                U8(uint8_t(0xE0 | (c >> 12)));
                U8(uint8_t(0x80 | ((c >> 6) & 0x3F)));
                U8(uint8_t(0x80 | (c & 0x3F)));
            }
            return;
        }
        default: throw Error("primitive type " + std::to_string(int(t)) + " can't be written");
    }
}

// Works out the declared type a member has in the class metadata, from its shape alone and never
// from the value. Without a shape, or with Any, the default Object stays, and the slot's own
// record then tells the type.
NrbfWriter::MemberType NrbfWriter::TypeOf(const ValueShape* shape) {
    MemberType m;
    if (!shape || shape->kind == VariantKind::Any) return m;
    auto primitive = [](const ValueShape& s) {
        // An explicit scalar wins over the kind, so an Int shape with scalar Int16 is written in 2
        // bytes; only without one does it widen to Int64.
        if (s.scalar != engine::ScalarType::None) return NrbfPrimitiveOf(s.scalar);
        switch (s.kind) {
            case VariantKind::Enum: return NrbfPrimitiveType::Int32;
            case VariantKind::Bool: return NrbfPrimitiveType::Boolean;
            case VariantKind::Int: return NrbfPrimitiveType::Int64;
            case VariantKind::Number: return NrbfPrimitiveType::Double;
            default: return NrbfPrimitiveType::None;
        }
    };
    if ((m.primitive = primitive(*shape)) != NrbfPrimitiveType::None) {
        m.binary = NrbfBinaryType::Primitive;
        return m;
    }
    switch (shape->kind) {
        case VariantKind::String: m.binary = NrbfBinaryType::String; return m;
        case VariantKind::Object:
        case VariantKind::System:
            // A shape with no registered type keeps the Object tag, since a Class tag needs a name
            // and a library to go with it.
            if (const engine::TypeInfo* t = shape->registered()) {
                m.binary = NrbfBinaryType::Class;
                m.className = t->name;
                // Comparing the pointer as well as looking up the name keeps a different type that
                // happens to share a curve's or gradient's name out of the engine library.
                m.library = NrbfEngineValueType(t->name) == t ? kNrbfEngineLibrary : kNrbfSystemLibrary;
            }
            return m;
        case VariantKind::List: {
            const ValueShape* e = shape->element ? shape->element() : nullptr;
            if (e && (m.primitive = primitive(*e)) != NrbfPrimitiveType::None)
                m.binary = NrbfBinaryType::PrimitiveArray;
            else if (e && e->kind == VariantKind::String) m.binary = NrbfBinaryType::StringArray;
            else m.binary = NrbfBinaryType::ObjectArray;
            return m;
        }
        case VariantKind::Function: throw Error("a function can't be serialized");
        default: break;
    }
    if (MathValueFields::Is(shape->kind)) {
        m.binary = NrbfBinaryType::Class;
        m.className = NrbfMathTypeName(shape->kind);
        m.library = kNrbfEngineLibrary;
    }
    return m;
}

bool NrbfWriter::IsReference(const Variant& v) {
    return v.kind() == VariantKind::System || v.kind() == VariantKind::List || v.kind() == VariantKind::Object;
}

// The address serves as the key for sharing, so an object must keep its address, and no other may
// take it over, while the graph is being written. A null key means the value is never matched with
// an earlier one.
const void* NrbfWriter::Identity(const Variant& v) {
    switch (v.kind()) {
        case VariantKind::System: return v.AsSystem().ptr.get();
        case VariantKind::List: return &v.AsList();
        case VariantKind::Object: return v.AsObject();  // null for a destroyed object: never shared
        default: return nullptr;
    }
}

// The id is stored before the body is written, which is what ends cycles: if A refers to B and B
// back to A, the second meeting with A finds its id and queues nothing. The shape of the first use
// is the one the body is written with.
int32_t NrbfWriter::ReferenceId(const Variant& v, const ValueShape* shape) {
    const void* key = Identity(v);
    if (key)
        if (auto it = ids_.find(key); it != ids_.end()) return it->second;
    int32_t id = NewId();
    if (key) ids_.emplace(key, id);
    pending_.push_back({id, v, shape});
    return id;
}

// Writes a BinaryLibrary record into the stream on the first use of a name, so it may only be
// called between records, never after a record's tag has gone out.
int32_t NrbfWriter::Library(const std::string& name) {
    if (auto it = libraries_.find(name); it != libraries_.end()) return it->second;
    int32_t id = NewId();
    libraries_.emplace(name, id);
    U8(uint8_t(NrbfRecordType::BinaryLibrary));
    I32(id);
    Str(name);
    return id;
}

std::vector<uint8_t> NrbfWriter::Write(const Variant& root) {
    out_.clear();
    int32_t rootId = NewId();
    U8(uint8_t(NrbfRecordType::SerializedStreamHeader));
    I32(rootId);
    I32(-1);  // header id
    I32(1);  // major version
    I32(0);  // minor version
    // A root string is written here because StringRecord would draw a fresh id, and the header has
    // already announced rootId.
    if (root.kind() == VariantKind::String) {
        U8(uint8_t(NrbfRecordType::BinaryObjectString));
        I32(rootId);
        Str(root.AsString());
    } else {
        // Registers the root before its body, so a member that points back to it becomes a
        // reference to rootId and not a second copy.
        if (const void* key = Identity(root)) ids_.emplace(key, rootId);
        Body(rootId, root, nullptr);
        // Bodies queued while writing may queue more; the list grows as it is walked.
        for (size_t i = 0; i < pending_.size(); ++i) {
            // A copy, not a reference: Body can push to pending_, and a reallocation would leave a
            // reference dangling.
            Pending p = pending_[i];
            Body(p.id, p.value, p.shape);
        }
    }
    U8(uint8_t(NrbfRecordType::MessageEnd));
    return std::move(out_);
}

void NrbfWriter::Body(int32_t id, const Variant& v, const ValueShape* shape) {
    if (v.kind() == VariantKind::List) {
        ArrayRecord(id, v, shape);
        return;
    }
    SerializationInfo info;
    describe_(v, info);
    ClassRecord(id, info);
}

// Writes the metadata in full for the first record of a type name and refers to that record's id
// afterwards. Entries for one type name must therefore keep the same names, order and shapes each
// time, because later records carry values only.
void NrbfWriter::ClassRecord(int32_t id, const SerializationInfo& info) {
    std::vector<MemberType> types;
    types.reserve(info.entries.size());
    for (const auto& e : info.entries) types.push_back(TypeOf(e.shape));
    int32_t libraryId = info.library.empty() ? 0 : Library(info.library);
    std::vector<int32_t> memberLibraries;
    // Libraries are settled before the class tag below, since a new one emits its own record and
    // would otherwise land in the middle of this one. Ids start at 1, so 0 can stand for no
    // library.
    for (const auto& t : types) memberLibraries.push_back(t.binary == NrbfBinaryType::Class ? Library(t.library) : 0);

    if (auto it = classes_.find(info.typeName); it != classes_.end()) {
        U8(uint8_t(NrbfRecordType::ClassWithId));
        I32(id);
        I32(it->second);
    } else {
        // Registered before the members are written, so a record of the same type nested in place
        // can already refer to this metadata.
        classes_.emplace(info.typeName, id);
        U8(uint8_t(info.library.empty() ? NrbfRecordType::SystemClassWithMembersAndTypes
                                        : NrbfRecordType::ClassWithMembersAndTypes));
        I32(id);
        Str(info.typeName);
        I32(int32_t(info.entries.size()));
        for (const auto& e : info.entries) Str(e.name);
        for (const auto& t : types) U8(uint8_t(t.binary));
        // Extra type details form a second run after the whole run of tags. Members of type Int32,
        // String and Class give the tags 00 01 04, then 08 for the Int32, nothing for the string,
        // and a name and library id for the class.
        for (size_t i = 0; i < types.size(); ++i) {
            const MemberType& t = types[i];
            if (t.binary == NrbfBinaryType::Primitive || t.binary == NrbfBinaryType::PrimitiveArray)
                U8(uint8_t(t.primitive));
            else if (t.binary == NrbfBinaryType::Class) {
                Str(t.className);
                I32(memberLibraries[i]);
            }
        }
        if (libraryId) I32(libraryId);
    }
    for (size_t i = 0; i < types.size(); ++i) {
        const auto& e = info.entries[i];
        if (types[i].binary == NrbfBinaryType::Primitive) Primitive(types[i].primitive, e.value);
        else SlotValue(e.value, e.shape);
    }
}

// Picks the shortest form for the run: 1 null takes one byte, 2 to 255 take two, and 256 or more
// take five. Callers pass at least 1.
void NrbfWriter::Nulls(size_t count) {
    if (count == 1) {
        U8(uint8_t(NrbfRecordType::ObjectNull));
    } else if (count < 256) {
        U8(uint8_t(NrbfRecordType::ObjectNullMultiple256));
        U8(uint8_t(count));
    } else {
        U8(uint8_t(NrbfRecordType::ObjectNullMultiple));
        I32(int32_t(count));
    }
}

// Here the kind of the value decides the record, not the declared type. An Int 5 with no shape
// becomes 08 09 followed by its eight bytes, while objects and lists leave just a reference and
// have their body queued.
void NrbfWriter::SlotValue(const Variant& v, const ValueShape* shape) {
    switch (v.kind()) {
        case VariantKind::Nil: Nulls(1); return;
        case VariantKind::String: StringRecord(v.AsString()); return;
        case VariantKind::Bool:
            U8(uint8_t(NrbfRecordType::MemberPrimitiveTyped));
            U8(uint8_t(NrbfPrimitiveType::Boolean));
            Primitive(NrbfPrimitiveType::Boolean, v);
            return;
        case VariantKind::Int:
        case VariantKind::Number: {
            // A number in an object slot keeps the declared width when there is one.
            NrbfPrimitiveType t = shape && shape->scalar != engine::ScalarType::None ? NrbfPrimitiveOf(shape->scalar)
                                  : v.kind() == VariantKind::Int                     ? NrbfPrimitiveType::Int64
                                                                                     : NrbfPrimitiveType::Double;
            U8(uint8_t(NrbfRecordType::MemberPrimitiveTyped));
            U8(uint8_t(t));
            Primitive(t, v);
            return;
        }
        case VariantKind::Function: throw Error("a function can't be serialized");
        case VariantKind::System:
        case VariantKind::List:
        case VariantKind::Object:
            U8(uint8_t(NrbfRecordType::MemberReference));
            I32(ReferenceId(v, shape));
            return;
        default:
            // Math values and enums: a class record in place.
            Body(NewId(), v, shape);
            return;
    }
}

void NrbfWriter::ArrayRecord(int32_t id, const Variant& list, const ValueShape* shape) {
    const auto& items = list.AsList();
    // Without a list shape, as for a root list, elem is null and the elements count as Object, so
    // numbers carry their own type tags.
    const ValueShape* elem = shape && shape->kind == VariantKind::List && shape->element ? shape->element() : nullptr;
    MemberType t = TypeOf(elem);
    if (t.binary == NrbfBinaryType::Primitive) {
        U8(uint8_t(NrbfRecordType::ArraySinglePrimitive));
        I32(id);
        I32(int32_t(items.size()));
        U8(uint8_t(t.primitive));
        // The header has given the element type once, so the values follow back to back without
        // records.
        for (const auto& e : items) Primitive(t.primitive, e);
        return;
    }
    U8(uint8_t(t.binary == NrbfBinaryType::String ? NrbfRecordType::ArraySingleString
                                                  : NrbfRecordType::ArraySingleObject));
    I32(id);
    I32(int32_t(items.size()));
    // The array length counts slots, not records: five items with three nils in a row become three
    // records, the middle one standing for three slots.
    for (size_t i = 0; i < items.size();) {
        if (items[i].IsNil()) {
            size_t run = 1;
            while (i + run < items.size() && items[i + run].IsNil()) ++run;
            Nulls(run);
            i += run;
        } else {
            SlotValue(items[i++], elem);
        }
    }
}

}  // namespace vantor::CoreFoundation
