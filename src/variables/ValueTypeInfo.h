#pragma once
#include <string>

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

    bool IsEnum() const { return kind == engine::VariantKind::Enum && type; }
    // Derives from the engine's base object type.
    bool IsObject() const;
    // Short name ("int", "float", "Vector3", a registered type's script name) and full name
    // (the registry name of registered types).
    std::string Name() const;
    std::string FullName() const;
};

}  // namespace vantor::CoreFoundation
