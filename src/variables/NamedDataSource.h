#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/TypeRegistry.h"
#include "variables/INamedDatabase.h"
#include "variables/NArray.h"
#include "variables/NBool.h"
#include "variables/NColor.h"
#include "variables/NEnum.h"
#include "variables/NFloat.h"
#include "variables/NInt.h"
#include "variables/NObject.h"
#include "variables/NQuaternion.h"
#include "variables/NRect.h"
#include "variables/NString.h"
#include "variables/NVector2.h"
#include "variables/NVector3.h"
#include "variables/NVector4.h"
#include "variables/NamedInfo.h"

namespace vantor::CoreFoundation {

using NamedDatabaseForeachHandler = std::function<bool(const std::shared_ptr<NamedVariable>&)>;

// The store of named variables: entries in creation order, one list per kind holding the
// variables (the store owns them), and run-time indexes by entry id and by full name that the
// first look-up builds. Entry ids are never reused.
class NamedDataSource {
    VANTOR_SYSTEM_TYPE(NamedDataSource)
public:
    NamedDataSource() = default;
    NamedDataSource(const NamedDataSource&) = delete;
    NamedDataSource& operator=(const NamedDataSource&) = delete;
    // Drops the link caches of its own variables, so that links among them never keep each other.
    ~NamedDataSource();

    std::string GetVariableName(int32_t id);
    void SetVariableName(int32_t id, const std::string& name);
    std::shared_ptr<NamedVariable> GetVariable(int32_t id);
    std::shared_ptr<NamedVariable> GetVariable(const std::string& name);
    std::shared_ptr<NamedVariable> AddVariable(NamedVariableType type, const std::string& name);
    bool RemoveVariable(int32_t id);
    void GetVariableList(std::vector<std::shared_ptr<NamedVariable>>& variableList);
    void GetVariableList(NamedVariableType type, std::vector<std::shared_ptr<NamedVariable>>& variableList);
    // The kind's list as an untyped list of variables; nil outside 0 to 12.
    engine::Variant GetVariables(NamedVariableType type) const;
    NamedInfo* GetNamedInfo(int32_t id);
    NamedInfo* GetNamedInfo(const std::string& name);

    // Persisted.
    int32_t uniqueIndex = 0;
    std::vector<std::shared_ptr<NamedInfo>> namedInfoList;
    std::vector<std::shared_ptr<NInt>> intList;
    std::vector<std::shared_ptr<NFloat>> floatList;
    std::vector<std::shared_ptr<NBool>> boolList;
    std::vector<std::shared_ptr<NString>> stringList;
    std::vector<std::shared_ptr<NVector2>> vector2List;
    std::vector<std::shared_ptr<NVector3>> vector3List;
    std::vector<std::shared_ptr<NVector4>> vector4List;
    std::vector<std::shared_ptr<NQuaternion>> quaternionList;
    std::vector<std::shared_ptr<NColor>> colorList;
    std::vector<std::shared_ptr<NRect>> rectList;
    std::vector<std::shared_ptr<NEnum>> enumList;
    std::vector<std::shared_ptr<NObject>> objectList;
    std::vector<std::shared_ptr<NArray>> arrayList;

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    void UpkeepIndexes();
    void ClearIndexes();
    // f(list) for each per-kind list in look-up order (int, float, bool, ... array); f returns
    // true to stop.
    template <class F>
    void ForEachList(F&& f);
    template <class F>
    void ForEachListInListOrder(F&& f);

    std::unordered_map<int32_t, std::shared_ptr<NamedInfo>> idMap_;
    std::unordered_map<std::string, std::shared_ptr<NamedInfo>, NameHash, std::equal_to<>> nameMap_;
    size_t indexedCount_ = SIZE_MAX;  // entries the indexes were built from; none yet
};

}  // namespace vantor::CoreFoundation
