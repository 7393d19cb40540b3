#include "services/modules/MiscProxy.h"

#include <string>

#include "engine/core/TypeRegistry.h"
#include "framework/log/Log.h"
#include "services/sdk/SDKManager.h"

namespace vantor::services {

using engine::Variant;
using engine::VariantList;

namespace {

constexpr const char* kBattery = "Misc.BatteryInfo";
constexpr const char* kNet = "Misc.NetInfo";

// An answer of (32-bit integer, number) handed to the script as (integer, single-precision
// number). Anything else is the platform adapter's fault: logged and dropped here, so that no
// cast error reaches the bus.
SDKCommandCallback LevelAnswer(engine::CallablePtr cb) {
    if (!cb) return nullptr;
    return MakeSDKCommandCallback([cb](const std::string& name, const VariantList& v) {
        if (v.size() < 2 || !SDKAdapter::Fits(SDKParamKind::Int32, v[0]) ||
            v[1].kind() != engine::VariantKind::Number) {
            CoreFoundation::Log::Warning("Misc: the answer to " + name + " is not (integer, number); dropped");
            return;
        }
        Variant args[] = {Variant(int32_t(v[0].AsInt())), Variant(float(v[1].AsNumber()))};
        std::vector<Variant> results;
        cb->Invoke(args, results);
    });
}

}  // namespace

void MiscProxy::Register(engine::TypeRegistration& r) {
    r.Library("MiscProxy", [](engine::ClassBuilder<void>& b) {
        // The listeners arrive as the callback constructor's objects (name, values): they take the
        // answers as they come, unchecked.
        b.StaticMethod("ListenerBattleAndSingal",
                       [](engine::CallablePtr battery, engine::CallablePtr signal) {
                           SDKManager::RegisterCommandCallback(kBattery, battery);
                           SDKManager::RegisterCommandCallback(kNet, signal);
                       })
            .StaticMethod("CancelListenerBattleAndSingal",
                          [](engine::CallablePtr battery, engine::CallablePtr signal) {
                              SDKManager::UnregisterCommandCallback(kBattery, battery);
                              SDKManager::UnregisterCommandCallback(kNet, signal);
                          })
            .StaticMethod("GetNetInfo", [](engine::CallablePtr cb) { SDKManager::Command(kNet, LevelAnswer(cb)); })
            .StaticMethod("GetBatteryInfo",
                          [](engine::CallablePtr cb) { SDKManager::Command(kBattery, LevelAnswer(cb)); })
            .StaticMethod("SetThreshold", [](float battery, float net) {
                Variant values[] = {Variant(battery), Variant(net)};
                SDKManager::Command("Misc.Threshold", nullptr, values);
            });
    });
    r.Library("SignalProxy",
              [](engine::ClassBuilder<void>& b) { b.StaticMethod("GetSignal", [] { return std::string("Wifi"); }); });
}

}  // namespace vantor::services
