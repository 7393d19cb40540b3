#pragma once
#include "engine/core/TypeRegistry.h"
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/Console.h"

namespace vantor::engine {

struct TypeInfo;

enum class RuntimePlatform : int32_t {
    LinuxPlayer = 13,
    WindowsPlayer = 2,
    OSXPlayer = 1,
    IPhonePlayer = 8,
    Android = 11,
    LinuxEditor = 16,
    WindowsEditor = 7,
    OSXEditor = 0,
};

enum class ThreadPriority : int32_t { Low = 0, BelowNormal = 1, Normal = 2, High = 4 };

// Process-wide application state (static). Values are stored, not queried from an OS: the player
// and tests set them. Main thread, except the log-message notification (see there).
class Application {
public:
    // The platform the build runs as: LinuxPlayer unless overridden (tests pose as phones, editors).
    static RuntimePlatform platform();
    static void SetPlatform(RuntimePlatform p);
    static bool isEditor();  // true only when posing as an editor platform
    static bool isMobilePlatform();  // Android, IPhonePlayer

    // Folders. dataPath defaults to "<working folder>/Assets" (the folder above it is the project
    // folder), streamingAssetsPath to "<dataPath>/StreamingAssets" (read-only built-in content),
    // persistentDataPath to "$XDG_DATA_HOME/vantor" or "$HOME/.local/share/vantor" (downloads,
    // prefs). No trailing slash.
    static const std::string& dataPath();
    static const std::string& streamingAssetsPath();
    static const std::string& persistentDataPath();
    static void SetDataPath(std::string path);
    static void SetStreamingAssetsPath(std::string path);
    static void SetPersistentDataPath(std::string path);

    static bool isPlaying();
    static void SetPlaying(bool playing);

    static int targetFrameRate();  // -1: the platform default
    static void set_targetFrameRate(int fps);
    static int vSyncCount();  // 0..4
    static void set_vSyncCount(int count);
    static bool runInBackground();
    static void set_runInBackground(bool on);
    static ThreadPriority backgroundLoadingPriority();
    static void set_backgroundLoadingPriority(ThreadPriority p);

    // A request: the player loop reads it at the end of the frame and shuts down.
    static void Quit(int exitCode = 0);
    static bool quitRequested();
    static int exitCode();

    // Command line as key/value pairs: "-key value", "--key=value" and "key=value"; a "-flag" with
    // no value maps to "". Later repeats replace earlier ones. The program name is skipped.
    static void SetCommandLine(std::span<const char* const> argv);
    static const std::map<std::string, std::string, std::less<>>& commandLineArgs();
    static std::string GetCommandLineArg(std::string_view key, std::string_view fallback = {});

    // Asks the platform to open an address. Headless there is no browser: this stand-in records
    // the request (openedURLs) and opens nothing. Only http and https addresses are taken; others
    // answer false and are not recorded.
    static bool OpenURL(std::string_view url);
    static const std::vector<std::string>& openedURLs();

    // The log-message notification, raised for every engine::Console entry on the thread that wrote
    // it. Returns a token for RemoveLogMessageReceived.
    using LogCallback = std::function<void(std::string_view message, std::string_view stackTrace, LogType type)>;
    static int AddLogMessageReceived(LogCallback cb);
    static void RemoveLogMessageReceived(int token);

    VANTOR_STATIC_LIBRARY()
};

}  // namespace vantor::engine

VANTOR_ENUM_TYPE(vantor::engine::RuntimePlatform, "RuntimePlatform",
                 {{"OSXEditor", vantor::engine::RuntimePlatform::OSXEditor},
                  {"OSXPlayer", vantor::engine::RuntimePlatform::OSXPlayer},
                  {"WindowsPlayer", vantor::engine::RuntimePlatform::WindowsPlayer},
                  {"WindowsEditor", vantor::engine::RuntimePlatform::WindowsEditor},
                  {"IPhonePlayer", vantor::engine::RuntimePlatform::IPhonePlayer},
                  {"Android", vantor::engine::RuntimePlatform::Android},
                  {"LinuxPlayer", vantor::engine::RuntimePlatform::LinuxPlayer},
                  {"LinuxEditor", vantor::engine::RuntimePlatform::LinuxEditor}})
VANTOR_ENUM_TYPE(vantor::engine::ThreadPriority, "ThreadPriority",
                 {{"Low", vantor::engine::ThreadPriority::Low},
                  {"BelowNormal", vantor::engine::ThreadPriority::BelowNormal},
                  {"Normal", vantor::engine::ThreadPriority::Normal},
                  {"High", vantor::engine::ThreadPriority::High}})
