#include "variables/NamedDatabaseAsset.h"

#include "engine/core/TypeRegistry.h"

namespace vantor::CoreFoundation {

void NamedDatabaseAsset::Bind(engine::ClassBuilder<NamedDatabaseAsset>& b) {
    using VariableList = std::vector<std::shared_ptr<NamedVariable>>;
    b.Implements<INamedDatabase>()
        .Field("databaseName", &NamedDatabaseAsset::databaseName)
        .Field("dataSource", &NamedDatabaseAsset::dataSource)
        .Property("DatabaseName", &NamedDatabaseAsset::DatabaseName)
        .Method("GetVariableName", [](NamedDatabaseAsset& a, int32_t id) { return a.GetVariableName(id); })
        .Method("SetVariableName", [](NamedDatabaseAsset& a, int32_t id, std::string n) { a.SetVariableName(id, n); })
        .Method("GetVariable", [](NamedDatabaseAsset& a, int32_t id) { return a.GetVariable(id); })
        .Method("GetVariable", [](NamedDatabaseAsset& a, std::string n) { return a.GetVariable(n); })
        .Method("AddVariable", [](NamedDatabaseAsset& a, NamedVariableType t, std::string n) { return a.AddVariable(t, n); })
        .Method("RemoveVariable", [](NamedDatabaseAsset& a, int32_t id) { return a.RemoveVariable(id); })
        .Method("GetVariableList", [](NamedDatabaseAsset& a) {
            VariableList l;
            a.GetVariableList(l);
            return l;
        })
        .Method("GetVariableList", [](NamedDatabaseAsset& a, NamedVariableType t) {
            VariableList l;
            a.GetVariableList(t, l);
            return l;
        });
}
VANTOR_DEFINE_TYPE(NamedDatabaseAsset, "CoreFoundation::NamedDatabaseAsset")

}  // namespace vantor::CoreFoundation
