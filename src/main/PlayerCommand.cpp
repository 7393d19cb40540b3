#include "main/PlayerCommand.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>

#include "app/host/Lua.h"
#include "engine/assets/ContentFolder.h"
#include "engine/render/RenderTypes.h"
#include "engine/core/Error.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Input.h"
#include "engine/player/Player.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "app/AppTypes.h"
#include "assets/AssetsTypes.h"
#include "avatar/AvatarTypes.h"
#include "director/DirectorTypes.h"
#include "engine/EngineTypes.h"
#include "framework/FrameworkTypes.h"
#include "framework/boot/Launcher.h"
#include "main/DemoComponents.h"
#include "net/NetTypes.h"
#include "render/RenderModuleTypes.h"
#include "services/GameServices.h"
#include "services/ServicesTypes.h"
#include "variables/VariablesTypes.h"
#include "variables/DataSetTypes.h"
#include "variables/UFullDataSet.h"
#include "world/WorldTypes.h"
#include "ui/UiTypes.h"

#ifndef VANTOR_VERSION
#define VANTOR_VERSION "0.0.0"
#endif

namespace vantor::cli {
namespace {

using namespace vantor::engine;

// Ctrl-C and SIGTERM ask for the same orderly quit a script's Application.Quit does, taken at the
// next frame; a second signal ends the process at once. Process-wide by nature: so are signals.
std::atomic<int> pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnQuitSignal(int sig) {
    if (pendingSignal.exchange(sig) != 0) _exit(128 + sig);
}

// Installs the handlers for one run and puts the previous ones back after it.
class QuitSignals {
public:
    QuitSignals() {
        pendingSignal = 0;
        struct sigaction sa {};
        sa.sa_handler = OnQuitSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
    }
    ~QuitSignals() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // The signal received since the last call, or 0.
    int Take() {
        int sig = pendingSignal.load();
        if (sig == 0 || sig == taken_) return 0;
        taken_ = sig;
        return sig;
    }

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
    int taken_ = 0;
};

// Scripts run from the packed bundle: a script edited in the content folder since the last pack
// would run in its old form without a word, so say so once.
void WarnIfScriptsNewerThanBundle(const std::string& content, const std::string& streaming) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path bundle = fs::path(streaming) / "Lua/lua.vantor3d";
    const auto packed = fs::last_write_time(bundle, ec);
    if (ec || !fs::is_directory(fs::path(content) / "Lua", ec)) return;
    fs::path newest;
    fs::file_time_type newestTime = packed;
    for (auto it = fs::recursive_directory_iterator(fs::path(content) / "Lua", ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".lua") continue;
        auto t = it->last_write_time(ec);
        if (!ec && t > newestTime) newestTime = t, newest = it->path();
    }
    if (!newest.empty())
        Console::Warning(fs::relative(newest, content, ec).generic_string() +
                         " is newer than the packed bundle; run vantor-pack");
}

template <class T>
T Number(const std::string& opt, const std::string& text) {
    T v{};
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        throw ArgumentError(opt + " wants a number, not '" + text + "'");
    return v;
}

// Bounds a --seconds run from inside the interpreter: a script stuck in a loop never returns to
// the frame loop, where the time is checked. Once the time is up (plus a frame's grace) and the
// frame has not come back, a count hook raises an error in the running script, again every few
// instructions until the frame returns. A loop LuaJIT has compiled runs no hook: if the frame is
// still not back a little later, the process ends with the reason.
class RunWatchdog {
public:
    static constexpr double kGrace = 0.5;
    static constexpr double kHardGrace = 3.0;

