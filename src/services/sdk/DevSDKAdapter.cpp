/*
 * Plays the platform SDKs from a script of prepared answers, given in code or read from a JSON
 * answer file. MakeAdapters turns the script into one adapter per prefix, all sharing a session
 * that holds the script and the commands received. Command looks for a matching rule, records what
 * it accepts and schedules the rule's answer, which Answer routes back by full name to the adapter
 * with that prefix. Delayed work holds adapters weakly, so an answer or report due after its
 * adapter is gone is dropped.
 */
#include "services/sdk/DevSDKAdapter.h"

#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/assets/Resources.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/runtime/Routine.h"
#include "framework/boot/App.h"
#include "framework/log/Log.h"

namespace vantor::services {

using CoreFoundation::Log;
using engine::Variant;
using engine::VariantList;
using Json = nlohmann::json;

namespace {

constexpr size_t kMaxAnswerFile = 1 << 20;
constexpr int kMaxFrames = 100000;

struct DevSDKState {
    std::optional<DevSDKScript> script;  // from Use
    std::shared_ptr<DevSDKSession> session;
    // Weak, as the caller of MakeAdapters owns the adapters; Answer skips those that are gone.
    std::vector<std::weak_ptr<DevSDKAdapter>> adapters;
    // Leaves `script` alone, so one given through Use still serves the next MakeAdapters.
    void Clear() {
        adapters.clear();
        session.reset();
    }
};
engine::StateSlot<DevSDKState> devSDKState;
DevSDKState& DevS() { return devSDKState.Get("DevSDKAdapter"); }

// Texts are quoted so that the log tells them from numbers: the number 5, the text 5 and nil show
// as [5, "5", nil].
std::string Show(const VariantList& values) {
    std::string s = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) s += ", ";
        const Variant& v = values[i];
        if (v.kind() == engine::VariantKind::String) s += "\"" + v.AsString() + "\"";
        else if (v.IsNil()) s += "nil";
        else s += v.ToString();
    }
    return s + "]";
}

// Whole numbers take the smallest fitting kind: 2147483647 becomes an int32_t, 2147483648 a long
// long. Lists and objects are refused, so an answer's values stay flat.
Variant ValueOf(const Json& j, const std::string& where) {
    if (j.is_null()) return {};
    if (j.is_boolean()) return Variant(j.get<bool>());
    if (j.is_string()) return Variant(j.get<std::string>());
    if (j.is_number_integer()) {
        // Tested while still unsigned: 9223372036854775808 would turn negative in the int64_t
        // conversion below.
        if (j.is_number_unsigned() && j.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
            throw FormatError(where + ": an integer value beyond 64 bits");
        int64_t i = j.get<int64_t>();
        if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max())
            return Variant(int32_t(i));
        return Variant(static_cast<long long>(i));
    }
    if (j.is_number_float()) return Variant(j.get<double>());
    throw FormatError(where + ": a value must be null, a boolean, a number or a text");
}

// A missing key gives `fallback`, but a present one must be valid: 2.0 is refused because JSON
// reads it as a float.
int Frames(const Json& j, const char* key, int fallback, const std::string& where) {
    if (!j.contains(key)) return fallback;
    const Json& v = j.at(key);
    if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > kMaxFrames)
        throw FormatError(where + ": \"" + key + "\" must be a whole number of frames, 0-" +
                          std::to_string(kMaxFrames));
    return int(v.get<int64_t>());
}

// Takes `fn` by value because the coroutine outlives the call that starts it; a reference could
// dangle by the time the frames have passed.
engine::Routine AfterFrames(int frames, std::function<void()> fn) {
    for (int i = 0; i < frames; ++i) co_await engine::Next();
    fn();
}

// Runs `fn` now (0 frames) or `frames` frames later.
void Later(int frames, std::function<void()> fn) {
    // With 0 frames `fn` finishes before Later returns, so a rule with "afterFrames" 0 delivers
    // its answer while Command is still running.
    if (frames <= 0) fn();
    else engine::RoutineScheduler::Main().Start(AfterFrames(frames, std::move(fn)), nullptr);
}

}  // namespace

VANTOR_STATE(kDevSDKState, "DevSDKAdapter", devSDKState);

