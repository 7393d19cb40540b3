#include "engine/runtime/SystemInfo.h"

#include <sys/utsname.h>

#include "engine/core/TypeRegistry.h"
#include "engine/core/RuntimeState.h"

namespace vantor::engine {
namespace {

struct Host {
    std::string name = "localhost", machine = "unknown", os = "Linux";
    Host() {
        utsname u{};
        if (uname(&u) == 0) {
            name = u.nodename;
            machine = u.machine;
            os = std::string(u.sysname) + " " + u.release;
        }
    }
};

struct DeviceState {
    std::string name, model, os, id;
    DeviceState() {
        static const Host host;  // the host's own names, read once
        name = host.name;
        model = host.machine;
        os = host.os;
        id = "";  // no stable hardware id on a headless host; the player may set one
    }
};

StateSlot<DeviceState> deviceState;

DeviceState& D() { return deviceState.Get("SystemInfo"); }

}  // namespace

VANTOR_STATE(kSystemInfoState, "SystemInfo", deviceState);

const std::string& SystemInfo::deviceName() { return D().name; }
const std::string& SystemInfo::deviceModel() { return D().model; }
const std::string& SystemInfo::operatingSystem() { return D().os; }
const std::string& SystemInfo::deviceUniqueIdentifier() { return D().id; }
void SystemInfo::SetDeviceName(std::string v) { D().name = std::move(v); }
void SystemInfo::SetDeviceModel(std::string v) { D().model = std::move(v); }
void SystemInfo::SetOperatingSystem(std::string v) { D().os = std::move(v); }
void SystemInfo::SetDeviceUniqueIdentifier(std::string v) { D().id = std::move(v); }

VANTOR_DEFINE_STATIC_LIBRARY(SystemInfo, "SystemInfo")
void SystemInfo::Bind(ClassBuilder<void>& b) {
    b.StaticProperty<std::string>("deviceName", [] { return SystemInfo::deviceName(); })
        .StaticProperty<std::string>("deviceModel", [] { return SystemInfo::deviceModel(); })
        .StaticProperty<std::string>("operatingSystem", [] { return SystemInfo::operatingSystem(); })
        .StaticProperty<std::string>("deviceUniqueIdentifier", [] { return SystemInfo::deviceUniqueIdentifier(); });
}

}  // namespace vantor::engine
