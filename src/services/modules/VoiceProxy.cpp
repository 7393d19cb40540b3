/*
 * Turns script calls for voice login, recording and playback into named SDK commands, each with a
 * list of values where one is needed. Text arguments pass a type check first, and a wrong type
 * throws before a command goes out. Script callbacks are wrapped in SDK callbacks that reshape the
 * answer: login reduces it to one integer, logout passes nothing on, and the end of a recording
 * and playback hand over the whole value list. No state is kept here between calls; a callback
 * lives in the closure that wraps it.
 */
#include "services/modules/VoiceProxy.h"

#include <cstdint>
#include <string>

#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"
#include "framework/log/Log.h"
#include "services/sdk/SDKManager.h"

namespace vantor::services {

using engine::Variant;
using engine::VariantList;

namespace {

constexpr const char* kVoiceName = "GameWorld.Luas.Proxies.VoiceProxy";

using V = const Variant&;

// A text argument: a text or nil, nothing else.
Variant Text(const Variant& v, const char* owner, const char* method) {
    if (v.IsNil() || v.kind() == engine::VariantKind::String) return v;
    throw ArgumentError(std::string("invalid arguments to method: ") + owner + "." + method);
}

// An empty list, a first value that is not an Int, or a number beyond 32 bits gives -1. Since 0
// alone counts as success, a malformed answer is treated as a failed login: 5000000000 becomes -1
// instead of being cut down to some other code.
int32_t LoginCode(const VariantList& values) {
    if (values.empty() || values[0].kind() != engine::VariantKind::Int) return -1;
    int64_t c = values[0].AsInt();
    return c >= INT32_MIN && c <= INT32_MAX ? int32_t(c) : -1;
}

// Results are discarded, and an exception from the script is not caught here, so it passes to
// whoever ran the SDK callback.
void CallScript(const engine::CallablePtr& cb, std::span<const Variant> args) {
    if (!cb) return;
    std::vector<Variant> results;
    cb->Invoke(args, results);
}

// An answer callback handing the answer's values to the script as one array.
SDKCommandCallback ValuesTo(engine::CallablePtr cb) {
    if (!cb) return nullptr;
    return MakeSDKCommandCallback([cb](const std::string&, const VariantList& values) {
        // The span holds a single Variant containing the list, so an answer of three values
        // reaches the script as one argument, not three.
        Variant args[] = {Variant(values)};
        CallScript(cb, args);
    });
}

}  // namespace

void VoiceProxy::Register(engine::TypeRegistration& r) {
    r.Library("VoiceProxy", [](engine::ClassBuilder<void>& b) {
        b.ScriptName(kVoiceName)
            .StaticMethod(
                "Login",
                [](V uid, V name, engine::CallablePtr callback) {
                    VariantList values{Text(uid, kVoiceName, "Login"), Text(name, kVoiceName, "Login")};
                    // Built even when the script gave no callback, so that a failed login is still
                    // logged.
                    auto answer = MakeSDKCommandCallback([callback](const std::string&, const VariantList& v) {
                        int32_t code = LoginCode(v);
                        // Logged before the script runs, so that a failing callback cannot hide it.
                        if (code != 0) {
                            std::string why;
                            // The reason is the second value, converted if it is not a string;
                            // without one the log line ends after its prefix.
                            if (v.size() > 1 && !v[1].IsNil())
                                why = v[1].kind() == engine::VariantKind::String ? v[1].AsString() : v[1].ToString();
                            CoreFoundation::Log::Error("Voice Login Fail: " + why);
                        }
                        Variant args[] = {Variant(code)};
                        CallScript(callback, args);
                    });
                    return SDKManager::Command("Voice.Login", answer, values);
                })
            .StaticMethod("Logout",
                          [](engine::CallablePtr callback) {
                              SDKCommandCallback answer;
                              if (callback)
                                  answer = MakeSDKCommandCallback(
                                      [callback](const std::string&, const VariantList&) { CallScript(callback, {}); });
                              return SDKManager::Command("Voice.Logout", answer);
                          })
            .StaticMethod("BeginRecord",
                          [](V custom) {
                              VariantList values{Variant(int32_t(1)), Text(custom, kVoiceName, "BeginRecord")};
                              return SDKManager::QueueCommand("Voice.BeginRecord", nullptr, values);
                          })
            .StaticMethod(
                "BeginRecord",
                [](V custom, bool isSpeech) {
                    // The overload without the flag sends 1, the same as passing true here.
                    VariantList values{Variant(int32_t(isSpeech ? 1 : 2)), Text(custom, kVoiceName, "BeginRecord")};
                    return SDKManager::QueueCommand("Voice.BeginRecord", nullptr, values);
                })
            .StaticMethod("EndeRecord",
                          [](V custom, engine::CallablePtr callback) {
                              (void)Text(custom, kVoiceName, "EndeRecord");
                              // The text is checked for its type but is not part of the command,
                              // which carries no values.
                              return SDKManager::QueueCommand("Voice.EndRecord", ValuesTo(callback));
                          })
            .StaticMethod("Cancel", [] { return SDKManager::Command("Voice.Cancel", nullptr); })
            .StaticMethod("Play",
                          [](V url, engine::CallablePtr callback) {
                              Variant u = Text(url, kVoiceName, "Play");
                              // Nil or empty text returns false without a command, and the
                              // callback is not called. Nil is tested first because AsString needs
                              // a string.
                              if (u.IsNil() || u.AsString().empty()) return false;
                              VariantList values{u};
                              return SDKManager::Command("Voice.Play", ValuesTo(callback), values);
                          })
            .StaticMethod("Stop", [] { return SDKManager::Command("Voice.Stop", nullptr); });
    });
}

}  // namespace vantor::services
