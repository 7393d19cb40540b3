/*
 * Carries named commands to the adapters and brings their answers back to callbacks. Initialize
 * must succeed first; until then Command and QueueCommand return false. A sent command is queued
 * under its full name and offered to the adapters by falling priority until one claims it; if none
 * does, its entry is taken out again. An answer pops the oldest entry queued under its name and
 * calls that callback, then the persistent ones for the name. Reports that adapters make on other
 * threads are posted to the main thread before they touch the shared state.
 */
#include "services/sdk/SDKManager.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <limits>
#include <optional>

#include "engine/core/RuntimeState.h"
#include "engine/runtime/MainThread.h"
#include "framework/application/CoroutineState.h"
#include "framework/boot/App.h"
#include "framework/boot/Launcher.h"
#include "framework/log/Log.h"
#include "services/sdk/BuildinSDKAdapter.h"
#include "services/sdk/DevSDKAdapter.h"

namespace vantor::services {

using CoreFoundation::CoroutineState;
using CoreFoundation::Log;
using engine::Variant;
using engine::VariantList;

namespace {

class FunctionCallback final : public engine::Callable {
public:
    explicit FunctionCallback(std::function<void(const std::string&, const VariantList&)> fn) : fn_(std::move(fn)) {}
    void Invoke(std::span<const Variant> args, std::vector<Variant>&) override {
        static const VariantList kNone;
        // A missing or wrongly typed argument is replaced, not rejected: the function then gets an
        // empty name or an empty list.
        const std::string name =
            args.size() > 0 && args[0].kind() == engine::VariantKind::String ? args[0].AsString() : std::string();
        fn_(name, args.size() > 1 && args[1].kind() == engine::VariantKind::List ? args[1].AsList() : kNone);
    }

private:
    std::function<void(const std::string&, const VariantList&)> fn_;
};

// One sent command waiting for its answer. Entries are compared by pointer, so two sends with the
// same name and callback stay distinct and one can be withdrawn without the other.
struct CommandData {
    std::string name;
    SDKCommandCallback callback;
};

struct SDKManagerState {
    std::vector<SDKManager::Registration> registrations = {
        {"BuildinSDKAdapter",
         [] { return std::vector<std::shared_ptr<SDKAdapter>>{std::make_shared<BuildinSDKAdapter>()}; }},
        {"DevSDKAdapter", &DevSDKAdapter::MakeAdapters},
    };
    std::vector<std::string> protectedAppArgs = {"ZBSDebuggerAddress", "DebugTools", "SkipSDK"};
    bool isInitialized = false;
    std::vector<std::shared_ptr<SDKAdapter>> sdkList;
    // Names sent by Command and not yet answered; each entry is also in queueCommands.
    std::map<std::string, std::shared_ptr<CommandData>> uniqueCommands;
    // Waiting entries per name, oldest first. A name whose queue runs empty is erased.
    std::map<std::string, std::deque<std::shared_ptr<CommandData>>> queueCommands;
    std::map<std::string, std::vector<SDKCommandCallback>> persistCallbackDict;

    // Callbacks hold script functions: they go while the interpreter is there.
    void Clear() {
        uniqueCommands.clear();
        queueCommands.clear();
        persistCallbackDict.clear();
        sdkList.clear();
    }
};

engine::StateSlot<SDKManagerState> sdkManagerState;

SDKManagerState& S() { return sdkManagerState.Get("SDKManager"); }

// "true"/"false" in any case; anything else is not a boolean.
bool ParsesTrue(std::string s) {
    // The cast matters: tolower is undefined for a negative char other than EOF.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s == "true";
}

// The callback must not be null: OnCommanded checks the pending one, and RegisterCommandCallback
// refuses null. Whatever the callback returns is dropped.
void Call(const SDKCommandCallback& cb, const std::string& name, const VariantList& parameters) {
    // One callback failing must not keep the answer from the others.
    try {
        Variant args[] = {Variant(name), Variant(parameters)};
        std::vector<Variant> results;
        cb->Invoke(args, results);
    } catch (const std::exception& e) {
        Log::Error("SDKManager: a callback of '" + name + "' failed: " + e.what());
    }
}

bool Offer(const std::string& name, std::span<const Variant> parameters) {
    // A copy: an adapter may answer (and so reach the bus) inside the offer.
    auto adapters = S().sdkList;
    // The first claim ends the offer, so adapters of lower priority never see that command.
    for (auto& a : adapters)
        if (a->ExecuteCommand(name, parameters)) return true;
    return false;
}

// Withdraws one declined entry. It may already be gone, if an adapter answered inside the offer
// and then declined; then nothing matches and nothing changes.
void Forget(SDKManagerState& s, const std::shared_ptr<CommandData>& entry) {
    auto it = s.queueCommands.find(entry->name);
    if (it == s.queueCommands.end()) return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), entry), list.end());
    if (list.empty()) s.queueCommands.erase(it);
}

}  // namespace

