#pragma once
#include <vector>

#include "engine/core/TypeInfo.h"

namespace vantor::variables {

// Names the declared types a list wrapper accepts: the array and the list of its element kind
// (one C++ sequence type, so both name the same shape). For the authoring tool; nothing at run
// time reads it.
struct ListSupportTypeAttribute : engine::Attribute {
    ListSupportTypeAttribute(const engine::ValueShape& arrayType, const engine::ValueShape& listType)
        : Types{&arrayType, &listType} {}
    std::vector<const engine::ValueShape*> Types;
};

}  // namespace vantor::variables
