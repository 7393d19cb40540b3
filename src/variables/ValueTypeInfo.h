#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/TypeInfo.h"
#include "engine/core/VariantTraits.h"

namespace vantor::CoreFoundation {

// A value type as variables and mutable values name it: the fixed kinds (32-bit integer, float,
// boolean, text, the vectors, quaternion, rectangle, colour) by kind and exact scalar type, and
// enumerations and engine objects by their registered type. Empty (false) means none.
struct ValueTypeInfo {
    engine::VariantKind kind = engine::VariantKind::Nil;
    engine::ScalarType scalar = engine::ScalarType::None;
    const engine::TypeInfo* type = nullptr;

    explicit operator bool() const { return kind != engine::VariantKind::Nil; }
    bool operator==(const ValueTypeInfo& o) const { return kind == o.kind && scalar == o.scalar && type == o.type; }

    template <class T>
    static ValueTypeInfo Of() {
        const engine::ValueShape& s = engine::ShapeOf<T>();
        return {s.kind, s.scalar, s.registered()};
    }
    static ValueTypeInfo FromShape(const engine::ValueShape* shape);
    // A registered type: an enumeration, an engine object class or a plain class.
    static ValueTypeInfo FromType(const engine::TypeInfo* type);
    // The type of a dynamically typed value (none for nil and destroyed objects).
    static ValueTypeInfo FromValue(const engine::Variant& value);

    // A type by the name authored data gives it: "void" (the empty info), the fixed kinds by their
    // short names ("int", "long", "float", "double", "bool", "string", "Vector2" ... "Color"), and
    // registered types by registry name or full name (namespaces joined by '.'). None for a name
    // that names nothing.
    static std::optional<ValueTypeInfo> Parse(std::string_view name);
    // A registered type's full name: its registry name with '.' between namespace and class.
    static std::string FullNameOf(const engine::TypeInfo& type);
    // A registered type by registry name, script name or full name.
    static const engine::TypeInfo* FindType(std::string_view name);

    bool IsEnum() const { return kind == engine::VariantKind::Enum && type; }
    // Derives from the engine's base object type.
    bool IsObject() const;
    // Short name ("int", "float", "Vector3", a registered type's script name) and full name
    // (the registry name of registered types).
    std::string Name() const;
    std::string FullName() const;
};

}  // namespace vantor::CoreFoundation