VANTOR_STATE(kSDKManagerState, "SDKManager", sdkManagerState);

SDKCommandCallback MakeSDKCommandCallback(std::function<void(const std::string&, const VariantList&)> fn) {
    return std::make_shared<FunctionCallback>(std::move(fn));
}

// --- SDKAdapter ---

void SDKAdapter::BindCommand(const std::string& shortName, SDKCommandBindHandler handler) {
    handlerDict_[shortName] = std::move(handler);
}

void SDKAdapter::RegisterMethod(const std::string& name, std::vector<SDKParamKind> kinds, Method method) {
    // Methods with the same name but other kinds stand side by side as overloads. Replacing in
    // place keeps the entry's position, which matters because TryInvokeMethod takes the first fit.
    for (auto& m : methods_)
        if (m.name == name && m.kinds == kinds) {
            m.fn = std::move(method);
            return;
        }
    methods_.push_back({name, std::move(kinds), std::move(method)});
}

bool SDKAdapter::Fits(SDKParamKind kind, const Variant& v) {
    using engine::BoxedType;
    using engine::VariantKind;
    if (v.IsNil()) return kind == SDKParamKind::String || kind == SDKParamKind::Any;
    switch (kind) {
        case SDKParamKind::Any: return true;
        case SDKParamKind::Bool: return v.kind() == VariantKind::Bool;
        case SDKParamKind::String: return v.kind() == VariantKind::String;
        // Integers are not converted: an Int value does not fit Double.
        case SDKParamKind::Double: return v.kind() == VariantKind::Number;
        case SDKParamKind::Int32: {
            if (v.kind() != VariantKind::Int) return false;
            if (v.boxed() == BoxedType::Int32) return true;
            // A plain integer fits by its value: 5 passes, while 3000000000 is above 2147483647
            // and fits only Int64 or Any. A value boxed as Int64 is refused here even when it is
            // small.
            int64_t i = v.AsInt();
            return v.boxed() == BoxedType::Other && i >= std::numeric_limits<int32_t>::min() &&
                   i <= std::numeric_limits<int32_t>::max();
        }
        case SDKParamKind::Int64:
            return v.kind() == VariantKind::Int && (v.boxed() == BoxedType::Int64 || v.boxed() == BoxedType::Other);
    }
    return false;
}

bool SDKAdapter::ExecuteCommand(const std::string& name, std::span<const Variant> parameters) {
    const std::string prefix = Prefix();
    std::string shortName;
    if (!prefix.empty()) {
        // The length test also guards the index of the dot. With the prefix "Account",
        // "Account.Login" has 13 characters and a dot at index 7, giving "Login"; "Account." is
        // too short, and "Account2.Login" has no dot at index 7.
        if (name.size() <= prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 ||
            name[prefix.size()] != '.')
            return false;
        shortName = name.substr(prefix.size() + 1);
    } else {
        // An adapter without a prefix takes only undotted names, which keeps it away from prefixed
        // commands.
        if (name.find('.') != std::string::npos) return false;
        shortName = name;
    }
    // Three steps, each tried only when the one before declines: the override, the bound handler,
    // then the registered methods.
    if (Command(shortName, parameters)) return true;
    if (auto it = handlerDict_.find(shortName);
        it != handlerDict_.end() && it->second && it->second(shortName, parameters))
        return true;
    return TryInvokeMethod(shortName, parameters);
}

bool SDKAdapter::TryInvokeMethod(const std::string& shortName, std::span<const Variant> parameters) {
    for (auto& m : methods_) {
        if (m.name != shortName || m.kinds.size() != parameters.size()) continue;
        bool fits = true;
        for (size_t i = 0; i < parameters.size() && fits; ++i) fits = Fits(m.kinds[i], parameters[i]);
        // The first fitting method decides: if it returns false, later overloads are not tried. An
        // Any overload registered before a String one therefore takes the strings too.
        if (fits) return m.fn(shortName, parameters);
    }
    return false;
}

