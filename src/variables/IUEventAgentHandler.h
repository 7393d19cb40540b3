#pragma once
#include "engine/core/TypeInfo.h"
#include "variables/IUObjectAgentFinder.h"

namespace vantor::CoreFoundation {

// Runs an event agent's dispatch with its parameters; set in code only.
class IUEventAgentHandler {
public:
    virtual ~IUEventAgentHandler() = default;
    virtual void Execute(const NValueArray& parameters) = 0;
    // The handler's own registered class.
    virtual const engine::TypeInfo& DynamicType() const = 0;
};

}  // namespace vantor::CoreFoundation