    explicit RunWatchdog(double seconds)
        : deadline_(Clock::now() + std::chrono::duration_cast<Clock::duration>(Seconds(seconds + kGrace))) {
        thread_ = std::thread([this] { Watch(); });
    }
    ~RunWatchdog() {
        {
            std::lock_guard lock(mu_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
        if (lua_State* L = armed_.exchange(nullptr)) lua_sethook(L, nullptr, 0, 0);
    }
    bool fired() const { return fired_.load(); }

private:
    using Clock = std::chrono::steady_clock;
    using Seconds = std::chrono::duration<double>;

    static void Hook(lua_State* L, lua_Debug*) { luaL_error(L, "the run's --seconds are up: script stopped"); }

    void Watch() {
        std::unique_lock lock(mu_);
        if (cv_.wait_until(lock, deadline_, [this] { return done_; })) return;
        if (lua_State* L = app::Lua::MainState()) {
            // lua_sethook may be called from outside the running thread (as from a signal).
            lua_sethook(L, &RunWatchdog::Hook, LUA_MASKCOUNT, 1000);
            armed_.store(L);
        }
        fired_.store(true);
        if (cv_.wait_for(lock, std::chrono::duration_cast<Clock::duration>(Seconds(kHardGrace)),
                         [this] { return done_; }))
            return;
        static const char kMsg[] = "vantor: the script did not stop after the run's --seconds; exiting\n";
        (void)!::write(2, kMsg, sizeof kMsg - 1);
        ::_exit(PlayerCommand::kExitFailure);
    }

    Clock::time_point deadline_;
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool done_ = false;
    std::atomic<lua_State*> armed_{nullptr};
    std::atomic<bool> fired_{false};
};

// The start-up routine's failure and the last error logged before it, which says why.
struct StartupWatch {
    bool failed = false;
    std::string lastError;
    CoreFoundation::Delegate<void(CoreFoundation::Launcher*)> onFailed;
    int logToken = 0;
    StartupWatch() {
        onFailed = CoreFoundation::Delegate<void(CoreFoundation::Launcher*)>(
            [this](CoreFoundation::Launcher*) { failed = true; });
        CoreFoundation::Launcher::Failed() += onFailed;
        logToken = Application::AddLogMessageReceived([this](std::string_view m, std::string_view, LogType type) {
            if (type == LogType::Error || type == LogType::Exception || type == LogType::Assert)
                lastError = std::string(m);
        });
    }
    ~StartupWatch() {
        CoreFoundation::Launcher::Failed() -= onFailed;
        Application::RemoveLogMessageReceived(logToken);
    }
};

}  // namespace

std::string PlayerCommand::Usage() {
    return "usage: vantor --help | --version\n"
           "       vantor run --help\n"
           "       vantor run [--content DIR] [--scene NAME] [--frames N | --seconds S] [--fps N]\n"
           "                  [--persistent DIR] [--streaming DIR] [--arg KEY=VALUE]... [--input FILE]\n"
           "\n"
           "run    loads the content folder's settings and scene and runs frames headless\n"
           "  --content DIR      content folder (default content/demo)\n"
           "  --scene NAME       scene to load (default: the settings' startScene)\n"
           "  --frames N         stop after N frames\n"
           "  --seconds S        stop after S seconds\n"
           "  --fps N            frames per second, 1-1000 (default 30)\n"
           "  --persistent DIR   folder for downloads and saved preferences\n"
           "                     (default $XDG_DATA_HOME/vantor, else ~/.local/share/vantor)\n"
           "  --streaming DIR    built-in bundles (vantor-pack output; default: the content folder)\n"
           "  --arg KEY=VALUE    a value for the game's boot code (repeatable)\n"
           "  --input FILE       touches, mouse, keys and typing to inject, one event a line by frame\n"
           "Without --frames or --seconds, runs until the game quits. Ctrl-C or SIGTERM quits in\n"
           "order (the game's shutdown runs, preferences are saved); a second one stops at once.\n";
}

PlayerCommand::RunOptions PlayerCommand::ParseRun(std::span<const std::string> args) {
    RunOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw ArgumentError(a + " needs a value");
            return args[++i];
        };
        if (a == "--content") {
            o.content = value();
        } else if (a == "--scene") {
            o.scene = value();
        } else if (a == "--frames") {
            int n = Number<int>(a, value());
            if (n < 0) throw ArgumentError("--frames cannot be negative");
            o.frames = n;
        } else if (a == "--seconds") {
            double s = Number<double>(a, value());
            if (!std::isfinite(s) || s < 0) throw ArgumentError("--seconds wants a number of seconds >= 0");
            o.seconds = s;
        } else if (a == "--fps") {
            int n = Number<int>(a, value());
            if (n < 1 || n > 1000) throw ArgumentError("--fps must be 1-1000");
            o.fps = n;
        } else if (a == "--persistent") {
            o.persistent = value();
        } else if (a == "--streaming") {
            o.streaming = value();
        } else if (a == "--input") {
            o.input = value();
        } else if (a == "--arg") {
            const std::string& kv = value();
            auto eq = kv.find('=');
            if (eq == std::string::npos || eq == 0) throw ArgumentError("--arg wants KEY=VALUE, not '" + kv + "'");
            o.args.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
        } else {
            throw ArgumentError("unknown option '" + a + "'");
        }
    }
    if (o.frames && o.seconds) throw ArgumentError("give --frames or --seconds, not both");
    if (o.content.empty()) throw ArgumentError("--content needs a folder");
    return o;
}