void SDKAdapter::OnInitialized(bool result, const std::map<std::string, std::string>* results) {
    if (!engine::MainThread::IsCurrent()) {
        // The caller's map may be gone when the posted task runs, so it is copied; the optional
        // keeps "no results" distinct from an empty map.
        std::optional<std::map<std::string, std::string>> copy;
        if (results) copy = *results;
        // Held weakly, so a report from an adapter destroyed in the meantime is dropped. This
        // needs the adapter to be owned by a shared_ptr; otherwise lock() yields null and the
        // report is lost.
        engine::MainThread::Post([w = weak_from_this(), result, copy = std::move(copy)] {
            if (auto self = w.lock()) self->OnInitialized(result, copy ? &*copy : nullptr);
        });
        return;
    }
    // A failed start still passes its results on. State and arguments change in one main-thread
    // step, so the waiting Initialize does not resume between them.
    initState_ = result ? 1 : 0;
    SDKManager::OnInitialized(results);
}

void SDKAdapter::OnCommanded(const std::string& shortName, VariantList parameters) {
    const std::string prefix = Prefix();
    std::string full = prefix.empty() ? shortName : prefix + "." + shortName;
    if (!engine::MainThread::IsCurrent()) {
        // The task captures the name and values but not the adapter, so the answer is delivered
        // even if the adapter is gone by then.
        engine::MainThread::Post(
            [full = std::move(full), p = std::move(parameters)] { SDKManager::OnCommanded(full, p); });
        return;
    }
    SDKManager::OnCommanded(full, parameters);
}

// --- SDKManager ---

void SDKManager::RegisterAdapter(Registration r) { S().registrations.push_back(std::move(r)); }
void SDKManager::ClearAdapterRegistrations() { S().registrations.clear(); }
std::vector<std::string>& SDKManager::ProtectedAppArgs() { return S().protectedAppArgs; }
bool SDKManager::IsInitialized() { return S().isInitialized; }
std::vector<std::shared_ptr<SDKAdapter>> SDKManager::Adapters() { return S().sdkList; }

engine::Routine SDKManager::Initialize() {
    // Skipping leaves isInitialized false, so later commands are refused and Shutdown does
    // nothing.
    if (ParsesTrue(CoreFoundation::App::GetAppArg("SkipSDK"))) {
        co_yield CoroutineState::Skipped;
        co_return;
    }
    {
        SDKManagerState& s = S();
        // A copy, so a factory that calls RegisterAdapter cannot invalidate this loop; what it
        // adds is not made in this pass.
        auto registrations = s.registrations;
        for (auto& r : registrations) {
            // A factory that throws loses only its own adapters; the remaining registrations are
            // still tried.
            try {
                for (auto& a : r.make())
                    if (a) s.sdkList.push_back(std::move(a));
            } catch (const std::exception& e) {
                Log::WarningFormat("This SDK adapter is not supported: {0}", r.name);
                Log::Warning(r.name + ": " + e.what());
            }
        }
        // Stable, so equal priorities keep registration order: 0, -1, 0 becomes the two zeros in
        // their old order, then -1.
        std::stable_sort(s.sdkList.begin(), s.sdkList.end(),
                         [](auto& a, auto& b) { return a->Priority() > b->Priority(); });
    }
    // The coroutine suspends inside the loop, so it walks its own copy, which stays valid and
    // keeps the adapters alive if the shared list changes.
    auto adapters = S().sdkList;
    // Adapters start one after another: the next waits until this one reports success. Each must
    // report through OnInitialized in the end, even when its Initialize returned true, or the wait
    // goes on. The first failure stops the start-up.
    for (auto& a : adapters) {
        if (!a->Initialize()) {
            co_yield CoroutineState::Failed;
            co_return;
        }
        while (a->InitState() == -1) co_await engine::Next();
        if (a->InitState() == 0) {
            co_yield CoroutineState::Failed;
            co_return;
        }
    }
    S().isInitialized = true;
}

bool SDKManager::Command(const std::string& name, SDKCommandCallback callback, std::span<const Variant> parameters) {
    SDKManagerState& s = S();
    if (!s.isInitialized || name.empty()) return false;
    // The name is still awaiting an answer: true is returned, but nothing is offered and this
    // call's callback is not kept.
    if (s.uniqueCommands.count(name)) return true;
    auto entry = std::make_shared<CommandData>(CommandData{name, std::move(callback)});
    // Stored before the offer because an adapter may answer inside it, and OnCommanded must then
    // find the entry.
    s.uniqueCommands[name] = entry;
    s.queueCommands[name].push_back(entry);
    if (Offer(name, parameters)) return true;
    SDKManagerState& after = S();
    // The comparison protects a newer entry: if this one was answered during the offer and its
    // callback sent the same name again, the map now holds that later command.
    if (auto it = after.uniqueCommands.find(name); it != after.uniqueCommands.end() && it->second == entry)
        after.uniqueCommands.erase(it);
    Forget(after, entry);
    return false;
}

