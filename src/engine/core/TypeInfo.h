#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/TypeHooks.h"
#include "engine/core/Variant.h"

namespace vantor::engine {

class Object;

enum class TypeKind : uint8_t {
    Class,  // an engine Object subclass
    System,  // a plain C++ class handed around as SystemObject
    Value,  // a value type (Vector3, Color, ...)
    StaticLibrary,  // functions and variables with no objects behind them
    Enum,
};

enum PropertyFlags : uint32_t {
    PropNone = 0,
    PropSerialized = 1u << 0,  // stored in scene and prefab files, copied by Instantiate
    PropObsolete = 1u << 1,  // still works; scripts are warned
    PropScriptHidden = 1u << 2,  // not visible to scripts
    PropStatic = 1u << 3,
    PropField = 1u << 8,  // a data member (Field), not a getter/setter property
    PropNonPublic = 1u << 9,  // reflected, but not part of the class's public surface
    PropSerializedProperty = 1u << 10,  // opted in to the object mappers (JSON) explicitly
    PropNonSerialized = 1u << 11,  // never written by the object serializer
};

// The declared C++ type of a member, for mappers and serializers that must tell a float from a
// double or need a list's element type. Made once per C++ type by ShapeOf<T>().
enum class ScalarType : uint8_t {
    None,
    Bool,
    Char,
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Float,
    Double
};
struct ValueShape {
    VariantKind kind = VariantKind::Any;
    ScalarType scalar = ScalarType::None;
    const TypeInfo* (*type)() = nullptr;  // the registered type for Object, System and Enum kinds
    const ValueShape* (*element)() = nullptr;  // List kind: the element's shape
    const std::type_info* cpp = nullptr;
    const TypeInfo* registered() const { return type ? type() : nullptr; }
};

// Data attached to a registered type or member (editor markers and the like). Subclass it; find
// it again with FindAttribute<A>().
struct Attribute {
    virtual ~Attribute() = default;
};
using AttributePtr = std::shared_ptr<const Attribute>;

template <class A>
const A* FindAttributeIn(const std::vector<AttributePtr>& list) {
    for (const auto& a : list)
        if (auto* p = dynamic_cast<const A*>(a.get())) return p;
    return nullptr;
}

// A member's call in its declared C++ types, for callers that resolve a member once by name and
// then call it many times without boxing: Sig is V() for a property read, void(V) for a write and
// R(A...) for a method; the callable is TypedFn<Sig> = std::function<R(void* self, const A&...)>.
template <class Sig>
struct TypedFnOf;
template <class R, class... A>
struct TypedFnOf<R(A...)> {
    using type = std::function<R(void* self, const A&...)>;
};
template <class Sig>
using TypedFn = typename TypedFnOf<Sig>::type;

// Memory that lasts as long as the type registry (the process): never freed or destroyed.
VANTOR_REGISTRATION void* RegistryArenaAllocate(size_t size, size_t align);

struct TypedCall {
    std::shared_ptr<const void> fn;
    const std::type_info* sig = nullptr;
    // The callable when the member was bound with exactly this signature, else null.
    template <class Sig>
    const TypedFn<Sig>* As() const {
        return fn && sig && *sig == typeid(Sig) ? static_cast<const TypedFn<Sig>*>(fn.get()) : nullptr;
    }
    template <class Sig, class F>
    VANTOR_REGISTRATION static TypedCall Make(F f) {
        // Registered members live as long as the process: the callable sits in the registry's
        // arena, and the pointer owns nothing (no control block, no allocation of its own).
        void* at = RegistryArenaAllocate(sizeof(TypedFn<Sig>), alignof(TypedFn<Sig>));
        const auto* fn = ::new (at) const TypedFn<Sig>(std::move(f));
        return {std::shared_ptr<const void>(std::shared_ptr<const void>(), fn), &typeid(Sig)};
    }
};

// `self` is the object: an Object* for Class types, the C++ object for System types, null for
// static members.
using PropertyGetter = std::function<Variant(void* self)>;
using PropertySetter = std::function<void(void* self, const Variant& value)>;

struct PropertyInfo {
    std::string name;
    VariantKind kind = VariantKind::Any;
    const TypeInfo* valueType = nullptr;  // for Object, System and Enum kinds
    const ValueShape* shape = nullptr;  // the declared C++ type, when bound from C++
    PropertyGetter get;  // empty: write-only
    PropertySetter set;  // empty: read-only
    TypedCall typedGet;  // V(), when bound from C++
    TypedCall typedSet;  // void(V), when bound from C++ with a setter
    uint32_t flags = PropNone;
    std::string obsoleteMessage;
    std::vector<AttributePtr> attributes;
    template <class A>
    const A* FindAttribute() const {
        return FindAttributeIn<A>(attributes);
    }
    bool isStatic() const { return flags & PropStatic; }
    bool serialized() const { return flags & PropSerialized; }
    bool isField() const { return flags & PropField; }
    bool isPublic() const { return !(flags & PropNonPublic); }
    bool scriptHidden() const { return flags & PropScriptHidden; }
};

struct ParamInfo {
    VariantKind kind = VariantKind::Any;
    const TypeInfo* type = nullptr;
    const ValueShape* shape = nullptr;  // the declared C++ type, when bound from C++
    bool isOut = false;  // not passed in; returned after the result
    bool nullable = false;
};

using MethodInvoker = std::function<void(void* self, std::span<const Variant> args, std::vector<Variant>& results)>;

struct MethodOverload {
    std::vector<ParamInfo> params;
    bool hasResult = false;
    MethodInvoker invoke;
    const ValueShape* resultShape = nullptr;  // when bound from C++ with a result
    TypedCall typed;  // R(A...), when bound from C++ without out parameters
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

// An interface a registered class implements (ClassBuilder::Implements): `cast` turns the
// registry's `self` into a pointer to the interface.
struct InterfaceInfo {
    const std::type_info* type = nullptr;
    void* (*cast)(void* self) = nullptr;
};

struct TypeInfo {
    std::string name;  // the registry name (unique)
    std::string scriptName;  // the global name scripts see
    TypeKind kind = TypeKind::Class;
    const TypeInfo* base = nullptr;
    bool isAbstract = false;
    std::function<std::unique_ptr<Object>()> factory;  // Class types that can be made by name
    std::function<SystemObject()> systemFactory;  // System types with a default constructor
    std::vector<InterfaceInfo> interfaces;
    std::vector<AttributePtr> attributes;
    template <class A>
    const A* FindAttribute() const {
        return FindAttributeIn<A>(attributes);
    }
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
    // Members that authored names may reach: public, script-visible instance properties, and the
    // overloads of instance methods, nearest level first, each level in registration order.
    const PropertyInfo* FindPublicProperty(std::string_view n) const;
    std::vector<const MethodOverload*> PublicOverloads(std::string_view n) const;
    // Every property of this type and its bases, base first, in declared order.
    std::vector<const PropertyInfo*> AllProperties() const;

    // Reflection entry points; they raise ArgumentError for an unknown member.
    Variant GetProperty(void* self, std::string_view n) const;
    void SetProperty(void* self, std::string_view n, const Variant& v) const;
    // The object as interface I when this type or a base declared it, else null.
    template <class I>
    I* As(void* self) const {
        for (const TypeInfo* t = this; t; t = t->base)
            for (auto& i : t->interfaces)
                if (*i.type == typeid(I)) return static_cast<I*>(i.cast(self));
        return nullptr;
    }
    // Enum types: name of a value, or empty.
    std::string EnumName(int64_t value) const;
};

}  // namespace vantor::engine
