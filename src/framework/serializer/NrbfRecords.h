#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/TypeInfo.h"

namespace vantor::CoreFoundation {

// The record and type tags of the remoting binary object-graph format (MS-NRBF).
enum class NrbfRecordType : uint8_t {
    SerializedStreamHeader = 0,
    ClassWithId = 1,
    SystemClassWithMembers = 2,
    ClassWithMembers = 3,
    SystemClassWithMembersAndTypes = 4,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ObjectNullMultiple256 = 13,
    ObjectNullMultiple = 14,
    ArraySinglePrimitive = 15,
    ArraySingleObject = 16,
    ArraySingleString = 17,
};

enum class NrbfBinaryType : uint8_t {
    Primitive = 0,
    String = 1,
    Object = 2,
    SystemClass = 3,
    Class = 4,
    ObjectArray = 5,
    StringArray = 6,
    PrimitiveArray = 7,
};

enum class NrbfPrimitiveType : uint8_t {
    None = 0,
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
    Null = 17,
    String = 18,
};

NrbfPrimitiveType NrbfPrimitiveOf(engine::ScalarType s);
// Bytes of a fixed-size primitive; 0 for the variable ones (Char, Decimal, String) and unknown tags.
size_t NrbfPrimitiveSize(NrbfPrimitiveType t);

// Class names of the engine's math values in the stream, and the library that holds them.
inline constexpr const char* kNrbfEngineLibrary = "Vantor.Engine";
inline constexpr const char* kNrbfSystemLibrary = "Vantor";
std::string NrbfMathTypeName(engine::VariantKind k);
engine::VariantKind NrbfMathKind(std::string_view typeName);  // Nil when not a math value
// The engine's keyed values (curves, gradients) written by value under the engine library; null
// for any other name.
const engine::TypeInfo* NrbfEngineValueType(std::string_view typeName);

// One member of a class record as the serializer sees it: its name, value and declared shape
// (no shape: an object slot whose record tells its type).
struct SerializationEntry {
    std::string name;
    engine::Variant value;
    const engine::ValueShape* shape = nullptr;
};

// The entries of one object, written as one class record.
struct SerializationInfo {
    std::string typeName;
    std::string library;  // empty: the format's system library
    std::vector<SerializationEntry> entries;

    void AddValue(std::string name, engine::Variant value, const engine::ValueShape* shape = nullptr) {
        entries.push_back({std::move(name), std::move(value), shape});
    }
    const engine::Variant* Find(std::string_view name) const {
        for (const auto& e : entries)
            if (e.name == name) return &e.value;
        return nullptr;
    }
};

}  // namespace vantor::CoreFoundation