// Builds the script from the answer file's text and throws FormatError at the first thing it
// cannot accept, naming `where`, so a caller gets a whole script or none. Missing optional parts
// keep the script's defaults.
DevSDKScript DevSDKScript::Parse(std::string_view text, const std::string& where) {
    if (text.size() > kMaxAnswerFile)
        throw FormatError(where + ": larger than " + std::to_string(kMaxAnswerFile) + " bytes");
    // The last argument turns the library's exceptions off; malformed text gives a discarded
    // value, reported below as a FormatError like the other problems.
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw FormatError(where + ": not a JSON object");
    if (!j.contains("format") || j["format"] != "vantor-sdk-answers")
        throw FormatError(where + ": \"format\" must be \"vantor-sdk-answers\"");
    if (!j.contains("version") || j["version"] != 1) throw FormatError(where + ": \"version\" must be 1");
    DevSDKScript s;
    if (j.contains("prefixes")) {
        if (!j["prefixes"].is_array()) throw FormatError(where + ": \"prefixes\" must be a list of texts");
        // The file's list replaces the default prefixes instead of adding to them; an empty list
        // leaves no prefixes and so no adapters.
        s.prefixes.clear();
        for (const Json& p : j["prefixes"]) {
            // A dot separates the prefix from the command in a full name, so one inside a prefix
            // would blur where the command begins.
            if (!p.is_string() || p.get<std::string>().empty() || p.get<std::string>().find('.') != std::string::npos)
                throw FormatError(where + ": a prefix must be a non-empty text without a dot");
            s.prefixes.push_back(p.get<std::string>());
        }
    }
    if (j.contains("priority")) {
        if (!j["priority"].is_number_integer() || j["priority"].get<int64_t>() < -1000 ||
            j["priority"].get<int64_t>() > 1000)
            throw FormatError(where + ": \"priority\" must be a whole number, -1000 to 1000");
        s.priority = int(j["priority"].get<int64_t>());
    }
    if (j.contains("initialize")) {
        const Json& init = j["initialize"];
        if (!init.is_object()) throw FormatError(where + ": \"initialize\" must be an object");
        if (init.contains("ok")) {
            if (!init["ok"].is_boolean()) throw FormatError(where + ": \"initialize.ok\" must be true or false");
            s.initOk = init["ok"].get<bool>();
        }
        s.initAfterFrames = Frames(init, "afterFrames", 0, where + ": initialize");
        if (init.contains("args")) {
            if (!init["args"].is_object()) throw FormatError(where + ": \"initialize.args\" must map texts to texts");
            for (auto& [k, v] : init["args"].items()) {
                if (!v.is_string()) throw FormatError(where + ": \"initialize.args\" must map texts to texts");
                s.initArgs[k] = v.get<std::string>();
            }
        }
    }
    if (j.contains("answers")) {
        if (!j["answers"].is_array()) throw FormatError(where + ": \"answers\" must be a list");
        // File order is kept and matters: Command takes the first rule that fits, so a rule for
        // one command has to come before a ".*" rule covering it.
        for (const Json& a : j["answers"]) {
            if (!a.is_object() || !a.contains("command") || !a["command"].is_string() ||
                a["command"].get<std::string>().empty())
                throw FormatError(where + ": every answer needs a \"command\" text");
            Answer ans;
            ans.command = a["command"].get<std::string>();
            std::string at = where + ": answer to " + ans.command;
            if (a.contains("decline")) {
                if (!a["decline"].is_boolean()) throw FormatError(at + ": \"decline\" must be true or false");
                ans.decline = a["decline"].get<bool>();
            }
            if (a.contains("values")) {
                if (!a["values"].is_array()) throw FormatError(at + ": \"values\" must be a list");
                for (const Json& v : a["values"]) ans.values.push_back(ValueOf(v, at));
            }
            // Without the field an answer comes one frame after the command, whereas the
            // initialize report defaults to 0 frames.
            ans.afterFrames = Frames(a, "afterFrames", 1, at);
            s.answers.push_back(std::move(ans));
        }
    }
    return s;
}

DevSDKAdapter::DevSDKAdapter(std::shared_ptr<DevSDKSession> session, std::string prefix, bool publishesArgs)
    : session_(std::move(session)), prefix_(std::move(prefix)), publishesArgs_(publishesArgs) {}

