#include "engine/runtime/Application.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::engine {
namespace {

std::filesystem::path WorkingFolder() {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path(".") : cwd;
}

std::string DefaultDataPath() { return (WorkingFolder() / "Assets").string(); }

std::string DefaultPersistentPath() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/vantor";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/vantor";
    return (WorkingFolder() / "persistent").string();
}

std::string TrimSlash(std::string p) {
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    return p;
}

// Listeners may be added from the main thread while another thread logs. The hook into the
// console (static, like stderr) is taken with the first listener and given back with the hub.
struct LogHub {
    std::mutex mu;
    std::vector<std::pair<int, Application::LogCallback>> listeners;
    int next = 1;
    int consoleToken = 0;

    // Listeners may be script callbacks: they go while the script state is still there.
    void Clear() {
        std::lock_guard lock(mu);
        listeners.clear();
    }
    ~LogHub() {
        if (consoleToken > 0) Console::RemoveListener(consoleToken);
    }
};

struct AppState {
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    std::string dataPath = DefaultDataPath();
    std::string streamingAssetsPath = dataPath + "/StreamingAssets";
    std::string persistentDataPath = DefaultPersistentPath();
    bool playing = true;
    int targetFrameRate = -1;
    int vSyncCount = 1;
    bool runInBackground = false;
    ThreadPriority loadingPriority = ThreadPriority::BelowNormal;
    bool quit = false;
    int exitCode = 0;
    std::map<std::string, std::string, std::less<>> args;
    std::vector<std::string> openedURLs;
    LogHub log;

    void Clear() { log.Clear(); }
};

StateSlot<AppState> appState;

AppState& AppS() { return appState.Get("Application"); }

LogHub& Hub() { return AppS().log; }

// The console hook of `h`: delivers only while `h` is the current runtime's hub (a nested
// runtime's hub takes over the lines until it is dropped).
void Dispatch(LogHub* h, std::string_view message, std::string_view stack, LogType type) {
    AppState* a = appState.TryGet();
    if (!a || &a->log != h) return;
    std::vector<std::pair<int, Application::LogCallback>> copy;
    {
        std::lock_guard lock(h->mu);
        if (h->listeners.empty()) return;
        copy = h->listeners;
    }
    for (auto& [token, cb] : copy) cb(message, stack, type);
}

}  // namespace

VANTOR_STATE(kApplicationState, "Application", appState);

RuntimePlatform Application::platform() { return AppS().platform; }
void Application::SetPlatform(RuntimePlatform p) { AppS().platform = p; }
bool Application::isEditor() {
    auto p = AppS().platform;
    return p == RuntimePlatform::LinuxEditor || p == RuntimePlatform::WindowsEditor || p == RuntimePlatform::OSXEditor;
}
bool Application::isMobilePlatform() {
    return AppS().platform == RuntimePlatform::Android || AppS().platform == RuntimePlatform::IPhonePlayer;
}

const std::string& Application::dataPath() { return AppS().dataPath; }
const std::string& Application::streamingAssetsPath() { return AppS().streamingAssetsPath; }
const std::string& Application::persistentDataPath() { return AppS().persistentDataPath; }
void Application::SetDataPath(std::string path) { AppS().dataPath = TrimSlash(std::move(path)); }
void Application::SetStreamingAssetsPath(std::string path) { AppS().streamingAssetsPath = TrimSlash(std::move(path)); }
void Application::SetPersistentDataPath(std::string path) { AppS().persistentDataPath = TrimSlash(std::move(path)); }

bool Application::isPlaying() { return AppS().playing; }
void Application::SetPlaying(bool playing) { AppS().playing = playing; }

int Application::targetFrameRate() { return AppS().targetFrameRate; }
void Application::set_targetFrameRate(int fps) { AppS().targetFrameRate = fps <= 0 ? -1 : fps; }
int Application::vSyncCount() { return AppS().vSyncCount; }
void Application::set_vSyncCount(int count) {
    if (count < 0 || count > 4) throw ArgumentError("vSyncCount must be 0..4");
    AppS().vSyncCount = count;
}
bool Application::runInBackground() { return AppS().runInBackground; }
void Application::set_runInBackground(bool on) { AppS().runInBackground = on; }
ThreadPriority Application::backgroundLoadingPriority() { return AppS().loadingPriority; }
void Application::set_backgroundLoadingPriority(ThreadPriority p) { AppS().loadingPriority = p; }

