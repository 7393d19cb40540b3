/*
 * Reduces the different ways a value's type can be given (a shape, a registered type, a live
 * value, a name) to one small triple of kind, scalar and type that compares field by field. The
 * From functions build the triple, Parse turns text into it by way of a fixed table and then
 * FindType and FromType, and Name and FullName turn it back into text. Lookups by name see just
 * what the type registry holds at that moment.
 */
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
        // A static library has no values, so it gives the empty info, and Parse then refuses its
        // name.
        case engine::TypeKind::StaticLibrary: return {};
        default: return {VariantKind::System, ScalarType::None, type};
    }
}

ValueTypeInfo ValueTypeInfo::FromValue(const engine::Variant& v) {
    switch (v.kind()) {
        case VariantKind::Nil: return {};
        // The boxed width is kept, so a 32-bit and a 64-bit integer compare as different types
        // although both have the kind Int.
        case VariantKind::Int:
            return {VariantKind::Int, v.boxed() == engine::BoxedType::Int32 ? ScalarType::Int32 : ScalarType::Int64,
                    nullptr};
        case VariantKind::Number:
            return {VariantKind::Number, v.boxed() == engine::BoxedType::Float ? ScalarType::Float : ScalarType::Double,
                    nullptr};
        case VariantKind::Bool: return {VariantKind::Bool, ScalarType::Bool, nullptr};
        case VariantKind::Object: {
            engine::Object* o = v.AsObject();
            // The info carries the object's run-time class, not the class of the variable that
            // held it.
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
    // A registered type goes first, so enumerations and objects never fall through to the bare
    // kind names below.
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

std::string ValueTypeInfo::FullNameOf(const engine::TypeInfo& type) {
    std::string out;
    out.reserve(type.name.size());
    for (size_t i = 0; i < type.name.size(); ++i) {
        // "CoreFoundation::NGetterData" becomes "CoreFoundation.NGetterData"; at the last
        // character compare sees one character, finds no match and the character is copied.
        if (type.name.compare(i, 2, "::") == 0) {
            out += '.';
            ++i;
        } else {
            out += type.name[i];
        }
    }
    return out;
}

const engine::TypeInfo* ValueTypeInfo::FindType(std::string_view name) {
    if (name.empty()) return nullptr;
    auto& reg = engine::TypeRegistry::Instance();
    // The name as given is tried first, so registry names and names without a namespace need no
    // rewriting.
    if (const engine::TypeInfo* t = reg.Find(name)) return t;
    if (name.find('.') == std::string_view::npos) return nullptr;
    std::string colons;
    for (char c : name) {
        if (c == '.') colons += "::";
        else colons += c;
    }
    if (const engine::TypeInfo* t = reg.Find(colons)) return t;
    // A nested type keeps its last '.' ("CoreFoundation::NGetterData.EventCallState").
    const size_t last = colons.rfind("::");
    // Drops one colon of the last pair and overwrites the other, so
    // "CoreFoundation::NGetterData::EventCallState" becomes the nested spelling. A pair surely
    // exists, since names without a '.' returned earlier.
    colons.erase(last, 1);  // not replace(): GCC 12 flags that with a false -Wrestrict in Release
    colons[last] = '.';
    return reg.Find(colons);
}

std::optional<ValueTypeInfo> ValueTypeInfo::Parse(std::string_view name) {
    struct Fixed {
        std::string_view name;
        ValueTypeInfo info;
    };
    // Searched before the registry, so these names have a fixed meaning whatever is registered.
    static const Fixed fixed[] = {
        {"void", {}},
        {"int", Of<int32_t>()},
        {"long", Of<int64_t>()},
        {"float", Of<float>()},
        {"double", Of<double>()},
        {"bool", Of<bool>()},
        {"string", Of<std::string>()},
        {"Vector2", Of<engine::Vector2>()},
        {"Vector3", Of<engine::Vector3>()},
        {"Vector4", Of<engine::Vector4>()},
        {"Quaternion", Of<engine::Quaternion>()},
        {"Rect", Of<engine::Rect>()},
        {"Color", Of<engine::Color>()},
    };
    for (const Fixed& f : fixed)
        if (f.name == name) return f.info;
    const engine::TypeInfo* t = FindType(name);
    ValueTypeInfo info = FromType(t);
    // An unknown name gives nullopt, while "void" has already returned an engaged optional holding
    // the empty info; callers must tell the two apart.
    if (!info) return std::nullopt;
    return info;
}

// Keeps the "::" of the registry name; FullNameOf gives the dotted form.
std::string ValueTypeInfo::FullName() const { return type ? type->name : Name(); }

}  // namespace vantor::CoreFoundation
