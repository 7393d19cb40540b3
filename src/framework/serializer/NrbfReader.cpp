/*
 * Parses a .NET binary serialization stream (NRBF) in one forward pass, run entirely by the
 * constructor. ObjectRecord dispatches to ClassRecord and ArrayRecord, which read their contents
 * through ValueRecord, and that calls ObjectRecord again for nested objects. Objects land in one
 * table keyed by id and slots hold only ids, so cycles and forward references need no patching;
 * Get resolves them afterwards. Malformed or oversized input throws FormatError, and the limits
 * are checked as the data is read.
 */
#include "framework/serializer/NrbfReader.h"

#include <cstring>

namespace vantor::CoreFoundation {

using engine::Variant;

NrbfReader::NrbfReader(std::span<const uint8_t> bytes, Limits limits) : bytes_(bytes), limits_(limits) {
    if (bytes_.size() > limits_.maxBytes) Fail("stream of " + std::to_string(bytes_.size()) + " bytes is too large");
    if (U8() != uint8_t(NrbfRecordType::SerializedStreamHeader)) Fail("missing stream header");
    rootId_ = I32();
    I32();  // header id
    int32_t major = I32(), minor = I32();
    if (major != 1 || minor != 0)
        Fail("unsupported format version " + std::to_string(major) + "." + std::to_string(minor));
    // Only MessageEnd finishes the loop; a stream that stops earlier throws from U8. Bytes after
    // MessageEnd are not looked at.
    for (;;) {
        auto type = NrbfRecordType(U8());
        if (type == NrbfRecordType::MessageEnd) break;
        if (type == NrbfRecordType::BinaryLibrary) Library();
        else ObjectRecord(type, 0);
    }
    // Checked last because the root may be any record in the stream.
    if (!records_.count(rootId_)) Fail("root object " + std::to_string(rootId_) + " is missing");
}

// The offset reported is where reading stopped, usually just past the offending value.
void NrbfReader::Fail(const std::string& what) const {
    throw FormatError("serialized data: " + what + " (at byte " + std::to_string(pos_) + ")");
}

void NrbfReader::Need(size_t n) const {
    // Subtracting avoids the overflow that pos_ + n could have. It relies on pos_ never passing
    // the end, which holds because the readers call Need before advancing.
    if (n > bytes_.size() - pos_) Fail("truncated");
}

uint8_t NrbfReader::U8() {
    Need(1);
    return bytes_[pos_++];
}

int32_t NrbfReader::I32() {
    Need(4);
    uint32_t v = 0;
    // Little-endian whatever the host: bytes 01 02 00 00 give 513. Unsigned arithmetic keeps the
    // top byte from shifting into a sign bit.
    for (int i = 0; i < 4; ++i) v |= uint32_t(bytes_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return int32_t(v);
}

int64_t NrbfReader::I64() {
    Need(8);
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(bytes_[pos_ + i]) << (8 * i);
    pos_ += 8;
    return int64_t(v);
}

// The length prefix holds seven bits per byte, lowest group first, with the high bit meaning more
// follow: AC 02 is 44 + (2 << 7) = 300. The text is copied as raw bytes, without checking its
// encoding.
std::string NrbfReader::Str() {
    uint32_t n = 0;
    for (int shift = 0;; shift += 7) {
        if (shift > 28) Fail("string length runs past five bytes");
        uint8_t b = U8();
        // The fifth byte may add only three bits, which caps the length at 2^31 - 1.
        if (shift == 28 && (b & 0xF8)) Fail("string length out of range");
        n |= uint32_t(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    Need(n);
    std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return s;
}

// Checks a declared count before memory is reserved for it. With 100 bytes left, 1000 elements of
// 4 bytes fail because only 25 fit. A minBytesEach of 0 skips that test, for arrays where one
// short record can cover many elements.
size_t NrbfReader::Count(int32_t n, size_t minBytesEach, size_t limit, const char* what) const {
    if (n < 0) Fail(std::string("negative ") + what);
    if (size_t(n) > limit) Fail(std::string(what) + " " + std::to_string(n) + " over the limit");
    if (minBytesEach && size_t(n) > (bytes_.size() - pos_) / minBytesEach)
        Fail(std::string(what) + " runs past the end");
    return size_t(n);
}

NrbfPrimitiveType NrbfReader::PrimitiveTag() {
    auto t = NrbfPrimitiveType(U8());
    // Char is tested separately because its width varies from one to three bytes.
    if (t == NrbfPrimitiveType::Char || NrbfPrimitiveSize(t)) return t;
    Fail("unsupported primitive type " + std::to_string(int(t)));
}

// Integers of every width come back as int64_t. TimeSpan and DateTime stay raw 64-bit values,
// undecoded.
Variant NrbfReader::Primitive(NrbfPrimitiveType t) {
    using P = NrbfPrimitiveType;
    switch (t) {
        case P::Boolean: {
            uint8_t b = U8();
            if (b > 1) Fail("bad boolean");
            return b == 1;
        }
        case P::Byte: return int64_t(U8());
        // The cast through int8_t extends the sign: FF becomes -1.
        case P::SByte: return int64_t(int8_t(U8()));
        case P::Int16: {
            // Declarators are evaluated left to right, so the low byte is read first; FE FF gives
            // -2.
            uint16_t lo = U8(), hi = U8();
            return int64_t(int16_t(lo | (hi << 8)));
        }
        case P::UInt16: {
            uint16_t lo = U8(), hi = U8();
            return int64_t(uint16_t(lo | (hi << 8)));
        }
        case P::Int32: return int64_t(I32());
        case P::UInt32: return int64_t(uint32_t(I32()));
        case P::Int64:
        case P::TimeSpan:
        case P::DateTime: return I64();
        case P::UInt64: {
            int64_t v = I64();
            // Values from 2^63 up do not fit the signed result and appear negative here.
            if (v < 0) Fail("unsigned 64-bit value out of range");
            return v;
        }
        case P::Single: {
            uint32_t bits = uint32_t(I32());
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        }
        case P::Double: {
            int64_t bits = I64();
            double d;
            std::memcpy(&d, &bits, 8);
            return d;
        }
        case P::Char: {
            // One UTF-16 unit as UTF-8 (one to three bytes).
            uint8_t b = U8();
            if (b < 0x80) return int64_t(b);
            // Four-byte sequences are refused, as they do not fit one UTF-16 unit. E2 82 AC
            // decodes as 2, then 130, then 8364 (0x20AC).
            int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : -1;
            if (extra < 0) Fail("bad character");
            uint32_t c = b & (extra == 1 ? 0x1F : 0x0F);
            for (int i = 0; i < extra; ++i) {
                uint8_t n = U8();
                if ((n & 0xC0) != 0x80) Fail("bad character");
                c = (c << 6) | (n & 0x3F);
            }
            return int64_t(c);
        }
        default: Fail("unsupported primitive type " + std::to_string(int(t)));
    }
}

// Classes name their library by id, so this record must come before any class that uses it.
void NrbfReader::Library() {
    int32_t id = I32();
    std::string name = Str();
    if (!libraries_.emplace(id, std::move(name)).second) Fail("library id " + std::to_string(id) + " used twice");
    if (libraries_.size() > limits_.maxRecords) Fail("too many libraries");
}

// Ids must be nonzero and unique across the stream, placeholders included.
NrbfReader::Record& NrbfReader::Add(int32_t id, Record r) {
    if (id == 0) Fail("object id 0");
    if (records_.size() >= limits_.maxRecords) Fail("too many objects");
    auto [it, inserted] = records_.emplace(id, std::move(r));
    if (!inserted) Fail("object id " + std::to_string(id) + " used twice");
    return it->second;
}

void NrbfReader::AddElements(size_t n) {
    // elements_ totals all arrays in the stream, so many small arrays cannot exceed the limit
    // together. It never passes the limit, so the subtraction cannot wrap.
    if (n > limits_.maxElements - elements_) Fail("too many array elements");
    elements_ += n;
}

const NrbfReader::Record& NrbfReader::Get(int32_t id) const {
    auto it = records_.find(id);
    // References are stored unchecked while parsing, since their target may come later; a dangling
    // one surfaces only here.
    if (it == records_.end()) throw FormatError("serialized data: reference to missing object " + std::to_string(id));
    return it->second;
}

// Reads one slot, looping because library records may stand before the value. A default Slot means
// null. `nulls` is written only for a run of nulls, so the caller sets it to 0 first; class
// members pass null because a run is not allowed there.
NrbfReader::Slot NrbfReader::ValueRecord(int depth, size_t* nulls) {
    for (;;) {
        auto type = NrbfRecordType(U8());
        Slot s;
        switch (type) {
            case NrbfRecordType::BinaryLibrary: Library(); continue;
            case NrbfRecordType::ObjectNull: return s;
            case NrbfRecordType::ObjectNullMultiple256:
            case NrbfRecordType::ObjectNullMultiple: {
                if (!nulls) Fail("run of nulls outside an array");
                int32_t n = type == NrbfRecordType::ObjectNullMultiple256 ? int32_t(U8()) : I32();
                // A zero must not reach ArrayRecord, which takes it to mean that no run was read.
                if (n < 1) Fail("empty run of nulls");
                *nulls = size_t(n);
                return s;
            }
            case NrbfRecordType::MemberReference:
                s.kind = Slot::Ref;
                s.ref = I32();
                return s;
            case NrbfRecordType::MemberPrimitiveTyped:
                s.kind = Slot::Value;
                s.value = Primitive(PrimitiveTag());
                return s;
            default:
                s.kind = Slot::Ref;
                // The nested object goes into the table and the slot keeps just its id. Depth
                // grows only here.
                s.ref = ObjectRecord(type, depth + 1);
                return s;
        }
    }
}

int32_t NrbfReader::ObjectRecord(NrbfRecordType type, int depth) {
    // Bounds the recursion through ClassRecord, ArrayRecord and ValueRecord, and with it the stack
    // use.
    if (depth > limits_.maxDepth) Fail("records nested too deep");
    switch (type) {
        case NrbfRecordType::BinaryObjectString: {
            int32_t id = I32();
            Record r;
            r.kind = Record::String;
            r.text = Str();
            Add(id, std::move(r));
            return id;
        }
        case NrbfRecordType::ClassWithId:
        case NrbfRecordType::SystemClassWithMembers:
        case NrbfRecordType::ClassWithMembers:
        case NrbfRecordType::SystemClassWithMembersAndTypes:
        case NrbfRecordType::ClassWithMembersAndTypes: return ClassRecord(type, depth);
        case NrbfRecordType::ArraySinglePrimitive:
        case NrbfRecordType::ArraySingleObject:
        case NrbfRecordType::ArraySingleString: return ArrayRecord(type, depth);
        default: Fail("unexpected record type " + std::to_string(int(type)));
    }
}

int32_t NrbfReader::ClassRecord(NrbfRecordType type, int depth) {
    int32_t id = I32();
    std::shared_ptr<const ClassMeta> meta;
    if (type == NrbfRecordType::ClassWithId) {
        // Reuses the layout of an earlier object, named by that object's id. Only records that
        // spell out their layout enter metas_, so a ClassWithId object cannot itself be named
        // here.
        auto it = metas_.find(I32());
        if (it == metas_.end()) Fail("class metadata refers to an unknown record");
        meta = it->second;
    } else {
        auto m = std::make_shared<ClassMeta>();
        m->typeName = Str();
        // Each name takes at least its length byte, hence a minimum of 1.
        size_t count = Count(I32(), 1, limits_.maxMembers, "member count");
        m->names.reserve(count);
        for (size_t i = 0; i < count; ++i) m->names.push_back(Str());
        bool typed =
            type == NrbfRecordType::SystemClassWithMembersAndTypes || type == NrbfRecordType::ClassWithMembersAndTypes;
        // Untyped classes keep these defaults, so their members are all read as full records by
        // ValueRecord.
        m->types.assign(count, NrbfBinaryType::Object);
        m->primitives.assign(count, NrbfPrimitiveType::None);
        if (typed) {
            for (size_t i = 0; i < count; ++i) {
                uint8_t t = U8();
                if (t > uint8_t(NrbfBinaryType::PrimitiveArray)) Fail("bad member type " + std::to_string(t));
                m->types[i] = NrbfBinaryType(t);
            }
            // A second loop is needed because the stream lists all type bytes first, then the
            // extra data for those types that have any.
            for (size_t i = 0; i < count; ++i) {
                switch (m->types[i]) {
                    case NrbfBinaryType::Primitive:
                    case NrbfBinaryType::PrimitiveArray: m->primitives[i] = PrimitiveTag(); break;
                    // Read only to move past it; the type name is not kept.
                    case NrbfBinaryType::SystemClass: Str(); break;
                    case NrbfBinaryType::Class: {
                        Str();
                        if (!libraries_.count(I32())) Fail("member class of an unknown library");
                        break;
                    }
                    default: break;
                }
            }
        }
        // The library id follows the member types, so it must be read last. System classes carry
        // none.
        if (type == NrbfRecordType::ClassWithMembersAndTypes || type == NrbfRecordType::ClassWithMembers) {
            auto lib = libraries_.find(I32());
            if (lib == libraries_.end()) Fail("class of an unknown library");
            m->library = lib->second;
        }
        meta = m;
        if (!metas_.emplace(id, meta).second) Fail("object id " + std::to_string(id) + " used twice");
    }
    // Registered before the members are read, so that members can refer back to it.
    Add(id, Record{});
    std::vector<Slot> slots;
    slots.reserve(meta->names.size());
    for (size_t i = 0; i < meta->names.size(); ++i) {
        // Primitive members are stored bare, with no record type byte in front.
        if (meta->types[i] == NrbfBinaryType::Primitive) {
            Slot s;
            s.kind = Slot::Value;
            s.value = Primitive(meta->primitives[i]);
            slots.push_back(std::move(s));
        } else {
            slots.push_back(ValueRecord(depth, nullptr));
        }
    }
    // Nested reads have added records since the placeholder was made, so it is looked up again and
    // filled only now.
    Record& r = records_.at(id);
    r.kind = Record::Class;
    r.meta = meta;
    r.slots = std::move(slots);
    return id;
}

int32_t NrbfReader::ArrayRecord(NrbfRecordType type, int depth) {
    int32_t id = I32();
    int32_t rawLength = I32();
    Record r;
    r.kind = Record::Array;
    if (type == NrbfRecordType::ArraySinglePrimitive) {
        r.elementType = PrimitiveTag();
        // One byte is the least a Char can take.
        size_t each = r.elementType == NrbfPrimitiveType::Char ? 1 : NrbfPrimitiveSize(r.elementType);
        size_t n = Count(rawLength, each, limits_.maxElements, "array length");
        AddElements(n);
        r.slots.resize(n);
        for (auto& s : r.slots) {
            s.kind = Slot::Value;
            s.value = Primitive(r.elementType);
        }
        // Primitive elements cannot refer back to the array, so it can be added once complete.
        Add(id, std::move(r));
        return id;
    }
    // No minimum size applies, since a five-byte run record can stand for many nulls. The slots
    // therefore grow as they are read instead of being reserved up front.
    size_t n = Count(rawLength, 0, limits_.maxElements, "array length");
    AddElements(n);
    // A placeholder, so the id is taken before any nested element is read.
    Add(id, Record{});
    std::vector<Slot> slots;
    // For length 5, a string, a run of three nulls and a string bring the size to 1, 4 and 5.
    while (slots.size() < n) {
        size_t nulls = 0;
        Slot s = ValueRecord(depth, &nulls);
        if (nulls) {
            if (nulls > n - slots.size()) Fail("run of nulls past the end of the array");
            slots.resize(slots.size() + nulls);
        } else {
            // Catches inline primitives only; what a reference points to is not checked.
            if (type == NrbfRecordType::ArraySingleString && s.kind == Slot::Value) Fail("a value in a string array");
            slots.push_back(std::move(s));
        }
    }
    Record& rec = records_.at(id);
    rec.kind = Record::Array;
    rec.slots = std::move(slots);
    return id;
}

}  // namespace vantor::CoreFoundation
