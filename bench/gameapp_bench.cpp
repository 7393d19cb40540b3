// One idle frame of the booted client (game scene, game application, interpreter, timers, network
// manager, world ticks entered, no world objects) against an empty engine frame, on a manual clock
// stepping 1/60 s. Counts the operator-new allocations of the measured frames (expected: none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

#include "app/loop/GameApp.h"
#include "app/host/Lua.h"
#include "assets/BundlePacker.h"
#include "engine/assets/ContentFolder.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/player/Player.h"
#include "engine/runtime/Time.h"
#include "engine/scene/SceneManager.h"
#include "engine/EngineTypes.h"
#include "framework/boot/App.h"
#include "framework/FrameworkTypes.h"
#include "services/GameServices.h"

#include "support/CountingNew.h"
#include "support/BenchTypes.h"

using vantor::bench::gAllocs;

using namespace vantor;
namespace fs = std::filesystem;

namespace {

constexpr double kStep = 1.0 / 60.0;

void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The source tree: the bench runs from the build tree, whose parent's parent holds it.
fs::path SourceDir() {
    for (fs::path p = fs::current_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
        if (fs::exists(p / "content/demo/scenes/Game.scene.json")) return p;
    return {};
}

struct BootedClient {
    std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
    std::unique_ptr<services::GameServices> runtime;
    std::unique_ptr<engine::Player> player;
    fs::path root;

    bool Boot() {
        fs::path src = SourceDir();
        if (src.empty()) return false;
        root = fs::temp_directory_path() / ("vantor_gameapp_bench_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::path content = root / "content";
        Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
        fs::create_directories(content / "scenes");
        fs::copy_file(src / "content/demo/scenes/Game.scene.json", content / "scenes/Game.scene.json");
        fs::create_directories(content / "Lua");
        fs::copy_file(src / "src/engine/script/lua/VantorBase.lua", content / "Lua/VantorBase.lua");
        Write(content / "Lua/Main.lua",
              "n = 0 WorldInterface = { OnUpdate = function() n = n + 1 end,"
              " OnPlayerAiUpdate = function() end } GameApp.EnterGame()");
        assets::BundlePacker::Options o;
        o.contentDir = content.string();
        o.outDir = (root / "streaming").string();
        assets::BundlePacker::Pack(o);

        engine::Console::SetEcho(false);
        engine::RegisterEngineTypes();
        CoreFoundation::RegisterFrameworkTypes();
        runtime = std::make_unique<services::GameServices>();
        engine::Time::SetClock(clock);  // the clock of the services' runtime
        runtime->Install();
        engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
        engine::ContentFolder::Mount(content.string());
        engine::Application::SetStreamingAssetsPath((root / "streaming").string());
        engine::Application::SetPersistentDataPath((root / "persistent").string());
        engine::Application::SetPlaying(true);
        engine::SceneManager::LoadScene("Game");
        player = std::make_unique<engine::Player>();
        for (int i = 0; i < 600; ++i) Frame();  // start-up, then ten seconds to reach steady state
        return CoreFoundation::App::IsInitialized();
    }
    void Frame() {
        player->RunFrame();
        clock->Advance(kStep);
    }
    ~BootedClient() {
        if (player) player->Shutdown();
        player.reset();
        runtime.reset();
        fs::remove_all(root);
    }
};

// Booted once: the benchmark library calls the function several times.
std::unique_ptr<BootedClient> gClient;
bool gBooted = false;

void BM_IdleFrameOfTheBootedClient(benchmark::State& state) {
    if (!gClient) {
        gClient = std::make_unique<BootedClient>();
        gBooted = gClient->Boot();
    }
    BootedClient& client = *gClient;
    engine::Time::SetClock(client.clock);
    if (!gBooted) {
        state.SkipWithError("the client did not boot (run from inside the source tree)");
        return;
    }
    size_t frames = 0;
    size_t before = gAllocs.load();
    for (auto _ : state) {
        client.Frame();
        ++frames;
    }
    size_t allocs = gAllocs.load() - before;
    state.counters["allocs_per_frame"] = double(allocs) / double(frames ? frames : 1);
}
BENCHMARK(BM_IdleFrameOfTheBootedClient);

// Reference: the engine's frame with nothing in it.
void BM_EmptyPlayerFrame(benchmark::State& state) {
    auto clock = std::make_shared<engine::ManualClock>();
    engine::Time::SetClock(clock);
    engine::Player player;
    for (int i = 0; i < 60; ++i) player.RunFrame(), clock->Advance(kStep);
    size_t frames = 0;
    size_t before = gAllocs.load();
    for (auto _ : state) {
        player.RunFrame();
        clock->Advance(kStep);
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(gAllocs.load() - before) / double(frames ? frames : 1);
    player.Shutdown();
}
BENCHMARK(BM_EmptyPlayerFrame);

}  // namespace

int main(int argc, char** argv) {
    vantor::benchsupport::BenchRuntime runtime;
    vantor::benchsupport::RegisterAllTypes();
    engine::Runtime states(services::GameServices::Layers());  // each client run nests its own
    int code = vantor::benchsupport::RunBenchmarks(argc, argv);
    if (gClient) engine::Time::SetClock(gClient->clock);
    gClient.reset();
    return code;
}
