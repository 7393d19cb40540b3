#include "app/messages/GlobalMessage.h"

#include <algorithm>

#include "engine/core/RuntimeState.h"

namespace vantor::app {

namespace {
// The runtime's callbacks by message name, and the shared map of the array form.
struct GlobalMessageState {
    std::map<std::string, std::vector<GlobalMessageCallback>> callbackMap;
    GlobalMessageParameters objectParameters;

    // Callbacks and parameters may hold script functions and objects.
    void Clear() {
        callbackMap.clear();
        objectParameters.clear();
    }
};
engine::StateSlot<GlobalMessageState> globalMessageState;
GlobalMessageState& MessagesS() { return globalMessageState.Get("GlobalMessage"); }
}  // namespace

VANTOR_STATE(kGlobalMessageState, "GlobalMessage", globalMessageState);

void GlobalMessage::Register(const std::string& name, GlobalMessageCallback callback) {
    auto& list = MessagesS().callbackMap[name];
    if (std::find(list.begin(), list.end(), callback) == list.end()) list.push_back(std::move(callback));
}

void GlobalMessage::Unregister(const std::string& name, const GlobalMessageCallback& callback) {
    auto& callbackMap = MessagesS().callbackMap;
    auto it = callbackMap.find(name);
    if (it == callbackMap.end()) return;
    auto& list = it->second;
    if (auto pos = std::find(list.begin(), list.end(), callback); pos != list.end()) list.erase(pos);
}

void GlobalMessage::Deliver(const std::string& name, GlobalMessageParameters& parameters) {
    // By index, re-reading the list each step: callbacks may register more (called in this send)
    // or unregister. Each one is copied out, so a change to the list cannot pull it from under us.
    auto& callbackMap = MessagesS().callbackMap;
    for (size_t i = 0;; ++i) {
        auto it = callbackMap.find(name);
        if (it == callbackMap.end() || i >= it->second.size()) break;
        GlobalMessageCallback cb = it->second[i];
        if (cb) cb(parameters);
    }
}

void GlobalMessage::Send(const std::string& name, std::span<const engine::Variant> parameters) {
    GlobalMessageState& s = MessagesS();
    if (!s.callbackMap.count(name)) return;
    GlobalMessageParameters& objectParameters = s.objectParameters;
    objectParameters.clear();
    for (size_t i = 0; i < parameters.size(); ++i) objectParameters[int64_t(i)] = parameters[i];
    Deliver(name, objectParameters);
}

void GlobalMessage::Send(const std::string& name, GlobalMessageParameters& parameters) {
    if (!MessagesS().callbackMap.count(name)) return;
    Deliver(name, parameters);
}

}  // namespace vantor::app
