#pragma once
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/TypeInfo.h"
#include "variables/NValue.h"

namespace vantor::CoreFoundation {

using NValueArray = std::vector<std::shared_ptr<NValue>>;

// Produces the object an agent names from its parameters. A finder class registers with
// Implements<IUObjectAgentFinder>() and is found by its full name ("CoreFoundation.UOAChildFinder").
class IUObjectAgentFinder {
public:
    virtual ~IUObjectAgentFinder() = default;
    // Forgets any cached result.
    virtual void Refresh() = 0;
    virtual engine::Object* Find(const NValueArray& parameters) = 0;
    // The finder's own registered class.
    virtual const engine::TypeInfo& DynamicType() const = 0;
};

}  // namespace vantor::CoreFoundation