void Application::Quit(int exitCode) {
    AppS().quit = true;
    AppS().exitCode = exitCode;
}
bool Application::quitRequested() { return AppS().quit; }
int Application::exitCode() { return AppS().exitCode; }

void Application::SetCommandLine(std::span<const char* const> argv) {
    auto& args = AppS().args;
    args.clear();
    auto isKey = [](std::string_view a) { return a.size() > 1 && a[0] == '-'; };
    for (size_t i = 1; i < argv.size(); ++i) {
        if (!argv[i]) continue;
        std::string_view a = argv[i];
        bool dashed = isKey(a);
        std::string_view body = a;
        while (!body.empty() && body.front() == '-') body.remove_prefix(1);
        if (body.empty()) continue;
        if (auto eq = body.find('='); eq != std::string_view::npos && eq > 0) {
            args[std::string(body.substr(0, eq))] = std::string(body.substr(eq + 1));
        } else if (dashed) {
            std::string value;
            if (i + 1 < argv.size() && argv[i + 1] && !isKey(argv[i + 1])) value = argv[++i];
            args[std::string(body)] = std::move(value);
        }
        // A bare word that is neither "-key" nor "key=value" carries nothing to look up.
    }
}

const std::map<std::string, std::string, std::less<>>& Application::commandLineArgs() { return AppS().args; }

std::string Application::GetCommandLineArg(std::string_view key, std::string_view fallback) {
    auto it = AppS().args.find(key);
    return it == AppS().args.end() ? std::string(fallback) : it->second;
}

int Application::AddLogMessageReceived(LogCallback cb) {
    if (!cb) throw ArgumentError("AddLogMessageReceived needs a callback");
    LogHub& h = Hub();
    bool hook = false;
    int token;
    {
        std::lock_guard lock(h.mu);
        token = h.next++;
        h.listeners.emplace_back(token, std::move(cb));
        hook = h.consoleToken == 0;
        if (hook) h.consoleToken = -1;  // claimed; set below outside the lock
    }
    if (hook) {
        int t = Console::AddListener(
            [hub = &h](std::string_view m, std::string_view st, LogType ty) { Dispatch(hub, m, st, ty); });
        std::lock_guard lock(h.mu);
        h.consoleToken = t;
    }
    return token;
}

void Application::RemoveLogMessageReceived(int token) {
    std::lock_guard lock(Hub().mu);
    std::erase_if(Hub().listeners, [token](auto& p) { return p.first == token; });
}

bool Application::OpenURL(std::string_view url) {
    auto starts = [&](std::string_view p) {
        if (url.size() <= p.size()) return false;
        for (size_t i = 0; i < p.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
        return true;
    };
    if (!starts("http://") && !starts("https://")) return false;
    AppS().openedURLs.emplace_back(url);
    return true;
}

const std::vector<std::string>& Application::openedURLs() { return AppS().openedURLs; }

VANTOR_DEFINE_STATIC_LIBRARY(Application, "Application")
void Application::Bind(ClassBuilder<void>& b) {
    b.StaticProperty<RuntimePlatform>("platform", &Application::platform)
        .StaticProperty<bool>("isEditor", &Application::isEditor)
        .StaticProperty<bool>("isMobilePlatform", &Application::isMobilePlatform)
        .StaticProperty<std::string>("dataPath", [] { return Application::dataPath(); })
        .StaticProperty<std::string>("streamingAssetsPath", [] { return Application::streamingAssetsPath(); })
        .StaticProperty<std::string>("persistentDataPath", [] { return Application::persistentDataPath(); })
        .StaticProperty<bool>("isPlaying", &Application::isPlaying)
        .StaticProperty<int>("targetFrameRate", &Application::targetFrameRate, &Application::set_targetFrameRate)
        .StaticProperty<int>("vSyncCount", &Application::vSyncCount, &Application::set_vSyncCount)
        .StaticProperty<bool>("runInBackground", &Application::runInBackground, &Application::set_runInBackground)
        .StaticProperty<ThreadPriority>("backgroundLoadingPriority", &Application::backgroundLoadingPriority,
                                        &Application::set_backgroundLoadingPriority)
        .StaticMethod("Quit", [](int code) { Application::Quit(code); })
        .StaticMethod("Quit", [] { Application::Quit(0); })
        .StaticMethod("GetCommandLineArg", [](const std::string& key) { return Application::GetCommandLineArg(key); });
}

}  // namespace vantor::engine