void PlayerCommand::RegisterTypes() {
    engine::RegisterEngineTypes();
    CoreFoundation::RegisterFrameworkTypes();
    app::RegisterAppTypes();
    net::RegisterNetTypes();
    assets::RegisterAssetsTypes();
    CoreFoundation::RegisterVariablesTypes();
    variables::RegisterDataSetTypes();
    render::RegisterRenderModuleTypes();
    GameWorld::RegisterWorldTypes();
    avatar::RegisterAvatarTypes();
    director::RegisterDirectorTypes();
    ui::RegisterUiTypes();
    services::RegisterServicesTypes();
    demo::RegisterDemoComponents();
}

int PlayerCommand::Main(std::span<const std::string> args, std::ostream& out, std::ostream& err, const Pacing* pacing) {
    if (args.empty()) {
        err << Usage();
        return kExitUsage;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        out << Usage();
        return kExitOk;
    }
    if (args[0] == "--version") {
        out << "vantor " << VANTOR_VERSION << "\n";
        return kExitOk;
    }
    if (args[0] != "run") {
        err << "vantor: unknown command '" << args[0] << "'\n" << Usage();
        return kExitUsage;
    }
    if (args.size() > 1 && (args[1] == "--help" || args[1] == "-h")) {
        out << Usage();
        return kExitOk;
    }
    RunOptions o;
    try {
        o = ParseRun(args.subspan(1));
    } catch (const Error& e) {
        err << "vantor: " << e.what() << "\n(see vantor --help)\n";
        return kExitUsage;
    }

    RegisterTypes();
    variables::UFullDataSet::InstallMapperDataSet();
    // The runtime of this run: its services are installed here and torn down when Main returns.
    services::GameServices runtime;
    if (pacing && pacing->services) pacing->services(runtime);
    try {
        runtime.Install();
    } catch (const Error& e) {
        err << "vantor: cannot start: " << e.what() << "\n";
        return kExitFailure;
    }
    std::shared_ptr<IClock> clock = pacing ? pacing->clock : std::make_shared<RealClock>();
    Time::SetClock(clock);

    // Boot values for the game's code: --arg pairs as the command line it reads.
    std::vector<std::string> kv{"vantor"};
    for (auto& [k, v] : o.args) kv.push_back(k + "=" + v);
    std::vector<const char*> argv;
    for (auto& s : kv) argv.push_back(s.c_str());
    Application::SetCommandLine(argv);

    std::string sceneName;
    try {
        ContentSettings settings = ContentFolder::Mount(o.content);
        std::string root = ContentFolder::root();
        Application::SetDataPath(root);
        Application::SetStreamingAssetsPath(root);
        if (!o.streaming.empty()) {
            if (!std::filesystem::is_directory(o.streaming))
                throw ArgumentError("--streaming: no folder '" + o.streaming + "' (vantor-pack's output)");
            if (!std::filesystem::exists(std::filesystem::path(o.streaming) / "StreamingAssets"))
                throw ArgumentError("--streaming: '" + o.streaming +
                                    "' holds no packed bundles (no StreamingAssets manifest); pack the content into it "
                                    "with vantor-pack CONTENT_DIR " +
                                    o.streaming);
            Application::SetStreamingAssetsPath(std::filesystem::weakly_canonical(o.streaming).string());
            WarnIfScriptsNewerThanBundle(root, o.streaming);
        }
        if (!o.persistent.empty()) {
            std::filesystem::create_directories(o.persistent);
            Application::SetPersistentDataPath(std::filesystem::weakly_canonical(o.persistent).string());
        }
        std::string wanted = o.scene.empty() ? settings.startScene : o.scene;
        if (wanted.empty()) throw ArgumentError("no --scene given and the settings name no startScene");
        sceneName = SceneManager::LoadScene(wanted)->name();
        if (!o.input.empty()) {
            std::ifstream in(o.input, std::ios::binary);
            if (!in) throw ArgumentError("--input: cannot read '" + o.input + "'");
            std::ostringstream text;
            text << in.rdbuf();
            Input::LoadTimeline(text.str());
        }
    } catch (const std::exception& e) {
        err << "vantor: " << e.what() << "\n";
        return kExitUsage;
    }

    Application::set_targetFrameRate(o.fps);
    Application::SetPlaying(true);
    Player player;
    const double step = 1.0 / o.fps;
    const double start = clock->Now();
    auto wait = [&](double until, bool last) {
        if (pacing && pacing->waitUntil) return pacing->waitUntil(until);
        // Nothing follows the last frame of a counted run: its slot is not slept out.
        if (last) return;
        double now = clock->Now();
        if (until > now) std::this_thread::sleep_for(std::chrono::duration<double>(until - now));
    };
    int frames = 0;
    int code = kExitOk;
    QuitSignals signals;
    StartupWatch startup;
    std::string failure;
    try {
        std::optional<RunWatchdog> watchdog;
        if (o.seconds) watchdog.emplace(*o.seconds);
        while (true) {
            if (o.frames && frames >= *o.frames) break;
            if (o.seconds && clock->Now() - start >= *o.seconds - 1e-9) break;
            if (int sig = signals.Take()) {
                err << "vantor: " << (sig == SIGINT ? "SIGINT" : "SIGTERM")
                    << ": shutting down (a second signal stops at once)\n";
                Application::Quit(128 + sig);
            }
            if (Application::quitRequested()) {
                code = Application::exitCode();
                break;
            }
            if (startup.failed) {
                const std::string& why = startup.lastError;
                failure = why.rfind("Start-up failed", 0) == 0
                              ? why
                              : "Start-up failed: " + (why.empty() ? "(no reason logged)" : why);
                break;
            }
            player.RunFrame();
            ++frames;
            if (watchdog && watchdog->fired()) {
                failure = "the script was still running when the run's --seconds were up; it was stopped";
                break;
            }
            wait(start + frames * step, o.frames && frames >= *o.frames);
        }
        watchdog.reset();
        player.Shutdown();
    } catch (const std::exception& e) {
        PlayerPrefs::Save();
        err << "vantor: stopped after " << frames << " frames: " << e.what() << "\n";
        return kExitFailure;
    }
    // What the game wrote during the run survives it (a failed save logs why).
    PlayerPrefs::Save();
    if (!failure.empty()) {
        Application::SetPlaying(false);
        err << "vantor: " << failure << "\n";
        return kExitFailure;
    }
    Application::SetPlaying(false);
    // A counted run reports its frames' slots, the last one included, as when it slept it out.
    double elapsed = clock->Now() - start;
    if (o.frames) elapsed = std::max(elapsed, frames * step);
    out << "vantor: ran " << frames << " frames in " << std::fixed << std::setprecision(2) << elapsed << " s, scene "
        << sceneName << "\n";
    return code;
}

}  // namespace vantor::cli
