#pragma once
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/TypeRegistry.h"

namespace vantor::CoreFoundation {

// The JSON document tree: objects keep their members in document order.
using JsonData = nlohmann::ordered_json;

class JsonException : public FormatError {
public:
    using FormatError::FormatError;
};

// Marks a member for the JSON mapper (a registry flag): non-public fields and properties are
// mapped only with it; public fields are mapped without it.
inline constexpr uint32_t SerializedProperty = engine::PropSerializedProperty;

// Called around mapping on objects whose registered type declares Implements<IJsonSerialization>().
class IJsonSerialization {
public:
    virtual ~IJsonSerialization() = default;
    virtual void OnBeforeSerialize() = 0;
    virtual void OnAfterDeserialize() = 0;
};

// The kind of a JSON token as the mapper reads it: integers that fit 32 bits are Int, other
// integers Long, every other number Double.
enum class JsonType { None, Object, Array, String, Int, Long, Double, Boolean };

// Converts between values of the type registry and JSON. Which members a class maps comes from
// its registration: public fields, plus fields and read-write properties flagged
// SerializedProperty. Registered plain classes (System types), lists, enums, the math values and
// scalars map both ways; engine objects are written, never made by reading.
class JsonMapper {
public:
    using ExporterFunc = std::function<void(const engine::Variant& obj, JsonData& out)>;
    using ImporterFunc = std::function<engine::Variant(const JsonData& value)>;

    static constexpr int maxNestingDepth = 100;

    // Writing; the text is compact. Fails with JsonException past maxNestingDepth.
    static std::string ToJson(const engine::Variant& obj);
    static void ToJson(const engine::Variant& obj, JsonData& writer);
    static JsonData ToJsonData(const engine::Variant& obj, bool useStatic = false);

    // Reading into a document tree (both depth-limited; the two names build the same tree).
    static JsonData ToObject(std::string_view json);
    static JsonData ToObjectSafe(std::string_view json) { return ToObject(json); }

    // Strict single pass: every member of the text must exist; values convert only through the
    // importers.
    static engine::Variant ToObject(const engine::ValueShape& type, std::string_view json);
    template <class T>
    static T ToObject(std::string_view json) {
        return engine::VariantTraits<T>::From(ToObject(engine::ShapeOf<T>(), json));
    }
    // Lenient two phases: the tree first, then members the type lacks are skipped.
    static engine::Variant ToObjectSafe(const engine::ValueShape& type, std::string_view json) {
        return ReadObject(type, ToObject(json));
    }
    // On a tree already read (the tree type exactly, so that text never converts to a tree).
    template <std::same_as<JsonData> J>
    static engine::Variant ToObjectSafe(const engine::ValueShape& type, const J& jsonData) {
        return ReadObject(type, jsonData);
    }
    template <class T>
    static T ToObjectSafe(std::string_view json) {
        return engine::VariantTraits<T>::From(ToObjectSafe(engine::ShapeOf<T>(), json));
    }
    template <class T, std::same_as<JsonData> J>
    static T ToObjectSafe(const J& jsonData) {
        return engine::VariantTraits<T>::From(ToObjectSafe(engine::ShapeOf<T>(), jsonData));
    }

    // Writers for objects of a registered type (exact type); replaces an earlier one.
    template <class T>
    static void RegisterExporter(std::function<void(const engine::Variant&, JsonData&)> exporter) {
        RegisterExporter(&T::StaticType(), std::move(exporter));
    }
    static void RegisterExporter(const engine::TypeInfo* type, ExporterFunc exporter);
    // A converter from a token kind to a C++ member type, for the strict read.
    template <class TValue>
    static void RegisterImporter(JsonType jsonType, std::function<TValue(const JsonData&)> importer) {
        std::lock_guard<std::mutex> g(tablesLock());
        customImporters()[jsonType][std::type_index(typeid(TValue))] = [importer](const JsonData& v) {
            return engine::VariantTraits<TValue>::To(importer(v));
        };
    }
    static void UnregisterExporters();
    static void UnregisterImporters();

    // The members mapped for a type, properties first, most derived level first.
    static const std::vector<const engine::PropertyInfo*>& TypeProperties(const engine::TypeInfo& type);
    static bool IsSerializedProperty(const engine::PropertyInfo& p);
    static JsonType TokenType(const JsonData& v);

private:
    static void WriteValue(const engine::Variant& obj, JsonData& out, int depth);
    static void WriteMembers(void* self, const engine::TypeInfo& type, JsonData& out, int depth);
    static engine::Variant ReadValue(const engine::ValueShape& type, const JsonData& v, int depth = 0);
    static engine::Variant ReadObject(const engine::ValueShape& type, const JsonData& v, int depth = 0);
    static std::mutex& tablesLock();
    static std::map<const engine::TypeInfo*, ExporterFunc>& customExporters();
    static std::map<JsonType, std::map<std::type_index, ImporterFunc>>& customImporters();
    static const std::map<JsonType, std::map<std::type_index, ImporterFunc>>& baseImporters();
};

}  // namespace vantor::CoreFoundation
