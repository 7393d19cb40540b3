#pragma once
#include "engine/core/TypeHooks.h"
#include <string>

namespace vantor::engine {

struct TypeInfo;

// Device description, settable (tests and the player fill them). Defaults come from the host: its
// name, its machine type, "Linux <release>", its memory in MB, its processor count and (where the
// host tells it, else 0) the processor's highest frequency in MHz.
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
    static int systemMemorySize();  // MB
    static int processorFrequency();  // MHz
    static int processorCount();
    static void SetSystemMemorySize(int mb);
    static void SetProcessorFrequency(int mhz);
    static void SetProcessorCount(int n);

    VANTOR_STATIC_LIBRARY()
};

}  // namespace vantor::engine
