#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Variant.h"

namespace vantor::engine {

class Object;

enum class TypeKind : uint8_t {
    Class,          // an engine Object subclass
    System,         // a plain C++ class handed around as SystemObject
    Value,          // a value type (Vector3, Color, ...)
    StaticLibrary,  // functions and variables with no objects behind them
    Enum,
};

enum PropertyFlags : uint32_t {
    PropNone = 0,
    PropSerialized = 1u << 0,   // stored in scene and prefab files, copied by Instantiate
    PropObsolete = 1u << 1,     // still works; scripts are warned
    PropScriptHidden = 1u << 2, // not visible to scripts
    PropStatic = 1u << 3,
};

// `self` is the object: an Object* for Class types, the C++ object for System types, null for
// static members.
using PropertyGetter = std::function<Variant(void* self)>;
using PropertySetter = std::function<void(void* self, const Variant& value)>;

struct PropertyInfo {
    std::string name;
    VariantKind kind = VariantKind::Any;
    const TypeInfo* valueType = nullptr;  // for Object, System and Enum kinds
    PropertyGetter get;                   // empty: write-only
    PropertySetter set;                   // empty: read-only
    uint32_t flags = PropNone;
    std::string obsoleteMessage;
    bool isStatic() const { return flags & PropStatic; }
    bool serialized() const { return flags & PropSerialized; }
};

struct ParamInfo {
    VariantKind kind = VariantKind::Any;
    const TypeInfo* type = nullptr;
    bool isOut = false;  // not passed in; returned after the result
    bool nullable = false;
};

using MethodInvoker = std::function<void(void* self, std::span<const Variant> args, std::vector<Variant>& results)>;

struct MethodOverload {
    std::vector<ParamInfo> params;
    bool hasResult = false;
    MethodInvoker invoke;
    size_t InputCount() const;
};

struct MethodInfo {
    std::string name;
    bool isStatic = false;
    std::vector<MethodOverload> overloads;
};

struct EventInfo {
    std::string name;
    bool isStatic = false;
    std::function<void(void* self, const CallablePtr&)> add;
    std::function<void(void* self, const CallablePtr&)> remove;
};

struct ConstantInfo {
    std::string name;
    Variant value;
};

struct TypeInfo {
    std::string name;        // the registry name (unique)
    std::string scriptName;  // the global name scripts see
    TypeKind kind = TypeKind::Class;
    const TypeInfo* base = nullptr;
    bool isAbstract = false;
    std::function<std::unique_ptr<Object>()> factory;  // Class types that can be made by name
    std::vector<PropertyInfo> properties;
    std::vector<MethodInfo> methods;
    std::vector<EventInfo> events;
    std::vector<ConstantInfo> constants;  // enum values live here too

    bool IsSubclassOf(const TypeInfo& other) const {
        for (const TypeInfo* t = this; t; t = t->base)
            if (t == &other) return true;
        return false;
    }
    // Lookups walk the base chain, nearest first.
    const PropertyInfo* FindProperty(std::string_view n) const;
    const MethodInfo* FindMethod(std::string_view n) const;
    const EventInfo* FindEvent(std::string_view n) const;
    const ConstantInfo* FindConstant(std::string_view n) const;
    // Every property of this type and its bases, base first, in declared order.
    std::vector<const PropertyInfo*> AllProperties() const;

    // Reflection entry points; they raise ArgumentError for an unknown member.
    Variant GetProperty(void* self, std::string_view n) const;
    void SetProperty(void* self, std::string_view n, const Variant& v) const;
    // Enum types: name of a value, or empty.
    std::string EnumName(int64_t value) const;
};

}  // namespace vantor::engine