bool SDKManager::QueueCommand(const std::string& name, SDKCommandCallback callback,
                              std::span<const Variant> parameters) {
    SDKManagerState& s = S();
    if (!s.isInitialized || name.empty()) return false;
    // No check for duplicates here. Two sends with callbacks A and B give two entries; the first
    // answer goes to A, the second to B, so adapters must answer a name in the order it was sent.
    auto entry = std::make_shared<CommandData>(CommandData{name, std::move(callback)});
    s.queueCommands[name].push_back(entry);
    if (Offer(name, parameters)) return true;
    Forget(S(), entry);
    return false;
}

void SDKManager::RegisterCommandCallback(const std::string& name, SDKCommandCallback callback) {
    if (!callback || name.empty()) return;
    auto& list = S().persistCallbackDict[name];
    auto same = [&](const SDKCommandCallback& c) { return c == callback || c->Equals(*callback); };
    // Registering an equal callback again moves it to the end of the calling order instead of
    // having it called twice.
    list.erase(std::remove_if(list.begin(), list.end(), same), list.end());
    list.push_back(std::move(callback));
}

bool SDKManager::UnregisterCommandCallback(const std::string& name, const SDKCommandCallback& callback) {
    if (!callback || name.empty()) return false;
    auto& dict = S().persistCallbackDict;
    auto it = dict.find(name);
    if (it == dict.end()) return false;
    auto& list = it->second;
    // Registration keeps equal callbacks out of the list, so the first match is the only one.
    auto pos = std::find_if(list.begin(), list.end(),
                            [&](const SDKCommandCallback& c) { return c == callback || c->Equals(*callback); });
    if (pos == list.end()) return false;
    list.erase(pos);
    if (list.empty()) dict.erase(it);
    return true;
}

void SDKManager::OnCommanded(const std::string& name, const VariantList& parameters) {
    SDKManagerState& s = S();
    SDKCommandCallback pending;
    // An answer that nobody queued for is not an error; it still reaches the persistent callbacks.
    if (auto it = s.queueCommands.find(name); it != s.queueCommands.end() && !it->second.empty()) {
        std::shared_ptr<CommandData> entry = it->second.front();
        it->second.pop_front();
        if (it->second.empty()) s.queueCommands.erase(it);
        // Entry and name are released before the callback runs, so the callback can send the same
        // command again and have it offered afresh.
        s.uniqueCommands.erase(name);
        pending = entry->callback;
    }
    // Copies: a callback may send or register again while the answer is delivered.
    std::vector<SDKCommandCallback> persistent;
    if (auto it = s.persistCallbackDict.find(name); it != s.persistCallbackDict.end()) persistent = it->second;
    // The sender's callback runs before the persistent ones. A persistent callback unregistered
    // during delivery still hears this answer; one added during it waits for the next.
    if (pending) Call(pending, name, parameters);
    for (auto& cb : persistent) Call(cb, name, parameters);
}

void SDKManager::OnInitialized(const std::map<std::string, std::string>* results) {
    if (!results) return;
    const auto& guarded = S().protectedAppArgs;
    for (auto& [k, v] : *results) {
        // Only the protected key is skipped; the other results of the same report are still set.
        if (std::find(guarded.begin(), guarded.end(), k) != guarded.end()) {
            Log::Warning("SDKManager: an adapter may not set the application argument '" + k + "'; kept as it was");
            continue;
        }
        CoreFoundation::Launcher::SetAppArg(k, v);
    }
}

void SDKManager::Shutdown() {
    SDKManagerState& s = S();
    // Does nothing unless the whole start-up succeeded.
    if (!s.isInitialized) return;
    auto adapters = s.sdkList;
    for (auto& a : adapters) {
        // Caught per adapter, so one failing shutdown does not keep the others from theirs.
        try {
            a->Shutdown();
        } catch (const std::exception& e) {
            Log::Error(std::string("SDKManager: an adapter's shutdown failed: ") + e.what());
        }
    }
}

}  // namespace vantor::services
