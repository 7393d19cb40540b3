// One idle frame of the booted client (game scene, game application, interpreter, timers, network
// manager, world ticks entered, no world objects), alone and with the demo's script-backed panel
// shown (UI.LoadUI, its extended buttons and their plug-ins), against an empty engine frame, on a
// manual clock stepping 1/60 s. Counts the operator-new allocations of the measured frames; the run
// fails when the client cannot boot or show the panel, or when the panel's steady frame allocates.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/host/Lua.h"
#include "engine/player/Player.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Time.h"
#include "framework/boot/App.h"
#include "services/GameServices.h"

#include "support/BenchTypes.h"
#include "support/BootedClient.h"
#include "support/CountingNew.h"

using vantor::bench::gAllocs;

using namespace vantor;

namespace {

// The demo's screen: a panel shown as soon as it is loaded, counting its shows.
constexpr const char* kPanelMain = R"(
    Screen = {ignoreSafeArea = false, shown = 0}
    function Screen:OnShowed() self.shown = self.shown + 1 end
    UI.LoadUI("DemoPanel", "Prefabs/UI/Panel/DemoPanel.prefab", Screen, function(t, panel)
        if panel then t.gameObject:SetActive(true) end
    end))";

struct BootedClient : benchsupport::BootedClient {
    explicit BootedClient(bool withPanel) : withPanel(withPanel) {}
    bool withPanel;

    bool Boot() {
        Content c;
        c.mainLua = std::string(
                        "n = 0 WorldInterface = { OnUpdate = function() n = n + 1 end,"
                        " OnPlayerAiUpdate = function() end } GameApp.EnterGame()") +
                    (withPanel ? kPanelMain : "");
        if (withPanel) c.demoFiles.push_back("Assets/Prefabs/UI/Panel/DemoPanel.prefab");
        if (!benchsupport::BootedClient::Boot("vantor_gameapp_bench", c)) return false;
        if (!CoreFoundation::App::IsInitialized()) return false;
        return !withPanel || PanelShown();
    }
    bool PanelShown() const {
        engine::LuaTablePtr screen = app::Lua::lua() ? app::Lua::lua()->GetTable("Screen") : nullptr;
        engine::Variant shown = screen ? screen->RawGet("shown") : engine::Variant();
        return shown.IsNumeric() && shown.AsNumber() == 1;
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
    constexpr double kStep = benchsupport::BootedClient::kStep;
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
