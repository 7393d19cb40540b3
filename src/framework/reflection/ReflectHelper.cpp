/*
 * Finds registered types by name and creates, reads, writes, copies and fills objects through
 * their member records. Object operations first resolve a Variant to a self pointer and a type,
 * then go through the getters and setters of that type. Path strings are parsed into name and
 * index segments; reading walks them forward, while writing recurses so that changed lists can be
 * stored back into their owners. Filling from a map follows the declared member shapes and
 * recurses for nested objects and lists.
 */
#include "framework/reflection/ReflectHelper.h"

#include <charconv>

#include "engine/core/TypeRegistry.h"
#include "engine/scene/Instantiate.h"
#include "framework/log/Log.h"
#include "framework/mapping/VariantMap.h"

namespace vantor::CoreFoundation {

using namespace vantor::engine;

namespace {

// The object a Variant names, with its registered type; null self for anything else.
struct Target {
    void* self = nullptr;
    const TypeInfo* type = nullptr;
};

// The returned self is borrowed, so the Variant or another holder must keep the object alive while
// the Target is in use. Numbers, strings, lists and the math kinds give an empty Target.
Target TargetOf(const Variant& v) {
    if (v.kind() == VariantKind::Object) {
        Object* o = v.AsObject();
        if (o) return {o, &o->GetType()};
    } else if (v.kind() == VariantKind::System) {
        const SystemObject& s = v.AsSystem();
        if (s.ptr && s.type) return {s.ptr.get(), s.type};
    }
    return {};
}

// The instance member of that name, nearest level first.
const PropertyInfo* Member(const TypeInfo* type, std::string_view name) {
    // A null type is accepted and finds nothing, which lets path walks pass on the type of an
    // unregistered value without testing it. A static member found under the name counts as
    // absent.
    const PropertyInfo* p = type ? type->FindProperty(name) : nullptr;
    return p && !p->isStatic() ? p : nullptr;
}

// Takes one path step from current. Nil stands for a wrong kind, an index out of range or an
// unreadable member, and equally for a member whose value is nil.
Variant StepInto(const Variant& current, const ReflectHelper::PathSegment& seg) {
    if (seg.IsArray) {
        if (current.kind() != VariantKind::List) return {};
        const VariantList& l = current.AsList();
        if (seg.Index < 0 || size_t(seg.Index) >= l.size()) return {};
        return l[size_t(seg.Index)];
    }
    Target t = TargetOf(current);
    const PropertyInfo* p = Member(t.type, seg.Name);
    if (!p || !p->get) return {};
    return p->get(t.self);
}

// Stores value at segs[at..] below current; lists are values, so a changed list is written back
// into the member that holds it.
bool StoreAt(const Variant& holder, const std::vector<ReflectHelper::PathSegment>& segs, size_t at,
             const Variant& value);

// Handles the member at segs[at] together with an index that directly follows it, since only this
// level knows the member the list must return to. For "items[2].hp" the segments are items, 2 and
// hp: the list is read, StoreAt continues on element 2 from segment 2, and then the list is set
// back into items.
bool StoreMember(const Variant& holder, const ReflectHelper::PathSegment& seg,
                 const std::vector<ReflectHelper::PathSegment>& segs, size_t at, const Variant& value) {
    Target t = TargetOf(holder);
    const PropertyInfo* p = Member(t.type, seg.Name);
    if (!p) return false;
    if (at + 1 == segs.size()) {
        if (!p->set) return false;
        p->set(t.self, value);
        return true;
    }
    if (!p->get) return false;
    Variant inner = p->get(t.self);
    if (segs[at + 1].IsArray) {
        if (inner.kind() != VariantKind::List) return false;
        // This is a local copy, so a new element value reaches the owner only through the p->set
        // below.
        VariantList list = inner.AsList();
        const int index = segs[at + 1].Index;
        if (index < 0 || size_t(index) >= list.size()) return false;
        if (at + 2 == segs.size()) {
            list[size_t(index)] = value;
        } else if (!StoreAt(list[size_t(index)], segs, at + 2, value)) {
            return false;
        }
        if (!p->set) return false;
        p->set(t.self, Variant(std::move(list)));
        return true;
    }
    // Without an index the inner value must itself be an object: a Vector3 gives an empty Target,
    // so a path leading into its parts returns false.
    return StoreAt(inner, segs, at + 1, value);
}

bool StoreAt(const Variant& holder, const std::vector<ReflectHelper::PathSegment>& segs, size_t at,
             const Variant& value) {
    // Each store starts at a named member; indexes are consumed by StoreMember along with the
    // member before them. This also refuses a path that has run out of segments.
    if (at >= segs.size() || segs[at].IsArray) return false;
    return StoreMember(holder, segs[at], segs, at, value);
}

// Only trailing underscores go: "count_" becomes "count", while "_count" stays as it is.
std::string_view TrimUnderscores(std::string_view n) {
    while (!n.empty() && n.back() == '_') n.remove_suffix(1);
    return n;
}

}  // namespace

const TypeInfo* ReflectHelper::GetType(std::string_view className) {
    if (className.empty()) return nullptr;
    return TypeRegistry::Instance().Find(className);
}

// The caller owns the result. An unknown name, an abstract type and a type without a factory all
// give null.
std::unique_ptr<Object> ReflectHelper::Instance(std::string_view className) {
    const TypeInfo* t = GetType(className);
    if (!t || !t->factory || t->isAbstract) return nullptr;
    return t->factory();
}

std::vector<const TypeInfo*> ReflectHelper::GetAllSubTypes(const TypeInfo& type, bool includeSelf) {
    std::vector<const TypeInfo*> out;
    for (const TypeInfo* t : TypeRegistry::Instance().Types()) {
        if (t == &type && !includeSelf) continue;
        if (t->IsSubclassOf(type)) out.push_back(t);
    }
    return out;
}

// Null on either side gives false, so the result of a failed GetType can be passed straight in.
bool ReflectHelper::IsAssignableTo(const TypeInfo* type, const TypeInfo* assignableType) {
    return type && assignableType && type->IsSubclassOf(*assignableType);
}

// Kinds without a case, such as objects, lists and enumerations, default to nil; GetDefaultEnum
// serves enumerations, because it needs the type to know the constants.
Variant ReflectHelper::GetDefaultValue(VariantKind kind) {
    switch (kind) {
        case VariantKind::String: return Variant(std::string());
        case VariantKind::Bool: return Variant(false);
        case VariantKind::Int: return Variant(0);
        case VariantKind::Number: return Variant(0.0);
        case VariantKind::Vector2: return Variant(Vector2());
        case VariantKind::Vector3: return Variant(Vector3());
        case VariantKind::Vector4: return Variant(Vector4());
        case VariantKind::Quaternion: return Variant(Quaternion());
        case VariantKind::Color: return Variant(Color());
        case VariantKind::Rect: return Variant(Rect());
        default: return {};
    }
}

// The math kinds count as structs by kind alone, whereas a System shape is decided by its
// registered type and is no struct when none is registered.
bool ReflectHelper::IsStruct(const ValueShape* shape) {
    if (!shape) return false;
    switch (shape->kind) {
        case VariantKind::Vector2:
        case VariantKind::Vector3:
        case VariantKind::Vector4:
        case VariantKind::Quaternion:
        case VariantKind::Color:
        case VariantKind::Rect: return true;
        case VariantKind::System: {
            const TypeInfo* t = shape->registered();
            return t && t->kind == TypeKind::Value;
        }
        default: return false;
    }
}

void ReflectHelper::ReportCannotCreate(const TypeInfo& type) {
    Log::Exception(NotSupportedError("the engine object type " + type.name + " does not support creating an instance"));
}

// Takes the first entry of the constants, whatever its number: if that entry is 5, the default is
// 5 and not 0.
Variant ReflectHelper::GetDefaultEnum(const TypeInfo* type) {
    if (!type || type->kind != TypeKind::Enum || type->constants.empty()) return {};
    return type->constants.front().value;
}

// Walks from the type up through its bases, so a derived type's fields come before inherited ones.
// The output is cleared first, which leaves it empty for a null type. The pointers refer to the
// records inside each TypeInfo and are not owned by the caller.
void ReflectHelper::GetSerializedFields(const TypeInfo* type, std::vector<const PropertyInfo*>& fieldInfos) {
    fieldInfos.clear();
    for (const TypeInfo* t = type; t; t = t->base)
        for (const PropertyInfo& p : t->properties)
            if (p.isField() && !p.isStatic() && p.serialized()) fieldInfos.push_back(&p);
}

std::unique_ptr<Object> ReflectHelper::CreateObject(const TypeInfo& type) {
    if (type.isAbstract || !type.factory) return nullptr;
    return type.factory();
}

// Plain registered objects come from systemFactory, engine objects from the separate factory used
// by CreateObject; a type lacking systemFactory gives nil here.
Variant ReflectHelper::CreateSystem(const TypeInfo& type) {
    if (type.isAbstract || !type.systemFactory) return {};
    return Variant(type.systemFactory());
}

// Engine objects are copied by Instantiate, registered plain objects by creating a new one and
// transferring its fields. Other values are not copied: a Variant holding 5 gives nil.
Variant ReflectHelper::Clone(const Variant& src) {
    if (src.kind() == VariantKind::Object) {
        Object* o = src.AsObject();
        return o ? Variant(engine::Instantiate(o)) : Variant();
    }
    Target t = TargetOf(src);
    if (!t.self) return {};
    Variant copy = CreateSystem(*t.type);
    Target c = TargetOf(copy);
    if (!c.self) return {};
    // Members that are not fields, statics, and fields lacking a getter or setter are left as the
    // factory made them.
    for (const PropertyInfo* p : t.type->AllProperties())
        if (p->isField() && !p->isStatic() && p->get && p->set) p->set(c.self, p->get(t.self));
    return copy;
}

// Follows declared shapes only and needs no object, so an index is never checked against a length.
// For "items[0].hp" the shape goes from the list to its element to hp.
const ValueShape* ReflectHelper::GetTypeByPath(const TypeInfo& type, std::string_view path, bool vantorSerializePath) {
    std::vector<PathSegment> segs;
    if (!ParsePath(path, vantorSerializePath, segs)) return nullptr;
    const TypeInfo* current = &type;
    const ValueShape* shape = nullptr;
    for (const PathSegment& s : segs) {
        if (s.IsArray) {
            shape = GetArrayOrListElementType(shape);
        } else {
            const PropertyInfo* p = Member(current, s.Name);
            shape = p ? p->shape : nullptr;
        }
        if (!shape) return nullptr;
        // This may be null for a value such as a number; a further name segment then finds no
        // member and the path fails.
        current = shape->registered();
    }
    return shape;
}

// Reads the serialized path form directly, without ParsePath, and returns the last field named. A
// path that ends in an index therefore returns the list field itself, not something for the
// element.
const PropertyInfo* ReflectHelper::GetFieldInfoByPath(const TypeInfo& type, std::string_view path) {
    const PropertyInfo* field = nullptr;
    const TypeInfo* current = &type;
    const ValueShape* shape = nullptr;
    while (!path.empty()) {
        if (IsArrayOrList(shape)) {
            // "Array.data[i]" then the rest after "]." (or nothing).
            const size_t close = path.find(']');
            if (close == std::string_view::npos) return nullptr;
            // In "Array.data[2].hp" the bracket closes at 12, so the rest starts at 14 with "hp".
            // When the path ends at the bracket, close + 2 lies past the end and substr would
            // throw, hence the size test. The index is not read, as elements share one declared
            // shape.
            path = close + 2 <= path.size() ? path.substr(close + 2) : std::string_view();
            shape = GetArrayOrListElementType(shape);
            current = shape ? shape->registered() : nullptr;
            continue;
        }
        const size_t dot = path.find('.');
        const std::string_view name = path.substr(0, dot);
        path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
        const PropertyInfo* p = Member(current, name);
        // Stricter than GetTypeByPath, which also accepts members that are not fields.
        if (!p || !p->isField()) return nullptr;
        field = p;
        shape = p->shape;
        current = shape ? shape->registered() : nullptr;
    }
    return field;
}

// Appends one segment for a plain name, or a name and an index for a piece ending in brackets:
// "waypoints[12]" gives waypoints, then 12.
bool ReflectHelper::PasePathName(std::string_view name, std::vector<PathSegment>& segments) {
    const size_t open = name.rfind('[');
    if (!name.empty() && name.back() == ']' && open != std::string_view::npos) {
        // For "waypoints[12]" the size is 13 and open is 9, so 2 characters are taken from
        // position 10: "12".
        const std::string_view digits = name.substr(open + 1, name.size() - open - 2);
        int index = 0;
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        // from_chars stops at the first character it cannot use, so the end pointer must be
        // compared to refuse "1x"; a number too large for int is refused through ec. A negative
        // index does parse, and is turned down by the range checks when a value is read or stored.
        if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size()) return false;
        segments.push_back(PathSegment{std::string(name.substr(0, open)), false, -1});
        segments.push_back(PathSegment{"", true, index});
        return true;
    }
    segments.push_back(PathSegment{std::string(name), false, -1});
    return true;
}

