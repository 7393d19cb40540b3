#pragma once
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/Variant.h"
#include "framework/values/Delegate.h"

namespace vantor::app {

// A message's parameters: keys are integers (an array send's indexes) or names.
using GlobalMessageKey = std::variant<int64_t, std::string>;
using GlobalMessageParameters = std::map<GlobalMessageKey, engine::Variant>;
using GlobalMessageCallback = CoreFoundation::Delegate<void(GlobalMessageParameters&)>;

// A process-wide bus of named messages. Main thread only, no locks.
class GlobalMessage {
public:
    // A callback already registered under the name is not added again.
    static void Register(const std::string& name, GlobalMessageCallback callback);
    // Removes the first occurrence; unknown names and callbacks are ignored.
    static void Unregister(const std::string& name, const GlobalMessageCallback& callback);
    // Array form: the elements under their indexes in one shared map, refilled by every array
    // send that reaches callbacks.
    static void Send(const std::string& name, std::span<const engine::Variant> parameters);
    // Map form: the callbacks get this map itself.
    static void Send(const std::string& name, GlobalMessageParameters& parameters);

private:
    static void Deliver(const std::string& name, GlobalMessageParameters& parameters);
};

}  // namespace vantor::app