std::vector<std::shared_ptr<SDKAdapter>> DevSDKAdapter::MakeAdapters() {
    DevSDKState& st = DevS();
    // A script from Use wins over the answer file. It is copied because the session takes it by
    // move below, and the stored one has to remain for another call.
    std::optional<DevSDKScript> script = st.script;
    if (!script) {
        std::string path = CoreFoundation::App::GetAppArg(kAnswersArg);
        // With neither a script nor the argument set, no adapters are made; a path that names no
        // asset is an error instead.
        if (path.empty()) return {};
        auto* text = engine::Resources::Load<engine::TextAsset>(path);
        if (!text) throw Error("no answer file '" + path + "' in the resources folder");
        const auto& bytes = text->bytes();
        script = DevSDKScript::Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
    }
    auto session = std::make_shared<DevSDKSession>();
    session->script = std::move(*script);
    st.session = session;
    // Adapters of an earlier call are forgotten here, so Answer reaches only the new ones.
    st.adapters.clear();
    std::vector<std::shared_ptr<SDKAdapter>> made;
    for (size_t i = 0; i < session->script.prefixes.size(); ++i) {
        // Only the first adapter publishes the initialize args; with three prefixes they are
        // reported once, not three times.
        auto a = std::make_shared<DevSDKAdapter>(session, session->script.prefixes[i], i == 0);
        st.adapters.push_back(a);
        made.push_back(std::move(a));
    }
    Log::Info("DevSDKAdapter: standing in for the platform SDKs with " + std::to_string(made.size()) + " prefixes");
    return made;
}

void DevSDKAdapter::Use(DevSDKScript script) { DevS().script = std::move(script); }

std::shared_ptr<DevSDKSession> DevSDKAdapter::Session() {
    DevSDKState* s = devSDKState.TryGet();
    return s ? s->session : nullptr;
}

// Sends `values` through the first live adapter whose prefix fits, and answers false if there is
// none. For "Account.Login" and prefix "Account", the character at 7 must be the dot and the
// command is what starts at 8, "Login". "AccountX.Login" fails on the dot, and "Account." on the
// length, since a command must follow.
bool DevSDKAdapter::Answer(const std::string& fullName, VariantList values) {
    for (auto& w : DevS().adapters) {
        auto a = w.lock();
        if (!a) continue;
        const std::string& p = a->prefix_;
        if (fullName.size() > p.size() + 1 && fullName.compare(0, p.size(), p) == 0 && fullName[p.size()] == '.') {
            Log::Info("DevSDKAdapter: answered " + fullName + " " + Show(values));
            a->OnCommanded(fullName.substr(p.size() + 1), std::move(values));
            return true;
        }
    }
    return false;
}

void DevSDKAdapter::Report() {
    const DevSDKScript& s = session_->script;
    OnInitialized(s.initOk, publishesArgs_ && !s.initArgs.empty() ? &s.initArgs : nullptr);
}

bool DevSDKAdapter::Initialize() {
    int frames = session_->script.initAfterFrames;
    // Weak, so a waiting report does not keep the adapter alive.
    std::weak_ptr<SDKAdapter> self = weak_from_this();
    Later(frames, [self] {
        if (auto a = self.lock()) static_cast<DevSDKAdapter*>(a.get())->Report();
    });
    // True even when the script says initialization fails; that outcome travels through
    // OnInitialized in Report.
    return true;
}

bool DevSDKAdapter::Command(const std::string& shortName, std::span<const Variant> parameters) {
    const std::string full = prefix_ + "." + shortName;
    const DevSDKScript::Answer* rule = nullptr;
    for (auto& a : session_->script.answers) {
        // A rule ending in ".*" covers a whole prefix, compared exactly: "Account.*" minus its
        // last two characters equals "Account", while "Acc.*" does not match that prefix.
        bool all = a.command.size() >= 2 && a.command.compare(a.command.size() - 2, 2, ".*") == 0 &&
                   a.command.compare(0, a.command.size() - 2, prefix_) == 0;
        if (a.command == full || all) {
            rule = &a;
            break;
        }
    }
    // Declined commands leave before the log and the session's record, so `received` lists
    // accepted ones only. A command without a rule is accepted and recorded, but gets no answer
    // unless someone calls Answer.
    if (rule && rule->decline) return false;
    VariantList values(parameters.begin(), parameters.end());
    Log::Info("DevSDKAdapter: received " + full + " " + Show(values));
    session_->received.push_back({full, std::move(values)});
    if (rule) {
        std::weak_ptr<SDKAdapter> self = weak_from_this();
        // Copied, because `rule` points into the session's script and the delayed call does not
        // hold the session.
        VariantList answer = rule->values;
        Later(rule->afterFrames, [self, full, answer] {
            if (self.lock()) DevSDKAdapter::Answer(full, answer);
        });
    }
    return true;
}

}  // namespace vantor::services
