/*
 * Claims the logout command and lets a built-in login report back under the last command name
 * offered. Initialize publishes the adapter through a state slot, which Instance reads.
 */
#include "services/sdk/BuildinSDKAdapter.h"

#include <cctype>

#include "engine/core/RuntimeState.h"
#include "framework/log/Log.h"

namespace vantor::services {

namespace {
struct BuildinSDKState {
    std::weak_ptr<SDKAdapter> instance;
};
engine::StateSlot<BuildinSDKState> buildinSDKState;
}  // namespace

VANTOR_STATE(kBuildinSDKState, "BuildinSDKAdapter", buildinSDKState);

BuildinSDKAdapter* BuildinSDKAdapter::Instance() {
    BuildinSDKState* s = buildinSDKState.TryGet();
    if (!s) return nullptr;
    // The slot holds the base type, but only Initialize fills it, so the downcast fits. The
    // returned pointer does not keep the adapter alive.
    return static_cast<BuildinSDKAdapter*>(s->instance.lock().get());
}

bool BuildinSDKAdapter::Initialize() {
    buildinSDKState.Get("BuildinSDKAdapter").instance = weak_from_this();
    OnInitialized(true, nullptr);
    return true;
}

bool BuildinSDKAdapter::Command(const std::string& shortName, std::span<const engine::Variant>) {
    // Stored before the decision: a declined "Login" is still the name OnLoggedIn answers under.
    commandName_ = shortName;
    CoreFoundation::Log::Info("--->>" + shortName);
    std::string lower = shortName;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower == "logout";
}

void BuildinSDKAdapter::OnLoggedIn(const std::string& args) {
    OnCommanded(commandName_, engine::VariantList{engine::Variant(true), engine::Variant(args)});
}

}  // namespace vantor::services
