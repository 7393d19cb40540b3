#pragma once
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/TypeRegistry.h"
#include "engine/scene/Component.h"
#include "framework/boot/IAppSetup.h"
#include "framework/log/Log.h"
#include "framework/mapping/ObjectMapper.h"

// Registered here rather than in Log.h, which stays free of the registry for its many users.
VANTOR_ENUM_TYPE(vantor::CoreFoundation::Log::LogType, "Log.LogType",
                 {{"Info", vantor::CoreFoundation::Log::LogType::Info},
                  {"Warnning", vantor::CoreFoundation::Log::LogType::Warnning},
                  {"Error", vantor::CoreFoundation::Log::LogType::Error},
                  {"Exception", vantor::CoreFoundation::Log::LogType::Exception}})

namespace vantor::CoreFoundation {

// What differs between the platforms a build runs on, and the application arguments in force.
// Configured with the launcher (one default object, one per platform; in a content file they are
// components the launcher's fields refer to); the launcher picks one when it wakes, initialises it
// and updates it every frame.
class PlatformSetting : public engine::Component {
    VANTOR_OBJECT(PlatformSetting, engine::Component)
public:
    bool overridden = false;
    std::string platformName;
    int loadConcurrency = 25;  // 0: no cap
    // Files author it as a number or a name; finer levels Info + n are plain numbers.
    Log::LogType debugLevel = Log::LogType::Error;
    int frameRate = 0;
    std::vector<std::string> argsKey;
    std::vector<std::string> argsVal;
    // Descriptions of start-up participants; none maps to an instance in this system.
    std::vector<std::shared_ptr<ObjectMapper>> appSetupList;

    // The agent's name when an agent is set, else the own name.
    const std::string& PlatformName() const {
        PlatformSetting* a = agent_.get();
        return a ? a->platformName : platformName;
    }
    bool Overridden() const { return overridden; }
    Log::LogType DebugLevel() const { return debugLevel; }
    void SetDebugLevel(Log::LogType level) { debugLevel = level; }
    // Empty until Initialize; participants may be added by code.
    std::vector<std::shared_ptr<IAppSetup>>& AppSetupList() { return setupList_; }

    void SetAgent(PlatformSetting* agent) { agent_ = agent; }
    PlatformSetting* agent() const { return agent_.get(); }

    // Background loading priority high, the log level, vertical sync 2, the argument map
    // (ArgumentError for lists of different lengths or a repeated key), the platform name.
    void Initialize();
    // Every frame: the log level and the asset manager's load cap.
    void Update();

    // The value, or "" when absent; before Initialize an error is logged and "" returned.
    std::string GetAppArg(const std::string& key) const;
    // Adds or replaces an argument; before Initialize an error is logged and nothing changes.
    void SetAppArg(const std::string& key, const std::string& val);
    bool initialized() const { return appArgsMap_.has_value(); }

    void SetFrameRate(int val);

private:
    engine::Ref<PlatformSetting> agent_;
    std::optional<std::unordered_map<std::string, std::string>> appArgsMap_;
    std::vector<std::shared_ptr<IAppSetup>> setupList_;
};

}  // namespace vantor::CoreFoundation
