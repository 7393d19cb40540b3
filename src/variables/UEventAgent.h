#pragma once
#include <memory>
#include <string>

#include "engine/core/TypeRegistry.h"
#include "variables/IUEventAgentHandler.h"
#include "variables/NSetter.h"

namespace vantor::CoreFoundation {

// When dispatched (and enabled), runs its handler with its parameters, or without handler its
// setter. Handlers are set in code only; authored agents run their setter.
class UEventAgent {
    VANTOR_SYSTEM_TYPE(UEventAgent)
public:
    UEventAgent() = default;
    UEventAgent(std::shared_ptr<IUEventAgentHandler> handler, NValueArray params);
    UEventAgent(const UEventAgent&) = delete;
    UEventAgent& operator=(const UEventAgent&) = delete;

    IUEventAgentHandler* Handler() const { return handlerCache.get(); }
    IUEventAgentHandler* GetHandler() const { return handlerCache.get(); }
    void set_Handler(std::shared_ptr<IUEventAgentHandler> handler);
    const NValueArray& Parameters() const { return parameters; }
    void set_Parameters(NValueArray p) { parameters = std::move(p); }
    bool HasHandler() const { return !handlerName.empty(); }
    void Dispatch();
    void Optimize() { handlerCache.reset(); }

    // Persisted.
    bool enable = false;
    std::string handlerName;
    NValueArray parameters;
    std::shared_ptr<NSetter> nSetter;
    // Set in code.
    std::shared_ptr<IUEventAgentHandler> handlerCache;
};

}  // namespace vantor::CoreFoundation
