#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/serializer/NrbfRecords.h"

namespace vantor::CoreFoundation {

// Parses a remoting binary stream into its records, checking every length, count, id and tag
// against the bytes that remain and the limits below; any fault is a FormatError. Only the
// records an object graph needs are read (no method calls, no multi-dimensional arrays).
class NrbfReader {
public:
    struct Limits {
        size_t maxBytes = 16u << 20;
        size_t maxRecords = 1u << 16;
        size_t maxMembers = 1024;
        size_t maxElements = 1u << 18;  // array elements of the whole stream
        int maxDepth = 64;  // records nested in place
        int maxReferenceDepth = 1000;  // references followed from the root when building the graph
    };

    // A member or element: a raw value, null, or the id of another record.
    struct Slot {
        enum Kind : uint8_t { Null, Value, Ref } kind = Null;
        engine::Variant value;
        int32_t ref = 0;
    };
    struct ClassMeta {
        std::string typeName;
        std::string library;
        std::vector<std::string> names;
        std::vector<NrbfBinaryType> types;
        std::vector<NrbfPrimitiveType> primitives;
    };
    struct Record {
        enum Kind : uint8_t { Class, Array, String } kind = Class;
        std::shared_ptr<const ClassMeta> meta;  // Class records
        std::vector<Slot> slots;  // members in order, or array elements
        std::string text;  // String records
        NrbfPrimitiveType elementType = NrbfPrimitiveType::None;  // primitive arrays
    };

    NrbfReader(std::span<const uint8_t> bytes, Limits limits);
    explicit NrbfReader(std::span<const uint8_t> bytes) : NrbfReader(bytes, Limits{}) {}

    int32_t rootId() const { return rootId_; }
    const Record& Get(int32_t id) const;  // FormatError for an unknown id
    const Limits& limits() const { return limits_; }

private:
    [[noreturn]] void Fail(const std::string& what) const;
    void Need(size_t n) const;
    uint8_t U8();
    int32_t I32();
    int64_t I64();
    std::string Str();
    size_t Count(int32_t n, size_t minBytesEach, size_t limit, const char* what) const;
    engine::Variant Primitive(NrbfPrimitiveType t);
    NrbfPrimitiveType PrimitiveTag();
    void Library();
    // One record where an object may stand; `nulls` receives the count of a null run.
    Slot ValueRecord(int depth, size_t* nulls);
    int32_t ObjectRecord(NrbfRecordType type, int depth);
    int32_t ClassRecord(NrbfRecordType type, int depth);
    int32_t ArrayRecord(NrbfRecordType type, int depth);
    Record& Add(int32_t id, Record r);
    void AddElements(size_t n);

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    Limits limits_;
    int32_t rootId_ = 0;
    size_t elements_ = 0;
    std::unordered_map<int32_t, Record> records_;
    std::unordered_map<int32_t, std::shared_ptr<const ClassMeta>> metas_;
    std::unordered_map<int32_t, std::string> libraries_;
};

}  // namespace vantor::CoreFoundation
