#pragma once
#include <memory>
#include <string>

#include "services/sdk/SDKManager.h"

namespace vantor::services {

// The account adapter that stands in when no platform account service is present: claims
// "Logout" (any case) and declines every other name, remembering the last one offered so that a
// built-in login answers under it.
class BuildinSDKAdapter final : public SDKAdapter {
public:
    int Priority() const override { return -2; }  // below the default: other adapters go first
    std::string Prefix() const override { return "Account"; }
    bool Initialize() override;
    bool Command(const std::string& shortName, std::span<const engine::Variant> parameters) override;

    // Answers under the last short name offered: (true, args).
    void OnLoggedIn(const std::string& args);

    // The running one, or null before its Initialize.
    static BuildinSDKAdapter* Instance();
    const std::string& CommandName() const { return commandName_; }
    void SetCommandName(std::string name) { commandName_ = std::move(name); }

private:
    std::string commandName_;
};

}  // namespace vantor::services
