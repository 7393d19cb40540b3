/*
 * Keeps the registered login providers and lets the scripts log in through one of them at a time,
 * chosen by name. LoginIn makes a provider the current one, and the state, token and user id
 * queries go to it until LoginOut lets it go. Results come back through a callback as code, user
 * id and token. The Facebook provider at the end does this over the platform's social SDK.
 */
#include "services/modules/LoginManager.h"

#include <algorithm>
#include <vector>

#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "framework/log/Log.h"
#include "services/sdk/PlatformStores.h"

namespace vantor::services {

using CoreFoundation::Log;
using engine::Variant;

namespace {

struct LoginManagerState {
    std::vector<std::shared_ptr<LoginInterface>> loginImplList;
    // Null while no provider is in use; otherwise shared with an entry of the list.
    std::shared_ptr<LoginInterface> usingLogin;
};
engine::StateSlot<LoginManagerState> loginManagerState;
LoginManagerState& LoginS() { return loginManagerState.Get("LoginManager"); }

}  // namespace

VANTOR_STATE(kLoginManagerState, "LoginManager", loginManagerState);

void LoginManager::AddLoginModle(std::shared_ptr<LoginInterface> module) {
    if (!module) return;
    auto& list = LoginS().loginImplList;
    std::string name = module->GetName();
    // Names act as keys, so the first module registered under a name stays and later ones are
    // dropped silently.
    for (auto& m : list)
        if (m == module || m->GetName() == name) return;
    list.push_back(std::move(module));
}

bool LoginManager::IsHaveLoginModle(const std::string& name) {
    auto& list = LoginS().loginImplList;
    return std::any_of(list.begin(), list.end(), [&](auto& m) { return m->GetName() == name; });
}

void LoginManager::LoginIn(const std::string& name, LoginCallback callback) {
    LoginManagerState& s = LoginS();
    // Holds the callback by reference, so it must not be used once the callback has been moved
    // into a provider.
    auto tell = [&callback](int32_t code) {
        if (callback) callback(code, "", "");
    };
    if (s.usingLogin) return tell(kCodeInUse);
    for (auto& m : s.loginImplList) {
        if (m->GetName() != name) continue;
        // Set before the provider starts, so a callback that runs at once already finds it when it
        // asks for the token or calls LoginOut.
        s.usingLogin = m;
        return m->LoginIn(std::move(callback));
    }
    tell(kCodeNoModule);
}

void LoginManager::LoginOut() {
    LoginManagerState& s = LoginS();
    if (!s.usingLogin) return;
    // Taken out of the shared state before the provider runs, so a nested call finds no login in
    // use. The local pointer keeps the provider alive meanwhile.
    std::shared_ptr<LoginInterface> m = std::move(s.usingLogin);
    s.usingLogin = nullptr;
    m->LoginOut();
}

// With no provider in use, this answers false and the two queries below an empty string.
bool LoginManager::IsLoggedIn() { return LoginS().usingLogin && LoginS().usingLogin->IsLoggedIn(); }
std::string LoginManager::GetCurrentToken() { return LoginS().usingLogin ? LoginS().usingLogin->GetCurrentToken() : ""; }
std::string LoginManager::GetUserId() { return LoginS().usingLogin ? LoginS().usingLogin->GetUserId() : ""; }

void LoginManager::Register(engine::TypeRegistration& r) {
    r.Library("LoginManagerProxy", [](engine::ClassBuilder<void>& b) {
        b.StaticMethod("LoginIn",
                       [](const std::string& name, engine::CallablePtr cb) {
                           // The lambda holds its own reference to the script callback, because
                           // the answer may come long after this call has returned.
                           LoginManager::LoginIn(name,
                                                 [cb](int32_t code, const std::string& uid, const std::string& token) {
                                                     if (!cb) return;
                                                     Variant args[] = {Variant(code), Variant(uid), Variant(token)};
                                                     std::vector<Variant> results;
                                                     cb->Invoke(args, results);
                                                 });
                       })
            .StaticMethod("LoginOut", [] { LoginManager::LoginOut(); })
            .StaticMethod("IsLoggedIn", [] { return LoginManager::IsLoggedIn(); })
            .StaticMethod("GetCurrentToken", [] { return LoginManager::GetCurrentToken(); })
            .StaticMethod("GetUserId", [] { return LoginManager::GetUserId(); })
            .StaticMethod("IsHaveModle", [](const std::string& name) { return LoginManager::IsHaveLoginModle(name); });
    });
}

// ---- VantorFaceBook ----

void VantorFaceBook::Init() {
    SocialSDK& sdk = PlatformStores::Social();
    if (sdk.IsInitialized()) return;
    sdk.Init([](bool ok) {
        if (!ok) return Log::Info("Facebook Init Fail");
        Log::Info("Facebook Init Success");
        // Activation waits for a successful initialisation, so it belongs in this callback and not
        // after Init.
        PlatformStores::Social().ActivateApp();
    });
}

void VantorFaceBook::LoginIn(LoginCallback callback) {
    loginIncallBack_ = std::move(callback);
    // The login may outlast this object. A weak pointer does not prolong its life, and a late
    // result is then dropped without a callback.
    std::weak_ptr<VantorFaceBook> self = weak_from_this();
    PlatformStores::Social().LogIn({"public_profile", "email"}, [self](const SocialLoginResult& r) {
        auto me = self.lock();
        if (!me) return;
        // Moved out before it is called, so a callback that starts another login does not have its
        // new callback cleared.
        LoginCallback cb = std::move(me->loginIncallBack_);
        me->loginIncallBack_ = nullptr;
        if (!r.loggedIn) {
            Log::Info("Facebook login error: " + r.error);
            // On failure the code is 1 and the user id argument carries the message, with an empty
            // token; success passes 0 with the real values.
            if (cb) cb(1, r.error, "");
        } else if (r.cancelled) {
            // This branch is reached only with loggedIn true, so the session is closed before the
            // cancellation is reported.
            PlatformStores::Social().LogOut();
            Log::Info("Facebook login cancel: True ");
            if (cb) cb(1, "Login Cancelled", "");
        } else {
            if (cb) cb(0, r.userId, r.token);
        }
    });
}

void VantorFaceBook::LoginOut() {
    if (PlatformStores::Social().IsInitialized()) PlatformStores::Social().LogOut();
}
bool VantorFaceBook::IsLoggedIn() {
    // The SDK is asked for its login state only after it has been initialised; before that the
    // answer is false.
    return PlatformStores::Social().IsInitialized() && PlatformStores::Social().IsLoggedIn();
}
std::string VantorFaceBook::GetCurrentToken() { return PlatformStores::Social().Token(); }
std::string VantorFaceBook::GetUserId() { return PlatformStores::Social().UserId(); }

}  // namespace vantor::services
