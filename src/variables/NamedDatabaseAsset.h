#pragma once
#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "variables/INamedDatabase.h"
#include "variables/NamedDataSource.h"

namespace vantor::CoreFoundation {

// An authored store asset: a name and the NamedDataSource it owns, which it forwards to.
class NamedDatabaseAsset : public engine::Object, public INamedDatabase {
    VANTOR_OBJECT(NamedDatabaseAsset, engine::Object)
public:
    NamedDatabaseAsset() = default;

    std::string DatabaseName() const override { return databaseName; }
    std::string GetVariableName(int32_t id) override { return Source().GetVariableName(id); }
    void SetVariableName(int32_t id, const std::string& name) override { Source().SetVariableName(id, name); }
    std::shared_ptr<NamedVariable> GetVariable(int32_t id) override { return Source().GetVariable(id); }
    std::shared_ptr<NamedVariable> GetVariable(const std::string& name) override { return Source().GetVariable(name); }
    std::shared_ptr<NamedVariable> AddVariable(NamedVariableType type, const std::string& name) override {
        return Source().AddVariable(type, name);
    }
    bool RemoveVariable(int32_t id) override { return Source().RemoveVariable(id); }
    void GetVariableList(std::vector<std::shared_ptr<NamedVariable>>& list) override { Source().GetVariableList(list); }
    void GetVariableList(NamedVariableType type, std::vector<std::shared_ptr<NamedVariable>>& list) override {
        Source().GetVariableList(type, list);
    }

    // Persisted.
    std::string databaseName;
    std::shared_ptr<NamedDataSource> dataSource = std::make_shared<NamedDataSource>();

private:
    // An authored store without its data source works, empty.
    NamedDataSource& Source() {
        if (!dataSource) dataSource = std::make_shared<NamedDataSource>();
        return *dataSource;
    }
};

}  // namespace vantor::CoreFoundation
