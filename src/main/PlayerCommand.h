#pragma once
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vantor::engine {
class IClock;
}
namespace vantor::services {
class GameServices;
}

namespace vantor::cli {

// The `vantor` command line: --help, --version, and `run`, which mounts a content folder, loads
// its scene and runs frames headless at a fixed rate.
class PlayerCommand {
public:
    static constexpr int kExitOk = 0;
    static constexpr int kExitFailure = 1;
    static constexpr int kExitUsage = 2;  // bad arguments, unreadable content

    struct RunOptions {
        std::string content = "content/demo";
        std::string scene;  // empty: the settings' start scene
        std::optional<int> frames;
        std::optional<double> seconds;
        int fps = 30;
        std::string persistent;
        std::string streaming;
        std::vector<std::pair<std::string, std::string>> args;  // --arg KEY=VALUE
        std::string input;  // an input timeline file (docs/engine-runtime.md)
    };

    // How the loop waits for the next frame's start time (seconds on the clock). The executable
    // sleeps on the real clock; tests advance a manual one.
    struct Pacing {
        std::shared_ptr<engine::IClock> clock;
        std::function<void(double until)> waitUntil;
        // Called with the client's services before they are checked and installed (tests put
        // fakes in or leave one out).
        std::function<void(services::GameServices&)> services;
    };

    static int Main(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                    const Pacing* pacing = nullptr);
    // ArgumentError for anything it cannot take.
    // Registers every library's types in layer order (engine, framework, app, net, assets,
    // services, the demo components): what the client runs before anything else. Idempotent.
    static void RegisterTypes();
    static RunOptions ParseRun(std::span<const std::string> args);
    static std::string Usage();
};

}  // namespace vantor::cli
