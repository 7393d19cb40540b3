#pragma once
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/TypeInfo.h"

namespace vantor::CoreFoundation {

// Records the public settable state of an engine object (and, for a node, its components) and
// writes it back later: what a timeline changed on its actor is undone on stop. Members come
// from the type registry, filtered by two lists: the member types worth recording and the
// component types to leave alone.
class UObjectSnapshot {
public:
    struct Record {
        engine::ObjectRef target;
        const engine::PropertyInfo* member = nullptr;
        engine::Variant value;
    };

    // float, int32, bool, the vectors, quaternion, colour and engine object references.
    static const std::vector<const engine::ValueShape*>& defaultIncludeMemberTypes();
    // Camera, animator, legacy animation, mesh filter, mesh renderer, material and rigid body (those
    // the registry holds).
    static std::vector<const engine::TypeInfo*> defaultExcludeComponentTypes();

    UObjectSnapshot();
    // Null keeps the default list when merging, and means an empty list otherwise. Merging puts
    // the defaults first, then each given entry not already present.
    UObjectSnapshot(const std::vector<const engine::ValueShape*>* includeMemberTypes,
                    const std::vector<const engine::TypeInfo*>* excludeComponentTypes, bool mergeDefault);

    void Store(engine::Object* target, bool includeChildren);
    void Restore() const;

    bool IsExcludeComponentType(const engine::TypeInfo& type) const;
    bool IsIncludeMemberType(const engine::ValueShape& type) const;
    // Whether a member of declared type `type` can hold a value of the listed type `entry`.
    static bool IsAssignableTo(const engine::ValueShape& type, const engine::ValueShape& entry);

    const std::vector<const engine::ValueShape*>& IncludeMemberTypes() const { return includeMemberTypes_; }
    void SetIncludeMemberTypes(std::vector<const engine::ValueShape*> t) { includeMemberTypes_ = std::move(t); }
    const std::vector<const engine::TypeInfo*>& ExcludeComponentTypes() const { return excludeComponentTypes_; }
    void SetExcludeComponentTypes(std::vector<const engine::TypeInfo*> t) { excludeComponentTypes_ = std::move(t); }
    const std::vector<Record>& recordList() const { return recordList_; }

private:
    void RecordMembers(engine::Object* obj);

    std::vector<Record> recordList_;
    std::vector<const engine::ValueShape*> includeMemberTypes_;
    std::vector<const engine::TypeInfo*> excludeComponentTypes_;
};

}  // namespace vantor::CoreFoundation
