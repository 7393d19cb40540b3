// 200 head panels over world objects and about 100 playing hint texts, one frame of the booted
// client each (the registry's panel placement, the distance sort once per interval, the HUD step
// re-anchoring the hint texts, their tweens), against the same client sorting every frame (the naive
// way), on a manual clock stepping 1/60 s. Counts the operator-new allocations of the measured
// frames; the run fails when the client cannot boot or show its panels, or when a steady frame
// allocates.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/host/Lua.h"
#include "engine/runtime/Time.h"
#include "framework/boot/App.h"
#include "services/GameServices.h"
#include "ui/hud/HeadPanels.h"

#include "support/BenchTypes.h"
#include "support/BootedClient.h"
#include "support/CountingNew.h"

using vantor::bench::gAllocs;

using namespace vantor;

namespace {

constexpr int kPanels = 200;

// 200 objects ahead of the camera, 5 to 45 units away and spread sideways (some beyond 40: hidden),
// each with a plate; two hint texts a frame over them, each living 1 s: about 120 in play.
constexpr const char* kMain = R"(
    WorldInterface = {OnUpdate = function() if Tick then Tick() end end}
    GameApp.EnterGame()
    UIRootUtils.Initilize()
    UIRootUtils.scale = Vector3.New(1280, 720, 1)
    local cam = Camera.main.transform
    objects = {}
    for i = 1, 200 do
        local o = CSObjectMgr.CreateSceneObject(20000 + i, "npc")
        o:Initialize(20000 + i, 0, "npc", "npc" .. i, nil, nil)
        CSObjectMgr.AddSceneObject(o)
        o.Graph.transform.position = cam.position + cam.forward * (5 + (i % 41)) + cam.right * ((i % 21) - 10)
        local panel = UIHeadPanel.Create(o, "Prefabs/Plate.prefab")
        panel:LoadUI()
        objects[i] = o
    end
    hud = HUDPoolObjectManager.Instance
    hud.HintTextRoot = UIRootUtils.uiPopPanelsTransform
    local t = GameObject.Create("Hint")
    t:AddComponent("RectTransform")
    local label = GameObject.Create("HintText")
    label:AddComponent("RectTransform")
    label:AddComponent("Text")
    label.transform:SetParent(t.transform, false)
    hud:CreateHintTextPoolObject(1, t, 160, 1)
    local up = Vector3.New(0, 30, 0)
    local n = 0
    function Tick()
        for k = 1, 2 do
            n = n % 200 + 1
            hud:AddHintText(1, objects[n].Graph.transform, "42", up, 1, false)
        end
    end
    Bench = {ready = true}
)";

struct BootedClient : benchsupport::BootedClient {
    bool Boot(bool sortEveryFrame) {
        Content c;
        c.mainLua = kMain;
        c.files.emplace_back("Assets/Prefabs/Plate.prefab",
                             R"({"format": "vantor-prefab", "version": 1, "name": "Plate",
            "objects": [{"id": 1, "name": "Plate", "children": [{"id": 2, "name": "Name"}]}]})");
        auto sort = [&] {
            if (sortEveryFrame) ui::UIHeadPanel::SetSortHeadPanelInterval(-1);
        };
        // Then seconds of hints to reach steady state.
        if (!benchsupport::BootedClient::Boot("vantor_heads_bench", c, sort)) return false;
        if (!CoreFoundation::App::IsInitialized() || !app::Lua::lua()) return false;
        sort();
        engine::LuaTablePtr bench = app::Lua::lua()->GetTable("Bench");
        engine::Variant ready = bench ? bench->RawGet("ready") : engine::Variant();
        return ready.kind() == engine::VariantKind::Bool && ready.AsBool() &&
               ui::UIHeadPanel::InUseCount() == size_t(kPanels);
    }
};

std::unique_ptr<BootedClient> gClient;
bool gBooted = false, gSortEveryFrame = false, gFailed = false;

void PanelFrames(benchmark::State& state, bool sortEveryFrame) {
    if (!gClient || gSortEveryFrame != sortEveryFrame) {
        if (gClient) engine::Time::SetClock(gClient->clock);
        gClient.reset();
        gClient = std::make_unique<BootedClient>();
        gSortEveryFrame = sortEveryFrame;
        gBooted = gClient->Boot(sortEveryFrame);
    }
    BootedClient& client = *gClient;
    engine::Time::SetClock(client.clock);
    if (!gBooted) {
        gFailed = true;
        state.SkipWithError("the client did not boot or show its 200 head panels (run from inside the source tree)");
        return;
    }
    size_t frames = 0;
    const size_t before = gAllocs.load();
    for (auto _ : state) {
        client.Frame();
        ++frames;
    }
    const size_t allocs = gAllocs.load() - before;
    state.counters["allocs_per_frame"] = double(allocs) / double(frames ? frames : 1);
    state.counters["panels"] = double(ui::UIHeadPanel::InUseCount());
    if (allocs > 0) {
        gFailed = true;
        state.SkipWithError((std::to_string(allocs) + " allocations in " + std::to_string(frames) + " frames").c_str());
    }
}

void BM_HeadPanelsSortedOncePerInterval(benchmark::State& state) { PanelFrames(state, false); }
BENCHMARK(BM_HeadPanelsSortedOncePerInterval);

void BM_HeadPanelsSortedEveryFrame(benchmark::State& state) { PanelFrames(state, true); }
BENCHMARK(BM_HeadPanelsSortedEveryFrame);

}  // namespace

int main(int argc, char** argv) {
    vantor::benchsupport::BenchRuntime runtime;
    vantor::benchsupport::RegisterAllTypes();
    engine::Runtime states(services::GameServices::Layers());
    int code = vantor::benchsupport::RunBenchmarks(argc, argv);
    if (gClient) engine::Time::SetClock(gClient->clock);
    gClient.reset();
    return code != 0 ? code : gFailed ? 1 : 0;
}
