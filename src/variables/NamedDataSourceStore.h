/*
 * Implements the INamedDatabase operations by handing each call to one NamedDataSource. The calls
 * reach it through Source(), which creates an empty data source when the pointer is null, so the
 * forwarding methods need no check of their own. A derived class supplies DatabaseName and calls
 * BindStore from its own Bind, which registers the shared operations under the derived type.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "variables/INamedDatabase.h"
#include "variables/NamedDataSource.h"

namespace vantor::CoreFoundation {

// INamedDatabase over a NamedDataSource that the class owns and persists as `dataSource`: the
// store asset, the cutscene player. An authored object without its data source works, empty.
class NamedDataSourceStore : public INamedDatabase {
public:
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

    // Public and replaceable, so it can be null at any time; reach it through Source() rather than
    // directly.
    std::shared_ptr<NamedDataSource> dataSource = std::make_shared<NamedDataSource>();

    // Registers the persisted `dataSource` and the store operations on a class that derives from
    // this one.
    template <class T, class B>
    static void BindStore(B& b) {
        using VariableList = std::vector<std::shared_ptr<NamedVariable>>;
        // The field is inherited, so &T::dataSource has the type of a member of
        // NamedDataSourceStore; the cast makes it a member of T, the class being registered. The
        // lambdas take T& for the same builder, and DatabaseName comes from T's override.
        b.template Implements<INamedDatabase>()
            .Field("dataSource", static_cast<std::shared_ptr<NamedDataSource> T::*>(&T::dataSource))
            .Property("DatabaseName", [](T& s) { return s.DatabaseName(); })
            .Method("GetVariableName", [](T& s, int32_t id) { return s.GetVariableName(id); })
            .Method("SetVariableName", [](T& s, int32_t id, std::string n) { s.SetVariableName(id, n); })
            .Method("GetVariable", [](T& s, int32_t id) { return s.GetVariable(id); })
            .Method("GetVariable", [](T& s, std::string n) { return s.GetVariable(n); })
            .Method("AddVariable", [](T& s, NamedVariableType t, std::string n) { return s.AddVariable(t, n); })
            .Method("RemoveVariable", [](T& s, int32_t id) { return s.RemoveVariable(id); })
            .Method("GetVariableList",
                    [](T& s) {
                        VariableList l;
                        s.GetVariableList(l);
                        return l;
                    })
            .Method("GetVariableList", [](T& s, NamedVariableType t) {
                VariableList l;
                s.GetVariableList(t, l);
                return l;
            });
    }

protected:
    // The new source is stored, not just returned, so a variable added by one call is there for
    // the next.
    NamedDataSource& Source() {
        if (!dataSource) dataSource = std::make_shared<NamedDataSource>();
        return *dataSource;
    }
};

}  // namespace vantor::CoreFoundation
