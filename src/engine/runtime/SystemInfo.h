#pragma once
#include "engine/core/TypeHooks.h"
#include <string>

namespace vantor::engine {

struct TypeInfo;

// Device description strings, settable (tests and the player fill them). Defaults come from the
// host: its name, its machine type and "Linux <release>".
class SystemInfo {
public:
    static const std::string& deviceName();
    static const std::string& deviceModel();
    static const std::string& operatingSystem();
    static const std::string& deviceUniqueIdentifier();
    static void SetDeviceName(std::string v);
    static void SetDeviceModel(std::string v);
    static void SetOperatingSystem(std::string v);
    static void SetDeviceUniqueIdentifier(std::string v);

    VANTOR_STATIC_LIBRARY()
};

}  // namespace vantor::engine
