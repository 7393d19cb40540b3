// One idle frame of the booted client (game scene, game application, interpreter, timers, network
// manager, world ticks entered, no world objects), alone and with the demo's script-backed panel
// shown (UI.LoadUI, its extended buttons and their plug-ins), against an empty engine frame, on a
// manual clock stepping 1/60 s. Counts the operator-new allocations of the measured frames; the run
// fails when the client cannot boot or show the panel, or when the panel's steady frame allocates.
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

// The demo's screen: a panel shown as soon as it is loaded, counting its shows.
constexpr const char* kPanelMain = R"(
    Screen = {ignoreSafeArea = false, shown = 0}
    function Screen:OnShowed() self.shown = self.shown + 1 end
    UI.LoadUI("DemoPanel", "Prefabs/UI/Panel/DemoPanel.prefab", Screen, function(t, panel)
        if panel then t.gameObject:SetActive(true) end
    end))";

struct BootedClient {
    explicit BootedClient(bool withPanel) : withPanel(withPanel) {}
    bool withPanel;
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
        Write(content / "Lua/Main.lua", std::string("n = 0 WorldInterface = { OnUpdate = function() n = n + 1 end,"
                                                    " OnPlayerAiUpdate = function() end } GameApp.EnterGame()") +
                                            (withPanel ? kPanelMain : ""));
        if (withPanel) {
            const char* panel = "Assets/Prefabs/UI/Panel/DemoPanel.prefab";
            fs::create_directories((content / panel).parent_path());
            fs::copy_file(src / "content/demo" / panel, content / panel);
        }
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
        if (!CoreFoundation::App::IsInitialized()) return false;
        return !withPanel || PanelShown();
    }
    bool PanelShown() const {
        engine::LuaTablePtr screen = app::Lua::lua() ? app::Lua::lua()->GetTable("Screen") : nullptr;
        engine::Variant shown = screen ? screen->RawGet("shown") : engine::Variant();
        return shown.IsNumeric() && shown.AsNumber() == 1;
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

// Booted once each (the benchmark library calls a function several times); one client at a time,
// so the plain one goes before the panel's is booted.
std::unique_ptr<BootedClient> gClient;
bool gBooted = false;
bool gFailed = false;  // a client that did not boot, or a panel frame that allocated

void IdleFrames(benchmark::State& state, bool withPanel) {
    if (!gClient || gClient->withPanel != withPanel) {
        if (gClient) engine::Time::SetClock(gClient->clock);
        gClient.reset();
        gClient = std::make_unique<BootedClient>(withPanel);
        gBooted = gClient->Boot();
    }
    BootedClient& client = *gClient;
    engine::Time::SetClock(client.clock);
    if (!gBooted) {
        gFailed = true;
        state.SkipWithError(withPanel ? "the client did not boot or show the panel (run from inside the source tree)"
                                      : "the client did not boot (run from inside the source tree)");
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
    if (withPanel && allocs > 0) {
        gFailed = true;
        state.SkipWithError("the idle frame with the panel shown allocates");
    }
}

void BM_IdleFrameOfTheBootedClient(benchmark::State& state) { IdleFrames(state, false); }
BENCHMARK(BM_IdleFrameOfTheBootedClient);

void BM_IdleFrameWithThePanelShown(benchmark::State& state) { IdleFrames(state, true); }
BENCHMARK(BM_IdleFrameWithThePanelShown);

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
    return code != 0 ? code : gFailed ? 1 : 0;
}
