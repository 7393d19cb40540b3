#include "app/messages/GlobalMessage.h"

#include <algorithm>

namespace vantor::app {

void GlobalMessage::Register(const std::string& name, GlobalMessageCallback callback) {
    auto& list = callbackMap[name];
    if (std::find(list.begin(), list.end(), callback) == list.end()) list.push_back(std::move(callback));
}

void GlobalMessage::Unregister(const std::string& name, const GlobalMessageCallback& callback) {
    auto it = callbackMap.find(name);
    if (it == callbackMap.end()) return;
    auto& list = it->second;
    if (auto pos = std::find(list.begin(), list.end(), callback); pos != list.end()) list.erase(pos);
}

void GlobalMessage::Deliver(const std::string& name, GlobalMessageParameters& parameters) {
    // By index, re-reading the list each step: callbacks may register more (called in this send)
    // or unregister. Each one is copied out, so a change to the list cannot pull it from under us.
    for (size_t i = 0;; ++i) {
        auto it = callbackMap.find(name);
        if (it == callbackMap.end() || i >= it->second.size()) break;
        GlobalMessageCallback cb = it->second[i];
        if (cb) cb(parameters);
    }
}

void GlobalMessage::Send(const std::string& name, std::span<const engine::Variant> parameters) {
    if (!callbackMap.count(name)) return;
    objectParameters.clear();
    for (size_t i = 0; i < parameters.size(); ++i) objectParameters[int64_t(i)] = parameters[i];
    Deliver(name, objectParameters);
}

void GlobalMessage::Send(const std::string& name, GlobalMessageParameters& parameters) {
    if (!callbackMap.count(name)) return;
    Deliver(name, parameters);
}

void GlobalMessage::ResetForTests() {
    callbackMap.clear();
    objectParameters.clear();
}

}  // namespace vantor::app