// Use segments only when this returns true: after a failure they may still hold the pieces parsed
// before the bad one.
bool ReflectHelper::ParsePath(std::string_view pathIn, bool vantorSerializePath, std::vector<PathSegment>& segments) {
    segments.clear();
    if (pathIn.empty()) return false;
    std::string path(pathIn);
    if (vantorSerializePath) {
        // Copied piece by piece rather than replaced in place, which GCC 12 flags with a false
        // -Wrestrict in Release builds.
        const std::string_view from = ".Array.data[";
        std::string plain;
        size_t done = 0;
        for (size_t at = path.find(from); at != std::string::npos; at = path.find(from, done)) {
            // Each match is reduced to its bracket: "items.Array.data[2].hp" becomes
            // "items[2].hp". done marks the end of the input copied so far, and the remainder is
            // appended after the loop.
            plain.append(path, done, at - done).push_back('[');
            done = at + from.size();
        }
        path = plain.append(path, done, std::string::npos);
    }
    size_t start = 0;
    for (;;) {
        const size_t dot = path.find('.', start);
        const std::string_view piece =
            std::string_view(path).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (dot == std::string::npos) {
            // A path ending in '.' parses; an empty piece inside it does not.
            return piece.empty() ? !segments.empty() : PasePathName(piece, segments);
        }
        if (piece.empty() || !PasePathName(piece, segments)) return false;
        start = dot + 1;
    }
}

