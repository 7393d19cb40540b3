/*
 * Plain attribute records that keep their constructor arguments in public fields; the constructors
 * check nothing, and the three types share just their attribute base.
 */
#pragma once
#include <string>
#include <vector>

#include "engine/core/TypeInfo.h"
#include "variables/ValueTypeInfo.h"

namespace vantor::CoreFoundation {

// Authoring descriptors of event agents, read only by the authoring tools.
struct UEAHandlerSettings : engine::Attribute {
    explicit UEAHandlerSettings(std::string name, std::string category = {})
        : Name(std::move(name)), Category(std::move(category)) {}
    std::string Name;
    std::string Category;
};

struct UEAHandlerParamTypes : engine::Attribute {
    explicit UEAHandlerParamTypes(ValueTypeInfo paramType) : ParamCount(-1), ParamTypes{paramType} {}
    explicit UEAHandlerParamTypes(std::vector<ValueTypeInfo> paramTypes)
        : ParamCount(-1), ParamTypes(std::move(paramTypes)) {}
    UEAHandlerParamTypes(int32_t paramCount, std::vector<ValueTypeInfo> paramTypes)
        : ParamCount(paramCount), ParamTypes(std::move(paramTypes)) {}
    // -1 from the two constructors that take no count; otherwise the caller's number, stored
    // without comparing it to the length of ParamTypes.
    int32_t ParamCount;
    std::vector<ValueTypeInfo> ParamTypes;
};

struct UEAFilter : engine::Attribute {
    explicit UEAFilter(std::string category) : Category(std::move(category)) {}
    std::string Category;
};

}  // namespace vantor::CoreFoundation
