#pragma once
#include <memory>
#include <string>
#include <vector>

#include "variables/NamedVariable.h"

namespace vantor::CoreFoundation {

// A store of named variables, reached by the links of NamedVariable. The store asset and the
// cutscene player both carry it (found on an object through the registry's Implements<>).
class INamedDatabase {
public:
    virtual ~INamedDatabase() = default;
    virtual std::string DatabaseName() const = 0;
    virtual std::string GetVariableName(int32_t id) = 0;
    virtual void SetVariableName(int32_t id, const std::string& name) = 0;
    virtual std::shared_ptr<NamedVariable> GetVariable(int32_t id) = 0;
    virtual std::shared_ptr<NamedVariable> GetVariable(const std::string& name) = 0;
    virtual std::shared_ptr<NamedVariable> AddVariable(NamedVariableType type, const std::string& name) = 0;
    virtual bool RemoveVariable(int32_t id) = 0;
    virtual void GetVariableList(std::vector<std::shared_ptr<NamedVariable>>& variableList) = 0;
    virtual void GetVariableList(NamedVariableType type, std::vector<std::shared_ptr<NamedVariable>>& variableList) = 0;
};

}  // namespace vantor::CoreFoundation
