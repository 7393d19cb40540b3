#include "engine/runtime/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>

#include "engine/core/TypeRegistry.h"
#include "engine/core/RuntimeState.h"

namespace vantor::engine {
namespace {

struct Host {
    std::string name = "localhost", machine = "unknown", os = "Linux";
    int memoryMB = 0, cpuMHz = 0, cpuCount = 1;
    Host() {
        long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0) memoryMB = int((long long)pages * pageSize / (1024 * 1024));
        long n = sysconf(_SC_NPROCESSORS_CONF);
        if (n > 0) cpuCount = int(n);
        std::ifstream f("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
        long khz = 0;
        if (f >> khz && khz > 0) cpuMHz = int(khz / 1000);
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
    int memoryMB = 0, cpuMHz = 0, cpuCount = 1;
    DeviceState() {
        static const Host host;  // the host's own names, read once
        name = host.name;
        model = host.machine;
        os = host.os;
        memoryMB = host.memoryMB;
        cpuMHz = host.cpuMHz;
        cpuCount = host.cpuCount;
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
int SystemInfo::systemMemorySize() { return D().memoryMB; }
int SystemInfo::processorFrequency() { return D().cpuMHz; }
int SystemInfo::processorCount() { return D().cpuCount; }
void SystemInfo::SetSystemMemorySize(int mb) { D().memoryMB = mb; }
void SystemInfo::SetProcessorFrequency(int mhz) { D().cpuMHz = mhz; }
void SystemInfo::SetProcessorCount(int n) { D().cpuCount = n; }

VANTOR_DEFINE_STATIC_LIBRARY(SystemInfo, "SystemInfo")
void SystemInfo::Bind(ClassBuilder<void>& b) {
    b.StaticProperty<std::string>("deviceName", [] { return SystemInfo::deviceName(); })
        .StaticProperty<std::string>("deviceModel", [] { return SystemInfo::deviceModel(); })
        .StaticProperty<std::string>("operatingSystem", [] { return SystemInfo::operatingSystem(); })
        .StaticProperty<std::string>("deviceUniqueIdentifier", [] { return SystemInfo::deviceUniqueIdentifier(); })
        .StaticProperty<int>("systemMemorySize", [] { return SystemInfo::systemMemorySize(); })
        .StaticProperty<int>("processorFrequency", [] { return SystemInfo::processorFrequency(); })
        .StaticProperty<int>("processorCount", [] { return SystemInfo::processorCount(); });
}

}  // namespace vantor::engine
