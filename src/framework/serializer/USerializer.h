#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/TypeRegistry.h"
#include "framework/serializer/NrbfReader.h"
#include "framework/serializer/NrbfRecords.h"

namespace vantor::CoreFoundation {

class USerializer;

// Writes an object's entries into a class record and rebuilds the object from one.
class ISerializationSurrogate {
public:
    virtual ~ISerializationSurrogate() = default;
    virtual void GetObjectData(const engine::Variant& obj, SerializationInfo& info) = 0;
    virtual engine::Variant SetObjectData(const SerializationInfo& info) = 0;
};

// The engine's math values, written by value field by field.
class UGeneralSurrogate : public ISerializationSurrogate {
public:
    static UGeneralSurrogate Default;
    void GetObjectData(const engine::Variant& obj, SerializationInfo& info) override;
    engine::Variant SetObjectData(const SerializationInfo& info) override;
};

// Engine objects, written by reference: an index into the record's side list.
class UObjectSurrogate : public ISerializationSurrogate {
public:
    explicit UObjectSurrogate(USerializer& uSerializer) : uSerializer_(uSerializer) {}
    void GetObjectData(const engine::Variant& obj, SerializationInfo& info) override;
    engine::Variant SetObjectData(const SerializationInfo& info) override;

private:
    USerializer& uSerializer_;
};

// Picks the surrogate for a value: math values by value, engine objects by side-list index,
// everything else the serializer's own record of registered fields.
class USerializeSelector {
public:
    // Optional remapping of each engine object before it is indexed (the runtime's).
    static std::function<engine::Object*(engine::Object*)>& UObjectSelector();

    explicit USerializeSelector(USerializer& uSerializer) : objectSurrogate_(uSerializer) {}
    ISerializationSurrogate* GetSurrogate(const engine::Variant& obj);
    ISerializationSurrogate* GetSurrogateByName(std::string_view typeName);  // reading: by record class name

private:
    UObjectSurrogate objectSurrogate_;
};

// An object graph stored as bytes in the remoting binary format, with the engine objects it
// references kept in a side list (the bytes hold their index). Reading accepts only the record
// types of an object graph and only classes the type registry knows (plain registered classes,
// enums, engine object types, the math values, boxed primitives), within size and depth limits.
class USerializer {
    // Registered with its stored form ("bytes", "uObjects") so that content files and owners'
    // records can hold serializers.
    VANTOR_SYSTEM_TYPE(USerializer)
public:
    USerializer() = default;
    explicit USerializer(const engine::Variant& value) { Serialize(value); }

    // Nothing for nil. The side list grows as engine objects are met; it is not cleared first.
    // A graph with a reference cycle is refused (InvalidOperationError) and nothing is written.
    void Serialize(const engine::Variant& value);
    // A fresh graph on every call; nil without bytes. FormatError for damaged bytes.
    engine::Variant Deserialize();
    const engine::Variant& Instance();

    const std::optional<std::vector<uint8_t>>& bytes() const { return bytes_; }
    void SetBytes(std::vector<uint8_t> b) { bytes_ = std::move(b); }
    std::vector<engine::ObjectRef>& VantorObjects() { return uObjects_; }
    const std::vector<engine::ObjectRef>& VantorObjects() const { return uObjects_; }

    static NrbfReader::Limits& limits();

private:
    std::optional<std::vector<uint8_t>> bytes_;
    std::vector<engine::ObjectRef> uObjects_;
    engine::Variant instance_;
};

}  // namespace vantor::CoreFoundation
