#pragma once
#include <memory>

#include "engine/core/TypeInfo.h"
#include "engine/core/VariantTraits.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Ray.h"

namespace vantor::engine {

// The script face of the engine's value types (Vector2/3/4, Quaternion, Color, Rect): each a
// registered Value type whose fields, methods and operators the generic glue exposes. Scripts
// hold them as userdata with the value stored inline.
class LuaValueTypes {
public:
    // The registered type; throws when RegisterAll has not run.
    static const TypeInfo& Get(VariantKind kind);
    // Matrix4x4 is too large to live inside a Variant: it travels as a plain C++ value copied into
    // a shared record (each push is a copy of its own, so scripts still hold values).
    static const TypeInfo& Matrix4x4Type();
    // Rays travel the same way: two vectors would make every Variant larger.
    static const TypeInfo& RayType();
    // Registers all of them (idempotent); part of the engine's type registration.
    static void RegisterAll();
};

template <>
struct VariantTraits<Matrix4x4> {
    static constexpr VariantKind kind = VariantKind::System;
    static const TypeInfo* type() { return &LuaValueTypes::Matrix4x4Type(); }
    static Variant To(const Matrix4x4& m) { return Variant(SystemObject{std::make_shared<Matrix4x4>(m), type()}); }
    static Matrix4x4 From(const Variant& v) {
        const SystemObject& s = v.AsSystem();
        if (!s.ptr || s.type != type()) throw ArgumentError("expected Matrix4x4");
        return *static_cast<const Matrix4x4*>(s.ptr.get());
    }
};

template <>
struct VariantTraits<Ray> {
    static constexpr VariantKind kind = VariantKind::System;
    static const TypeInfo* type() { return &LuaValueTypes::RayType(); }
    static Variant To(const Ray& r) { return Variant(SystemObject{std::make_shared<Ray>(r), type()}); }
    static Ray From(const Variant& v) {
        const SystemObject& s = v.AsSystem();
        if (!s.ptr || s.type != type()) throw ArgumentError("expected Ray");
        return *static_cast<const Ray*>(s.ptr.get());
    }
};

}  // namespace vantor::engine
