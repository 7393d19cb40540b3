#include "variables/ValueTypeInfo.h"

#include "engine/core/Object.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::CoreFoundation {

using engine::ScalarType;
using engine::VariantKind;

ValueTypeInfo ValueTypeInfo::FromShape(const engine::ValueShape* shape) {
    if (!shape) return {};
    return {shape->kind, shape->scalar, shape->registered()};
}

ValueTypeInfo ValueTypeInfo::FromType(const engine::TypeInfo* type) {
    if (!type) return {};
    switch (type->kind) {
        case engine::TypeKind::Enum: return {VariantKind::Enum, ScalarType::None, type};
        case engine::TypeKind::Class: return {VariantKind::Object, ScalarType::None, type};
        case engine::TypeKind::StaticLibrary: return {};
        default: return {VariantKind::System, ScalarType::None, type};
    }
}

ValueTypeInfo ValueTypeInfo::FromValue(const engine::Variant& v) {
    switch (v.kind()) {
        case VariantKind::Nil: return {};
        case VariantKind::Int:
            return {VariantKind::Int, v.boxed() == engine::BoxedType::Int32 ? ScalarType::Int32 : ScalarType::Int64, nullptr};
        case VariantKind::Number:
            return {VariantKind::Number, v.boxed() == engine::BoxedType::Float ? ScalarType::Float : ScalarType::Double, nullptr};
        case VariantKind::Bool: return {VariantKind::Bool, ScalarType::Bool, nullptr};
        case VariantKind::Object: {
            engine::Object* o = v.AsObject();
            return o ? ValueTypeInfo{VariantKind::Object, ScalarType::None, &o->GetType()} : ValueTypeInfo{};
        }
        case VariantKind::Enum: return {VariantKind::Enum, ScalarType::None, v.AsEnum().type};
        case VariantKind::System: return {VariantKind::System, ScalarType::None, v.AsSystem().type};
        default: return {v.kind(), ScalarType::None, nullptr};
    }
}

bool ValueTypeInfo::IsObject() const {
    return kind == VariantKind::Object && type && type->IsSubclassOf(engine::Object::StaticType());
}

std::string ValueTypeInfo::Name() const {
    if (type) return type->scriptName;
    switch (kind) {
        case VariantKind::Int: return scalar == ScalarType::Int64 ? "long" : "int";
        case VariantKind::Number: return scalar == ScalarType::Double ? "double" : "float";
        case VariantKind::Bool: return "bool";
        case VariantKind::String: return "string";
        case VariantKind::Nil: return "";
        default: return engine::VariantKindName(kind);
    }
}

std::string ValueTypeInfo::FullName() const { return type ? type->name : Name(); }

}  // namespace vantor::CoreFoundation
