#pragma once
#include <string>
#include <vector>

#include "engine/core/TypeInfo.h"
#include "variables/ValueTypeInfo.h"

namespace vantor::CoreFoundation {

// Authoring descriptors of object agents, read only by the authoring tools: a finder's display
// name and category, a finder's parameter types, and the object type an agent field expects.
struct UOAFinderSettings : engine::Attribute {
    explicit UOAFinderSettings(std::string name, std::string category = {})
        : Name(std::move(name)), Category(std::move(category)) {}
    std::string Name;
    std::string Category;
};

struct UOAFinderParamTypes : engine::Attribute {
    explicit UOAFinderParamTypes(std::vector<ValueTypeInfo> paramTypes)
        : ParamCount(-1), ParamTypes(std::move(paramTypes)) {}
    UOAFinderParamTypes(int32_t paramCount, std::vector<ValueTypeInfo> paramTypes)
        : ParamCount(paramCount), ParamTypes(std::move(paramTypes)) {}
    int32_t ParamCount;
    std::vector<ValueTypeInfo> ParamTypes;
};

struct UOAType : engine::Attribute {
    explicit UOAType(ValueTypeInfo type, std::string category = {}) : Category(std::move(category)), Type(type) {}
    std::string Category;
    ValueTypeInfo Type;
};

}  // namespace vantor::CoreFoundation
