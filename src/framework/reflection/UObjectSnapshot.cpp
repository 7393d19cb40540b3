/*
 * Captures member values of an engine object into a flat record list and writes them back in the
 * same order. Store empties the list, gathers the target and, for a GameObject, its components
 * that are not excluded, and has RecordMembers append the values. Restore replays the list without
 * clearing it, so one recording can be restored repeatedly until the next Store. Changing either
 * filter list affects only later Store calls.
 */
#include "framework/reflection/UObjectSnapshot.h"

#include <algorithm>

#include "engine/core/TypeRegistry.h"
#include "engine/scene/GameObject.h"
#include "framework/log/Log.h"

namespace vantor::CoreFoundation {

using engine::Object;
using engine::PropertyInfo;
using engine::TypeInfo;
using engine::ValueShape;
using engine::VariantKind;

namespace {
// The search covers entries just appended, so duplicates inside `extra` collapse too. Both lists
// hold pointers, which are compared by address.
template <class T>
void MergeInto(std::vector<T>& list, const std::vector<T>& extra) {
    for (const T& e : extra)
        if (std::find(list.begin(), list.end(), e) == list.end()) list.push_back(e);
}
}  // namespace

const std::vector<const ValueShape*>& UObjectSnapshot::defaultIncludeMemberTypes() {
    using namespace engine;
    static const std::vector<const ValueShape*> types{&ShapeOf<float>(),      &ShapeOf<int32_t>(), &ShapeOf<bool>(),
                                                      &ShapeOf<Vector2>(),    &ShapeOf<Vector3>(), &ShapeOf<Vector4>(),
                                                      &ShapeOf<Quaternion>(), &ShapeOf<Color>(),   &ShapeOf<Object*>()};
    return types;
}

// Built anew on each call, so a type registered later is picked up. Names the registry lacks are
// skipped, not stored as null.
std::vector<const TypeInfo*> UObjectSnapshot::defaultExcludeComponentTypes() {
    std::vector<const TypeInfo*> out;
    for (const char* name : {"Camera", "Animator", "Animation", "MeshFilter", "MeshRenderer", "Material", "Rigidbody"})
        if (const TypeInfo* t = engine::TypeRegistry::Instance().Find(name)) out.push_back(t);
    return out;
}

UObjectSnapshot::UObjectSnapshot()
    : includeMemberTypes_(defaultIncludeMemberTypes()), excludeComponentTypes_(defaultExcludeComponentTypes()) {}

UObjectSnapshot::UObjectSnapshot(const std::vector<const ValueShape*>* includeMemberTypes,
                                 const std::vector<const TypeInfo*>* excludeComponentTypes, bool mergeDefault) {
    if (!mergeDefault) {
        // With null here the list stays empty, and then no property passes IsIncludeMemberType;
        // public fields are still recorded.
        if (includeMemberTypes) includeMemberTypes_ = *includeMemberTypes;
        if (excludeComponentTypes) excludeComponentTypes_ = *excludeComponentTypes;
        return;
    }
    includeMemberTypes_ = defaultIncludeMemberTypes();
    excludeComponentTypes_ = defaultExcludeComponentTypes();
    if (includeMemberTypes) MergeInto(includeMemberTypes_, *includeMemberTypes);
    if (excludeComponentTypes) MergeInto(excludeComponentTypes_, *excludeComponentTypes);
}

bool UObjectSnapshot::IsAssignableTo(const ValueShape& type, const ValueShape& entry) {
    // A scalar entry needs the very same scalar: a float entry matches only float members,
    // whatever kind another number shares with it.
    if (entry.scalar != engine::ScalarType::None) return type.scalar == entry.scalar;
    if (type.kind != entry.kind) return false;
    if (entry.kind == VariantKind::Object || entry.kind == VariantKind::System || entry.kind == VariantKind::Enum) {
        const TypeInfo* want = entry.registered();
        const TypeInfo* have = type.registered();
        // An entry with no registered type accepts any type of its kind.
        return !want || (have && have->IsSubclassOf(*want));
    }
    if (entry.kind == VariantKind::List) {
        if (!entry.element) return true;
        // Lists match when their element shapes do, checked recursively to any depth.
        return type.element && IsAssignableTo(*type.element(), *entry.element());
    }
    return true;
}

bool UObjectSnapshot::IsExcludeComponentType(const TypeInfo& type) const {
    // Listing a type also excludes what derives from it.
    for (const TypeInfo* t : excludeComponentTypes_)
        if (t && type.IsSubclassOf(*t)) return true;
    return false;
}

bool UObjectSnapshot::IsIncludeMemberType(const ValueShape& type) const {
    for (const ValueShape* t : includeMemberTypes_)
        if (t && IsAssignableTo(type, *t)) return true;
    return false;
}

void UObjectSnapshot::Store(Object* target, bool includeChildren) {
    // Returning before the clear keeps the previous recording when the target is unusable.
    if (!target || !engine::ObjectRef(target)) return;
    recordList_.clear();
    std::vector<Object*> objects{target};
    // An exact type match, so any other object is recorded alone. The target itself is not tested
    // against the excluded types, and with children included only components are added, not the
    // child nodes' own members.
    if (&target->GetType() == &engine::GameObject::StaticType()) {
        auto* node = static_cast<engine::GameObject*>(target);
        std::vector<engine::Component*> components;
        if (includeChildren) node->GetComponentsInChildren(engine::Component::StaticType(), true, components);
        else node->GetComponents(engine::Component::StaticType(), components);
        for (engine::Component* c : components)
            if (c && !IsExcludeComponentType(c->GetType())) objects.push_back(c);
    }
    for (Object* o : objects) RecordMembers(o);
}

void UObjectSnapshot::RecordMembers(Object* obj) {
    // Nearest class first, as reflection lists them; properties, then fields.
    const TypeInfo& type = obj->GetType();
    // Restore follows this order, so fields are written last and override whatever the property
    // setters changed in them.
    for (bool fields : {false, true}) {
        for (const TypeInfo* t = &type; t; t = t->base) {
            for (const PropertyInfo& p : t->properties) {
                if (p.isField() != fields || p.isStatic() || !p.isPublic() || !p.get) continue;
                // Only properties pass the type filter; a field is recorded whatever its type,
                // even without a setter.
                if (!fields) {
                    if ((p.flags & engine::PropObsolete) || !p.set || !p.shape || !IsIncludeMemberType(*p.shape))
                        continue;
                    try {
                        // The record keeps the address of the PropertyInfo, so the type's property
                        // list must not be reallocated while a snapshot is held.
                        recordList_.push_back({engine::ObjectRef(obj), &p, p.get(obj)});
                    } catch (const std::exception&) {
                        // A property that cannot be read now is left out.
                    }
                } else {
                    recordList_.push_back({engine::ObjectRef(obj), &p, p.get(obj)});
                }
            }
        }
    }
}

void UObjectSnapshot::Restore() const {
    for (const Record& r : recordList_) {
        // Targets that no longer resolve are skipped.
        Object* target = r.target.get();
        if (!r.member || !target) continue;
        // RecordMembers drops properties without a setter, so this concerns read-only fields.
        if (!r.member->set) {
            Log::Warning(std::string("Can not support record member type: ") +
                         (r.member->isField() ? "Field" : "Property"));
            continue;
        }
        // Caught for each member, so one failing setter does not stop the rest from being
        // restored.
        try {
            r.member->set(target, r.value);
        } catch (const std::exception& e) {
            Log::Warning(e.what());
        }
    }
}

}  // namespace vantor::CoreFoundation
