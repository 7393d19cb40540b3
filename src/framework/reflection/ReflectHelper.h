#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/TypeInfo.h"
#include "engine/core/Variant.h"

namespace vantor::CoreFoundation {

class VariantMap;

// Reflection over the type registry: registered types and their registered instance members
// only. Objects are engine objects (Object*) or registered plain objects (SystemObject).
class ReflectHelper {
public:
    struct PathSegment {
        std::string Name;
        bool IsArray = false;
        int Index = -1;
    };

    // Type cache (the registry, by registry name then script name).
    static const engine::TypeInfo* GetType(std::string_view className);
    static std::unique_ptr<engine::Object> Instance(std::string_view className);
    // Every registered subtype of `type` (any depth), in registration order; itself when asked.
    static std::vector<const engine::TypeInfo*> GetAllSubTypes(const engine::TypeInfo& type, bool includeSelf = false);

    // Type tests.
    static bool IsAssignableTo(const engine::TypeInfo* type, const engine::TypeInfo* assignableType);
    template <class T>
    static bool IsAssignableTo(const engine::TypeInfo* type) {
        return IsAssignableTo(type, &T::StaticType());
    }
    // C++ has one sequence shape (std::vector), so arrays and lists are the same test.
    static bool IsList(const engine::ValueShape* shape) { return shape && shape->kind == engine::VariantKind::List; }
    static bool IsArrayOrList(engine::VariantKind kind) { return kind == engine::VariantKind::List; }
    static bool IsArrayOrList(const engine::ValueShape* shape) { return shape && IsArrayOrList(shape->kind); }
    // The element shape of a list member; null otherwise.
    static const engine::ValueShape* GetArrayOrListElementType(const engine::ValueShape* shape) {
        return IsArrayOrList(shape) && shape->element ? shape->element() : nullptr;
    }
    static bool IsNumeric(const engine::ValueShape* shape) { return shape && IsNumeric(shape->kind); }
    static bool IsNumeric(engine::VariantKind kind) {
        return kind == engine::VariantKind::Int || kind == engine::VariantKind::Number;
    }
    // A value type that is neither a number, a bool, an enumeration nor text: the math values and
    // registered plain value records.
    static bool IsStruct(const engine::ValueShape* shape);
    // "" for strings, the zero value of a value kind, nil otherwise.
    static engine::Variant GetDefaultValue(engine::VariantKind kind);
    // The first value of an enumeration; nil for anything else or an empty one.
    static engine::Variant GetDefaultEnum(const engine::TypeInfo* type);
    // The serialized data members, most derived level first.
    static void GetSerializedFields(const engine::TypeInfo* type, std::vector<const engine::PropertyInfo*>& fieldInfos);

    // Attributes: the first of type A on the member (with `inherit`, also on the same-named
    // member of the base types) or on the class (with `inherit`, also on its bases); null for null.
    template <class A>
    static const A* GetAttribute(const engine::PropertyInfo* member, bool inherit,
                                 const engine::TypeInfo* owner = nullptr) {
        if (!member) return nullptr;
        if (const A* a = member->FindAttribute<A>()) return a;
        if (!inherit || !owner) return nullptr;
        for (const engine::TypeInfo* t = owner->base; t; t = t->base)
            for (const engine::PropertyInfo& p : t->properties)
                if (p.name == member->name)
                    if (const A* a = p.FindAttribute<A>()) return a;
        return nullptr;
    }
    template <class A>
    static const A* GetAttribute(const engine::TypeInfo* classType, bool inherit) {
        for (const engine::TypeInfo* t = classType; t; t = inherit ? t->base : nullptr)
            if (const A* a = t->FindAttribute<A>()) return a;
        return nullptr;
    }
    template <class TClass, class A>
    static const A* GetAttribute(bool inherit) {
        return GetAttribute<A>(&TClass::StaticType(), inherit);
    }

    // A new instance of T. Engine objects other than scriptable assets cannot be made this way:
    // that is reported through Log::Exception and the result is null.
    template <class T>
    static std::shared_ptr<T> Create() {
        if constexpr (std::is_base_of_v<engine::Object, T>) {
            ReportCannotCreate(T::StaticType());
            return nullptr;
        } else {
            return std::make_shared<T>();
        }
    }

    // A new instance of a registered class (engine object) or plain type (as a System value);
    // null for abstract types and types without a factory.
    static std::unique_ptr<engine::Object> CreateObject(const engine::TypeInfo& type);
    static engine::Variant CreateSystem(const engine::TypeInfo& type);
    // Engine objects are copied through the engine's instantiation; registered plain objects get a
    // new instance with every registered instance field copied (shallow). Nil for anything else.
    static engine::Variant Clone(const engine::Variant& src);

    // The declared shape at the end of a member path over registered types; null when a step
    // names nothing.
    static const engine::ValueShape* GetTypeByPath(const engine::TypeInfo& type, std::string_view path,
                                                   bool vantorSerializePath = false);

    // The data member at the end of a path in the engine's serialized form
    // ('stats.items.Array.data[2].hp'); null when a step names no data member.
    static const engine::PropertyInfo* GetFieldInfoByPath(const engine::TypeInfo& type, std::string_view path);

    // Member access along 'a.b[2].c' (with vantorSerializePath also 'a.b.Array.data[2].c').
    static bool ParsePath(std::string_view path, bool vantorSerializePath, std::vector<PathSegment>& segments);
    static engine::Variant GetValueByPath(const engine::Variant& obj, std::string_view path,
                                          bool vantorSerializePath = false);
    static bool SetValueByPath(const engine::Variant& obj, std::string_view path, const engine::Variant& value,
                               bool vantorSerializePath = false);

    // Sets public members from a map keyed by member name (members' trailing '_' ignored). A
    // nested VariantMap fills a new registered plain object, a list member from the keys "0",
    // "1", ... (a missing index is reported through Log::Exception and skipped), or a VariantMap
    // member; a list may also be given as a list.
    static bool CreateByMap(const engine::Variant& obj, const std::map<std::string, engine::Variant>& datas);
    static bool CreateByMap(const engine::Variant& obj, const VariantMap& datas);

private:
    static void ReportCannotCreate(const engine::TypeInfo& type);
    static bool PasePathName(std::string_view name, std::vector<PathSegment>& segments);
};

}  // namespace vantor::CoreFoundation
