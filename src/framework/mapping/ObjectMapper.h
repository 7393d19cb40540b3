#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/TypeRegistry.h"
#include "framework/input/CommandBinding.h"
#include "framework/values/TResult.h"

namespace vantor::CoreFoundation {

// What the object mapper reads of its data set: a member value by key and declared type. The
// variables subsystem's full data set provides it through ObjectMapper::DataSetFactory; until
// then a mapper holds an empty set.
class IMapperDataSet {
public:
    virtual ~IMapperDataSet() = default;
    virtual TResult<engine::Variant> GetData(std::string_view key, const engine::ValueShape& type) const = 0;
};

// Called on a mapped instance whose type declares Implements<IMappable>().
class IMappable {
public:
    virtual ~IMappable() = default;
    virtual void OnMaped(IMapperDataSet& fullDataSet) = 0;
};

// An editor-authored description of an object to create at run time: a class name and member
// values. Mapping creates nothing in this system: Map reports failure and Instance stays nil.
class ObjectMapper {
    VANTOR_SYSTEM_TYPE(ObjectMapper)
public:
    static std::function<std::shared_ptr<IMapperDataSet>()> DataSetFactory;
    // Member types mapping leaves out: enumerations and lists of them.
    static bool IsIgnoredType(const engine::ValueShape& type);

    CommandEvent<const engine::Variant&, IMapperDataSet&> Maped;

    ObjectMapper();

    bool Map() { return false; }
    bool Map(engine::Object* node) { return false; }
    const engine::Variant& Instance() const { return instance_; }
    const std::string& ClassName() const { return className_; }
    const std::shared_ptr<IMapperDataSet>& dataSet() const { return dataSet_; }
    bool isMapped() const { return isMapped_; }

private:
    void GetSerializedMembers(const engine::TypeInfo* type, std::vector<const engine::PropertyInfo*>& members) const {}
    void MapDatas();

    std::string className_;
    std::shared_ptr<IMapperDataSet> dataSet_;
    engine::Variant instance_;
    bool isMapped_ = false;
};

}  // namespace vantor::CoreFoundation
