#include "main/PlayerCommand.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <thread>

#include "engine/assets/ContentFolder.h"
#include "engine/render/RenderTypes.h"
#include "engine/core/Error.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Player.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "app/AppTypes.h"
#include "assets/AssetsTypes.h"
#include "engine/EngineTypes.h"
#include "framework/FrameworkTypes.h"
#include "main/DemoComponents.h"
#include "net/NetTypes.h"
#include "render/RenderModuleTypes.h"
#include "services/GameServices.h"
#include "services/ServicesTypes.h"
#include "variables/VariablesTypes.h"
#include "variables/DataSetTypes.h"
#include "variables/UFullDataSet.h"
#include "world/WorldTypes.h"

#ifndef VANTOR_VERSION
#define VANTOR_VERSION "0.0.0"
#endif

namespace vantor::cli {
namespace {

using namespace vantor::engine;

template <class T>
T Number(const std::string& opt, const std::string& text) {
    T v{};
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        throw ArgumentError(opt + " wants a number, not '" + text + "'");
    return v;
}

}  // namespace

std::string PlayerCommand::Usage() {
    return "usage: vantor --help | --version\n"
           "       vantor run [--content DIR] [--scene NAME] [--frames N | --seconds S] [--fps N]\n"
           "                  [--persistent DIR] [--streaming DIR] [--arg KEY=VALUE]...\n"
           "\n"
           "run    loads the content folder's settings and scene and runs frames headless\n"
           "  --content DIR      content folder (default content/demo)\n"
           "  --scene NAME       scene to load (default: the settings' startScene)\n"
           "  --frames N         stop after N frames\n"
           "  --seconds S        stop after S seconds\n"
           "  --fps N            frames per second, 1-1000 (default 30)\n"
           "  --persistent DIR   folder for downloads and saved preferences\n"
           "  --streaming DIR    built-in bundles (vantor-pack output; default: the content folder)\n"
           "  --arg KEY=VALUE    a value for the game's boot code (repeatable)\n"
           "Without --frames or --seconds, runs until the game quits.\n";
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
        if (!o.streaming.empty())
            Application::SetStreamingAssetsPath(std::filesystem::weakly_canonical(o.streaming).string());
        if (!o.persistent.empty()) {
            std::filesystem::create_directories(o.persistent);
            Application::SetPersistentDataPath(std::filesystem::weakly_canonical(o.persistent).string());
        }
        std::string wanted = o.scene.empty() ? settings.startScene : o.scene;
        if (wanted.empty()) throw ArgumentError("no --scene given and the settings name no startScene");
        sceneName = SceneManager::LoadScene(wanted)->name();
    } catch (const std::exception& e) {
        err << "vantor: " << e.what() << "\n";
        return kExitUsage;
    }

    Application::set_targetFrameRate(o.fps);
    Application::SetPlaying(true);
    Player player;
    const double step = 1.0 / o.fps;
    const double start = clock->Now();
    auto wait = [&](double until) {
        if (pacing && pacing->waitUntil) return pacing->waitUntil(until);
        double now = clock->Now();
        if (until > now) std::this_thread::sleep_for(std::chrono::duration<double>(until - now));
    };
    int frames = 0;
    int code = kExitOk;
    try {
        while (true) {
            if (o.frames && frames >= *o.frames) break;
            if (o.seconds && clock->Now() - start >= *o.seconds - 1e-9) break;
            if (Application::quitRequested()) {
                code = Application::exitCode();
                break;
            }
            player.RunFrame();
            ++frames;
            wait(start + frames * step);
        }
        player.Shutdown();
    } catch (const std::exception& e) {
        PlayerPrefs::Save();
        err << "vantor: stopped after " << frames << " frames: " << e.what() << "\n";
        return kExitFailure;
    }
    // What the game wrote during the run survives it (a failed save logs why).
    PlayerPrefs::Save();
    Application::SetPlaying(false);
    out << "vantor: ran " << frames << " frames in " << std::fixed << std::setprecision(2) << (clock->Now() - start)
        << " s, scene " << sceneName << "\n";
    return code;
}

}  // namespace vantor::cli
