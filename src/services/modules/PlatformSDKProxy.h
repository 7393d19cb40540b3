#pragma once
#include <string>

#include "engine/core/Callable.h"

namespace vantor::engine {
class TypeRegistration;
}

namespace vantor::services {

// The scripts' `PlatformSDK`: account and payment requests as "Account" commands on the SDK bus,
// answered into the global script table `SdkInterface`, and the built-in login and registration
// for builds without a platform account service.
//
// The built-in requests trust the client, so they run only while debug tools are on; the game
// server must still verify every login. A registration goes only to https (or a loopback address),
// its values percent-encoded, and the password is never logged.
struct PlatformSDKProxy {
    struct Config {
        // The registration's contact e-mail; no value ships in the source. Empty: the application
        // argument "RegisterContactEmail" is used.
        std::string contactEmail;
    };
    static Config& Settings();

    static void Register(engine::TypeRegistration& r);

    static void StartLogin();
    static void StartPay(const std::string& argContents);
    static void CreateRole(const std::string& argContents);
    static void SubmitRole(const std::string& argContents);
    static void UpgradeRole(const std::string& argContents);
    static void Exit();
    static void QuitGame();
    static void ChangeAccount();
    static void ShowPersona();
    static void BuildinSdkSetUrl(const std::string& url);
    static const std::string& Url();
    static void BuildinRequestLogin(const std::string& account, const std::string& password);
    static void BuildinRequestRegister(const std::string& accountName, const std::string& passWord,
                                       engine::CallablePtr callback);

    // "a b&c" -> "a%20b%26c": every byte but letters, digits and "-._~".
    static std::string PercentEncode(const std::string& text);
    // https anywhere, http only to 127.0.0.0/8, localhost or [::1].
    static bool RegistrationUrlAllowed(const std::string& url);
};

}  // namespace vantor::services
