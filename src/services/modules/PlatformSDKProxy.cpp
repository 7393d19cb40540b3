/*
 * Turns script calls for login, payment, roles and exit into "Account" commands on the SDK bus,
 * and carries answers back into functions of the script table `SdkInterface`. Login and account
 * change share one answer path, which first puts a switch-account listener on the bus; pay, role
 * and exit answers pass through unread. The callback objects, the settings and the registration
 * address sit in one state struct reached through PlatformS(). The built-in login and registration
 * take another route: they check the debug-tools switch first, then use the built-in adapter or a
 * web post.
 */
#include "services/modules/PlatformSDKProxy.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "app/host/Lua.h"
#include "app/loop/GameApp.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/MainThread.h"
#include "framework/boot/App.h"
#include "framework/log/Log.h"
#include "services/modules/WebProxy.h"
#include "services/sdk/BuildinSDKAdapter.h"
#include "services/sdk/SDKManager.h"

namespace vantor::services {

using CoreFoundation::Log;
using engine::Variant;
using engine::VariantList;

namespace {

// Upper bound on what CallInterface passes to a script function: an answer of 12 values arrives as
// its first 9, and the rest are dropped without a log line.
constexpr size_t kMaxScriptArgs = 9;

struct PlatformSDKState {
    PlatformSDKProxy::Config config;
    // Base address of the built-in registration. "register?" is appended as plain text, so the
    // base has to bring its own trailing slash: one ending in "/api/" gives "/api/register?".
    std::string url;
    // One object per kind, reused: the bus knows a persistent callback by identity, so the
    // switch-account callback stays registered once however often the user logs in.
    SDKCommandCallback login, changeAccount, switchAccount, pay, createRole, submitRole, upgradeRole, exit;
};
engine::StateSlot<PlatformSDKState> platformSDKState;

PlatformSDKState& PlatformS() { return platformSDKState.Get("PlatformSDKProxy"); }

// A non-empty "ChannelName" application argument makes StartLogin and ChangeAccount send nothing;
// the other requests do not look at it.
bool ChannelSet() { return !CoreFoundation::App::GetAppArg("ChannelName").empty(); }

// Reads a success flag that may come as a boolean or as text. "True" and "TRUE" count as true;
// "1", the number 1 and nil count as false.
bool Truthy(const Variant& v) {
    if (v.kind() == engine::VariantKind::Bool) return v.AsBool();
    if (v.kind() == engine::VariantKind::String) {
        std::string s = v.AsString();
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s == "true";
    }
    return false;
}

// A missing or nil value becomes an empty text, so a handler can read position 1 of a one-value
// answer without checking the length first.
std::string TextOf(const VariantList& values, size_t i) {
    if (values.size() <= i || values[i].IsNil()) return {};
    return values[i].kind() == engine::VariantKind::String ? values[i].AsString() : values[i].ToString();
}

// SdkInterface.<fn>(args...), looked up now; nothing when the table or the function is missing.
void CallInterface(const char* fn, std::span<const Variant> args) {
    app::QVLuaState* lua = app::Lua::lua();
    if (!lua) return;
    engine::LuaTablePtr table = lua->GetTable("SdkInterface");
    if (!table) return;
    engine::LuaFunctionPtr f = table->GetLuaFunction(fn);
    if (!f) return;
    // span::first needs a count no larger than the span, hence the min.
    app::Lua::CallNoRet(f, args.first(std::min(args.size(), kMaxScriptArgs)));
}

// Fills the slot on the first call only. Later calls drop the function they bring, so one slot
// must stay with one behaviour.
SDKCommandCallback& Cached(SDKCommandCallback& slot, std::function<void(const std::string&, const VariantList&)> fn) {
    if (!slot) slot = MakeSDKCommandCallback(std::move(fn));
    return slot;
}

SDKCommandCallback& SwitchAccountCallback() {
    return Cached(PlatformS().switchAccount, [](const std::string&, const VariantList& v) {
        if (v.empty() || !Truthy(v[0])) return;
        Variant text[] = {Variant(TextOf(v, 1))};
        CallInterface("OnSwitchAccount", text);
    });
}

// A successful login or account change: listen for switches, then tell the scripts.
void LoggedIn(const VariantList& v) {
    if (v.empty() || !Truthy(v[0])) return;
    // Registered before the scripts are told, so the listener is already in place if
    // OnSdkLoginResult itself leads to a switch.
    SDKManager::RegisterCommandCallback("Account.switchAccount", SwitchAccountCallback());
    Variant text[] = {Variant(TextOf(v, 1))};
    CallInterface("OnSdkLoginResult", text);
}

// Passes the answer on whatever it says, so judging the result is left to the script function.
// `fn` is captured as a bare pointer and must outlive the slot, which the string literals given
// here do.
SDKCommandCallback& Forward(SDKCommandCallback& slot, const char* fn) {
    return Cached(slot, [fn](const std::string&, const VariantList& v) { CallInterface(fn, v); });
}

void SendAccount(const char* name, SDKCommandCallback& cb, const std::string& arg) {
    Variant values[] = {Variant(arg)};
    SDKManager::Command(name, cb, values);
}

bool IsLoopbackHost(std::string_view host) {
    if (host == "localhost" || host == "[::1]") return true;
    if (!host.starts_with("127.")) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return dots == 3;
}

// The closure holds its own copies of the callable and the text, because it may run after the
// caller has returned. A std::exception from the script is logged and goes no further.
void CallBack(const engine::CallablePtr& cb, bool ok, const std::string& text) {
    if (!cb) return;
    engine::MainThread::Post([cb, ok, text] {
        Variant args[] = {Variant(ok), Variant(text)};
        std::vector<Variant> results;
        try {
            cb->Invoke(args, results);
        } catch (const std::exception& e) {
            Log::Error(std::string("PlatformSDK: a registration callback failed: ") + e.what());
        }
    });
}

}  // namespace

VANTOR_STATE(kPlatformSDKState, "PlatformSDKProxy", platformSDKState);

PlatformSDKProxy::Config& PlatformSDKProxy::Settings() { return PlatformS().config; }

// The answer goes to LoggedIn, so a failed login reaches no script function.
void PlatformSDKProxy::StartLogin() {
    Log::Info("StartLogin");
    if (ChannelSet()) return;
    SDKManager::Command("Account.login",
                        Cached(PlatformS().login, [](const std::string&, const VariantList& v) { LoggedIn(v); }));
}

void PlatformSDKProxy::StartPay(const std::string& a) {
    SendAccount("Account.pay", Forward(PlatformS().pay, "OnSdkPayResult"), a);
}
void PlatformSDKProxy::CreateRole(const std::string& a) {
    SendAccount("Account.creatRoleInfo", Forward(PlatformS().createRole, "OnSdkCreateRoleResult"), a);
}
void PlatformSDKProxy::SubmitRole(const std::string& a) {
    SendAccount("Account.submitRoleInfo", Forward(PlatformS().submitRole, "OnSdkSubmitRoleResult"), a);
}
void PlatformSDKProxy::UpgradeRole(const std::string& a) {
    SendAccount("Account.upgradeRoleInfo", Forward(PlatformS().upgradeRole, "OnSdkUpgradeRoleResult"), a);
}
void PlatformSDKProxy::Exit() {
    SDKManager::Command("Account.showExitDailog", Forward(PlatformS().exit, "OnSdkExitResult"));
}
void PlatformSDKProxy::QuitGame() { (void)CoreFoundation::App::Quit(); }

// Shares StartLogin's answer handling but keeps its own slot, and goes out through QueueCommand
// instead of Command.
void PlatformSDKProxy::ChangeAccount() {
    if (ChannelSet()) return;
    SDKManager::QueueCommand(
        "Account.changeAccount",
        Cached(PlatformS().changeAccount, [](const std::string&, const VariantList& v) { LoggedIn(v); }));
}

void PlatformSDKProxy::ShowPersona() { SDKManager::Command("Account.showpersona", nullptr); }

void PlatformSDKProxy::BuildinSdkSetUrl(const std::string& url) { PlatformS().url = url; }
const std::string& PlatformSDKProxy::Url() { return PlatformS().url; }

// Both refusals are only logged, as there is no callback to answer. For the account "bob" the
// adapter receives "userName=bob&token=".
void PlatformSDKProxy::BuildinRequestLogin(const std::string& account, const std::string& password) {
    (void)password;  // the built-in service has no password check: the account alone is handed on
    if (!app::GameApp::DebugToolsEnabled()) {
        Log::Warning("PlatformSDK: the built-in login is refused while debug tools are off");
        return;
    }
    BuildinSDKAdapter* adapter = BuildinSDKAdapter::Instance();
    if (!adapter) {
        Log::Warning("PlatformSDK: the built-in login has no built-in account adapter");
        return;
    }
    adapter->OnLoggedIn("userName=" + account + "&token=");
}

// Nothing is sent until both the debug-tools check and the address check have passed. A refusal
// answers the callback with false and a reason; an accepted request moves the callback into
// WebProxy::Post, after which it must not be used here.
void PlatformSDKProxy::BuildinRequestRegister(const std::string& accountName, const std::string& passWord,
                                              engine::CallablePtr callback) {
    if (!app::GameApp::DebugToolsEnabled()) {
        Log::Warning("PlatformSDK: the built-in registration is refused while debug tools are off");
        return CallBack(callback, false, "the built-in registration needs debug tools");
    }
    std::string url = PlatformS().url + "register?";
    if (!RegistrationUrlAllowed(url)) {
        Log::Warning("PlatformSDK: the built-in registration goes only to https or a loopback address: '" + url + "'");
        return CallBack(callback, false, "the registration address must be https or loopback: '" + url + "'");
    }
    std::string email = PlatformS().config.contactEmail;
    if (email.empty()) email = CoreFoundation::App::GetAppArg("RegisterContactEmail");
    // Encoding keeps a "&" or "=" inside a value from starting a new field: the password "p&q=1"
    // travels as "p%26q%3D1".
    std::string body = "account_name=" + PercentEncode(accountName) + "&account_pwd=" + PercentEncode(passWord) +
                       "&phone_no=110&email=" + PercentEncode(email);
    // Leaves out the body, which holds the password.
    Log::Info("PlatformSDK: registering '" + accountName + "' at " + url);
    WebProxy::Post(url, body, std::move(callback), 0);
}

// Works on bytes, so a UTF-8 "é" (C3 A9) becomes "%C3%A9". The loop variable is unsigned because
// std::isalnum is undefined for negative values and the shift must give an index from 0 to 15.
std::string PlatformSDKProxy::PercentEncode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool PlatformSDKProxy::RegistrationUrlAllowed(const std::string& url) {
    std::string lower = url;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::string_view rest;
    bool https = false;
    if (lower.starts_with("https://")) {
        https = true;
        rest = std::string_view(lower).substr(8);
    } else if (lower.starts_with("http://")) {
        rest = std::string_view(lower).substr(7);
    } else {
        return false;
    }
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Text before an "@" is user information, not the host. Without this test "localhost:80@other"
    // would be cut at the first colon and taken for localhost, although the request would go to
    // "other".
    if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
    if (https) return true;
    std::string_view host = authority;
    // An IPv6 literal contains colons, so it is cut after its bracket instead: "[::1]:8080" gives
    // "[::1]". The brackets stay because IsLoopbackHost compares with them.
    if (host.starts_with("[")) {
        size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        host = host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    return IsLoopbackHost(host);
}

// Each script function is a thin lambda over the static method of the same name, so a change there
// reaches C++ callers and scripts alike.
void PlatformSDKProxy::Register(engine::TypeRegistration& r) {
    r.Library("PlatformSDKProxy", [](engine::ClassBuilder<void>& b) {
        b.StaticMethod("StartLogin", [] { StartLogin(); })
            .StaticMethod("StartPay", [](const std::string& a) { StartPay(a); })
            .StaticMethod("CreateRole", [](const std::string& a) { CreateRole(a); })
            .StaticMethod("SubmitRole", [](const std::string& a) { SubmitRole(a); })
            .StaticMethod("UpgradeRole", [](const std::string& a) { UpgradeRole(a); })
            .StaticMethod("Exit", [] { Exit(); })
            .StaticMethod("QuitGame", [] { QuitGame(); })
            .StaticMethod("ChangeAccount", [] { ChangeAccount(); })
            .StaticMethod("ShowPersona", [] { ShowPersona(); })
            .StaticMethod("BuildinSdkSetUrl", [](const std::string& url) { BuildinSdkSetUrl(url); })
            .StaticMethod("BuildinRequestLogin",
                          [](const std::string& a, const std::string& p) { BuildinRequestLogin(a, p); })
            .StaticMethod("BuildinRequestRegister",
                          [](const std::string& a, const std::string& p, engine::CallablePtr cb) {
                              BuildinRequestRegister(a, p, std::move(cb));
                          });
    });
}

}  // namespace vantor::services
