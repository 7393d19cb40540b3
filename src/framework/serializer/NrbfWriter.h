#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/serializer/NrbfRecords.h"

namespace vantor::CoreFoundation {

// Writes one object graph in the remoting binary format. Reference objects (plain objects,
// engine objects, lists) are written once, as a reference where they are used and their body
// after the record that first used them; strings and value records are written in place.
class NrbfWriter {
public:
    // Fills the entries of a class record for an object (the serializer's surrogates).
    using DescribeFunc = std::function<void(const engine::Variant& obj, SerializationInfo& info)>;

    explicit NrbfWriter(DescribeFunc describe) : describe_(std::move(describe)) {}
    std::vector<uint8_t> Write(const engine::Variant& root);

    // Helpers of the encoding, public for tests of the byte layout.
    static void PutLengthPrefixedString(std::vector<uint8_t>& out, std::string_view s);

private:
    void U8(uint8_t v) { out_.push_back(v); }
    void I32(int32_t v);
    void I64(int64_t v);
    void Str(std::string_view s) { PutLengthPrefixedString(out_, s); }
    void Primitive(NrbfPrimitiveType t, const engine::Variant& v);

    static bool IsReference(const engine::Variant& v);
    static const void* Identity(const engine::Variant& v);
    int32_t NewId() { return nextId_++; }
    // Assigns an id to a reference object and queues its body when it is new.
    int32_t ReferenceId(const engine::Variant& v, const engine::ValueShape* shape);
    int32_t Library(const std::string& name);
    void Body(int32_t id, const engine::Variant& v, const engine::ValueShape* shape);
    void ClassRecord(int32_t id, const SerializationInfo& info);
    void ArrayRecord(int32_t id, const engine::Variant& list, const engine::ValueShape* shape);
    // A member or element that is not a raw primitive: a record of its own.
    void SlotValue(const engine::Variant& v, const engine::ValueShape* shape);
    void Nulls(size_t count);
    void StringRecord(const std::string& s) {
        U8(uint8_t(NrbfRecordType::BinaryObjectString));
        I32(NewId());
        Str(s);
    }

    struct MemberType {
        NrbfBinaryType binary = NrbfBinaryType::Object;
        NrbfPrimitiveType primitive = NrbfPrimitiveType::None;
        std::string className, library;
    };
    static MemberType TypeOf(const engine::ValueShape* shape);

    DescribeFunc describe_;
    std::vector<uint8_t> out_;
    int32_t nextId_ = 1;
    std::unordered_map<const void*, int32_t> ids_;
    struct Pending {
        int32_t id;
        engine::Variant value;
        const engine::ValueShape* shape;
    };
    std::vector<Pending> pending_;
    std::map<std::string, int32_t> libraries_;
    std::map<std::string, int32_t> classes_;  // type name -> id of the record holding its metadata
};

}  // namespace vantor::CoreFoundation
