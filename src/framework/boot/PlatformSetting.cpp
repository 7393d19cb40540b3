/*
 * Holds the settings in force on a platform and applies them to the engine, the log and the asset
 * service. Initialize must run first: it builds the argument map that GetAppArg and SetAppArg work
 * on, and an empty optional marks the time before that. Update then reapplies the log level and
 * load cap, so changed fields take effect at the next call. The frame rate goes its own way and
 * reaches the engine only through SetFrameRate.
 */
#include "framework/boot/PlatformSetting.h"

#include <climits>

#include "engine/runtime/Application.h"
#include "framework/application/AppServices.h"
#include "framework/helpers/CoreUtility.h"

namespace vantor::CoreFoundation {

using engine::Application;
using engine::RuntimePlatform;

namespace {

const char* PlatformIdName(RuntimePlatform p) {
    switch (p) {
        case RuntimePlatform::LinuxPlayer: return "LinuxPlayer";
        case RuntimePlatform::WindowsPlayer: return "WindowsPlayer";
        case RuntimePlatform::OSXPlayer: return "OSXPlayer";
        case RuntimePlatform::IPhonePlayer: return "IPhonePlayer";
        case RuntimePlatform::Android: return "Android";
        case RuntimePlatform::LinuxEditor: return "LinuxEditor";
        case RuntimePlatform::WindowsEditor: return "WindowsEditor";
        case RuntimePlatform::OSXEditor: return "OSXEditor";
    }
    return "";
}

void ReportNotInitialized() {
    // The error is handed to the log, not thrown, so callers carry on and return their fallback.
    Log::Exception(NullReferenceError("Please initialize, and then use the application arguments."));
}

}  // namespace

// A further call rebuilds the map from argsKey and argsVal, which loses arguments set since, and
// clears participants added by code. The launcher therefore adds command-line values after this
// call.
void PlatformSetting::Initialize() {
    Application::set_backgroundLoadingPriority(engine::ThreadPriority::High);
    Log::SetLogLevel(int(debugLevel));
    Application::set_vSyncCount(2);
    appArgsMap_ = CoreUtility::MakeDictionary(argsKey, argsVal);
    // A configured name is kept, and with an agent set the name is left alone because
    // PlatformName() reads the agent's. Otherwise the id is lower-cased, adding 32 to each ASCII
    // capital: "LinuxPlayer" becomes "linuxplayer". A platform outside the table gives an empty
    // name.
    if (!agent_.get() && platformName.empty()) {
        std::string name = PlatformIdName(Application::platform());
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
        platformName = name;
    }
    setupList_.clear();
    // Mapping never yields an instance in this system, so the list stays empty.
    for (const auto& mapper : appSetupList)
        if (mapper) mapper->Map();
}

void PlatformSetting::Update() {
    Log::SetLogLevel(int(debugLevel));
    if (IAssetService* assets = AppServices::Current().assets) {
        // Lifts the cap first, so a loadConcurrency of 0 leaves INT_MAX in force, while the
        // default 25 replaces it at once.
        assets->SetLoadConcurrency(INT_MAX);
        if (loadConcurrency != 0) assets->SetLoadConcurrency(loadConcurrency);
    }
}

std::string PlatformSetting::GetAppArg(const std::string& key) const {
    if (!appArgsMap_) {
        ReportNotInitialized();
        return "";
    }
    auto it = appArgsMap_->find(key);
    return it == appArgsMap_->end() ? "" : it->second;
}

void PlatformSetting::SetAppArg(const std::string& key, const std::string& val) {
    if (!appArgsMap_) {
        ReportNotInitialized();
        return;
    }
    (*appArgsMap_)[key] = val;
}

void PlatformSetting::SetFrameRate(int val) {
    // An unchanged value returns before touching the engine, so the vertical sync set by
    // Initialize stays until a different rate is given.
    if (val == frameRate) return;
    frameRate = val;
    // Zero or less means no limit here: vertical sync off and a target of -1.
    if (val <= 0) {
        Application::set_vSyncCount(0);
        Application::set_targetFrameRate(-1);
        return;
    }
    Application::set_targetFrameRate(val);
    // For the listed rates the count is 60 divided by the rate: 30 gives 2, 20 gives 3, 15 gives
    // 4. Rates of 60 and above give 1. Others, such as 45, give 0 and rely on the target rate
    // alone.
    int vsync = val >= 60 ? 1 : val == 30 ? 2 : val == 20 ? 3 : val == 15 ? 4 : 0;
    Application::set_vSyncCount(vsync);
}

VANTOR_DEFINE_TYPE(PlatformSetting, "PlatformSetting")
void PlatformSetting::Bind(engine::ClassBuilder<PlatformSetting>& b) {
    b.Field("overridden", &PlatformSetting::overridden)
        .Field("platformName", &PlatformSetting::platformName)
        .Field("loadConcurrency", &PlatformSetting::loadConcurrency)
        .Field("debugLevel", &PlatformSetting::debugLevel)
        .Field("frameRate", &PlatformSetting::frameRate)
        .Field("argsKey", &PlatformSetting::argsKey)
        .Field("argsVal", &PlatformSetting::argsVal)
        .Field("appSetupList", &PlatformSetting::appSetupList)
        .Property("PlatformName", [](PlatformSetting& s) { return s.PlatformName(); })
        .Property("Overridden", &PlatformSetting::Overridden)
        .Property("DebugLevel", &PlatformSetting::DebugLevel, &PlatformSetting::SetDebugLevel)
        .Method("GetAppArg", &PlatformSetting::GetAppArg)
        .Method("SetAppArg", &PlatformSetting::SetAppArg)
        .Method("SetFrameRate", &PlatformSetting::SetFrameRate)
        .Method("Initialize", &PlatformSetting::Initialize)
        .Method("Update", &PlatformSetting::Update);
}

}  // namespace vantor::CoreFoundation