// The root must be an object; a list passed as obj gives nil even if the path would fit its
// elements. Nil met on the way ends the walk.
Variant ReflectHelper::GetValueByPath(const Variant& obj, std::string_view path, bool vantorSerializePath) {
    std::vector<PathSegment> segs;
    if (!TargetOf(obj).self || !ParsePath(path, vantorSerializePath, segs)) return {};
    Variant current = obj;
    for (const PathSegment& s : segs) {
        current = StepInto(current, s);
        if (current.IsNil()) return {};
    }
    return current;
}

bool ReflectHelper::SetValueByPath(const Variant& obj, std::string_view path, const Variant& value,
                                   bool vantorSerializePath) {
    std::vector<PathSegment> segs;
    if (!TargetOf(obj).self || !ParsePath(path, vantorSerializePath, segs)) return false;
    // An ArgumentError raised by a setter becomes a false result; other exceptions pass through to
    // the caller.
    try {
        return StoreAt(obj, segs, 0, value);
    } catch (const ArgumentError&) {
        return false;  // a value the member does not take
    }
}

namespace {

const VariantMap* MapOf(const Variant& v) {
    // The exact type match is what makes the cast below valid. The pointer returned is borrowed
    // from v.
    if (v.kind() != VariantKind::System || v.AsSystem().type != &VariantMap::StaticType()) return nullptr;
    return static_cast<const VariantMap*>(v.AsSystem().ptr.get());
}

// Declared ahead because filling and creating nested objects call each other, once per level of
// the data.
bool FillByMap(const Target& t, const VariantMap& datas);

// A new registered plain object filled from a nested map; values that are not maps stand as
// they are (the member's setter converts or refuses them).
Variant NewFilled(const ValueShape& shape, const Variant& data) {
    const TypeInfo* type = shape.kind == VariantKind::System ? shape.registered() : nullptr;
    // Data for a map, an enumeration or an unregistered shape passes through unchanged, since
    // there is no object to build from it.
    if (!type || type == &VariantMap::StaticType() || type->kind == TypeKind::Enum) return data;
    if (data.kind() == VariantKind::System && data.AsSystem().type == type) return data;  // given as it is
    Variant made = ReflectHelper::CreateSystem(*type);
    Target t = TargetOf(made);
    // A type that cannot be created leaves the data as given, for the member's setter to judge.
    if (!t.self) return data;
    // Nil data gives a freshly made object without complaint; other data that is not a map is
    // logged, and the object is returned unfilled.
    if (const VariantMap* map = MapOf(data)) FillByMap(t, *map);
    else if (!data.IsNil()) Log::Exception(ArgumentError("Field value type does not match Map<string, object>."));
    return made;
}

// Converts data to what a member of this shape takes: lists may arrive as maps keyed by index,
// maps are copied, and the rest goes to NewFilled.
Variant MemberValue(const ValueShape& shape, const Variant& data) {
    if (shape.kind == VariantKind::List) {
        const VariantMap* map = MapOf(data);
        if (!map) return data;  // a list given as a list
        const ValueShape* element = shape.element ? shape.element() : nullptr;
        VariantList list;
        // The keys must run from "0" without gaps. With keys "0" and "2" the count is 2, so index
        // 1 is logged and skipped, "2" is never asked for, and the list ends up with one element.
        for (int i = 0; i < map->Count(); ++i) {
            const Variant* e = map->Find(std::to_string(i));
            if (!e) {
                Log::Exception(ArgumentError("Failed to fill List, because the data can not find the " +
                                             std::to_string(i) + " index"));
                continue;
            }
            list.push_back(element ? NewFilled(*element, *e) : *e);
        }
        return Variant(std::move(list));
    }
    if (shape.kind == VariantKind::System && shape.registered() == &VariantMap::StaticType()) {
        // String keys only, so the key type is always a valid one; values are copied as they stand.
        const VariantMap* map = MapOf(data);
        if (!map) return data;
        // The copy has its own entries, so a later Set on the member's map does not change the
        // source data.
        auto copy = std::make_shared<VariantMap>(*map);
        return engine::VariantTraits<std::shared_ptr<VariantMap>>::To(copy);
    }
    return NewFilled(shape, data);
}

bool FillByMap(const Target& t, const VariantMap& datas) {
    std::map<std::string, const PropertyInfo*, std::less<>> members;
    // Only public, settable members take part, keyed without trailing underscores: the key "count"
    // reaches a member count_, but the key "count_" does not. If two names trim to the same key,
    // the later one in AllProperties wins.
    for (const PropertyInfo* p : t.type->AllProperties())
        if (p->isPublic() && p->set) members[std::string(TrimUnderscores(p->name))] = p;
    for (const auto& [key, value] : datas.entries()) {
        auto it = members.find(key);
        // Keys that match no member are passed over silently.
        if (it == members.end()) continue;
        const PropertyInfo& p = *it->second;
        p.set(p.isStatic() ? nullptr : t.self, p.shape ? MemberValue(*p.shape, value) : value);
    }
    // True means there was an object to fill, not that each key found a member.
    return true;
}

}  // namespace

bool ReflectHelper::CreateByMap(const Variant& obj, const std::map<std::string, Variant>& datas) {
    Target t = TargetOf(obj);
    if (!t.self) return false;
    VariantMap map;
    // The std::map yields its keys in sorted order, so members are set in that order here; the
    // VariantMap overload follows insertion order instead.
    for (const auto& [k, v] : datas) map.Set(k, v);
    return FillByMap(t, map);
}

bool ReflectHelper::CreateByMap(const Variant& obj, const VariantMap& datas) {
    Target t = TargetOf(obj);
    return t.self && FillByMap(t, datas);
}

}  // namespace vantor::CoreFoundation
