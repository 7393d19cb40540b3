#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Variant.h"
#include "engine/runtime/Routine.h"
#include "framework/application/AppServices.h"

namespace vantor::services {

// An answer callback: the full command name and the answer's values. Script functions arrive as
// the binding's callbacks; C++ makes one with MakeSDKCommandCallback. Two callbacks are the same
// when Callable::Equals says so (same script function and self).
using SDKCommandCallback = engine::CallablePtr;
SDKCommandCallback MakeSDKCommandCallback(std::function<void(const std::string&, const engine::VariantList&)> fn);

// Claims a short command name (true) or declines it.
using SDKCommandBindHandler = std::function<bool(const std::string& shortName, std::span<const engine::Variant>)>;

// The parameter kinds of a handler method an adapter offers to calls by name. A value fits a
// kind when it is of that kind (integers: Int32 and Int64 by their boxed width, or a plain
// integer in range); nil fits only String and Any.
enum class SDKParamKind { Bool, Int32, Int64, Double, String, Any };

// One road to a platform service: claims commands under its prefix and answers them later.
class SDKAdapter : public std::enable_shared_from_this<SDKAdapter> {
public:
    virtual ~SDKAdapter() = default;

    virtual int Priority() const { return -1; }
    virtual std::string Prefix() const { return {}; }
    virtual bool Initialize() = 0;
    virtual bool Command(const std::string& shortName, std::span<const engine::Variant> parameters) {
        (void)shortName, (void)parameters;
        return false;
    }
    virtual void Shutdown() {}

    // -1 until the adapter reports its start-up result, then 1 (success) or 0.
    int InitState() const { return initState_.load(); }

    void BindCommand(const std::string& shortName, SDKCommandBindHandler handler);
    // A handler reached by its name (ExecuteCommand's last resort): the handler gets the short
    // name and the values, which must fit `kinds` one for one. Only registered methods are
    // reachable this way; a later registration of the same name and kinds replaces the first.
    using Method = std::function<bool(const std::string& shortName, std::span<const engine::Variant>)>;
    void RegisterMethod(const std::string& name, std::vector<SDKParamKind> kinds, Method method);

    // The bus's entry into the adapter: true when claimed.
    bool ExecuteCommand(const std::string& name, std::span<const engine::Variant> parameters);
    bool TryInvokeMethod(const std::string& shortName, std::span<const engine::Variant> parameters);

    static bool Fits(SDKParamKind kind, const engine::Variant& value);

protected:
    // Start-up result; `results` go to the application arguments (SDKManager::OnInitialized).
    // From another thread the report goes through the main-thread queue.
    void OnInitialized(bool result, const std::map<std::string, std::string>* results);
    // An answer under prefix + "." + shortName (shortName alone without a prefix). From another
    // thread it goes through the main-thread queue.
    void OnCommanded(const std::string& shortName, engine::VariantList parameters);

private:
    struct MethodEntry {
        std::string name;
        std::vector<SDKParamKind> kinds;
        Method fn;
    };
    std::atomic<int> initState_{-1};
    std::map<std::string, SDKCommandBindHandler> handlerDict_;
    std::vector<MethodEntry> methods_;
};

// The command bus between the scripts' modules and the adapters. Main thread only.
class SDKManager {
public:
    // Makes zero or more adapters (the dev adapter makes one per prefix it is given, none when it
    // is not switched on); throwing means the adapter cannot run here.
    using AdapterFactory = std::function<std::vector<std::shared_ptr<SDKAdapter>>()>;
    struct Registration {
        std::string name;  // the adapter class's simple name, for the warning
        AdapterFactory make;
    };
    // The runtime's list starts with every adapter the client has; tests may add their own.
    static void RegisterAdapter(Registration r);
    static void ClearAdapterRegistrations();

    // Keys an adapter may never set in the application arguments (they switch debugging or
    // start-up); a setting, by default "ZBSDebuggerAddress", "DebugTools" and "SkipSDK".
    static std::vector<std::string>& ProtectedAppArgs();

    static engine::Routine Initialize();
    static bool Command(const std::string& name, SDKCommandCallback callback,
                        std::span<const engine::Variant> parameters = {});
    static bool QueueCommand(const std::string& name, SDKCommandCallback callback,
                             std::span<const engine::Variant> parameters = {});
    static void RegisterCommandCallback(const std::string& name, SDKCommandCallback callback);
    static bool UnregisterCommandCallback(const std::string& name, const SDKCommandCallback& callback);
    static void OnCommanded(const std::string& name, const engine::VariantList& parameters);
    static void OnInitialized(const std::map<std::string, std::string>* results);
    static void Shutdown();

    static bool IsInitialized();
    // The adapters in offer order (highest priority first).
    static std::vector<std::shared_ptr<SDKAdapter>> Adapters();
};

// The SDK bridge as the launcher drives it.
class SdkService final : public CoreFoundation::ISdkService {
public:
    engine::Routine Initialize() override { return SDKManager::Initialize(); }
    void Shutdown() override { SDKManager::Shutdown(); }
};

}  // namespace vantor::services
