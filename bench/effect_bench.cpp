// 50 objects playing and stopping 200 pooled timeline effects a second (at 30 frames a second,
// 7 plays and 7 stops a frame): time and allocations of one frame's controller pass with the
// effects' after-pass (UpdateStatic), with a warm pool. The naive way makes a fresh copy of the
// effect for each play and destroys one for each stop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetLoader.h"
#include "assets/AssetManager.h"
#include "assets/AssetSpawner.h"
#include "avatar/effect/EffectController.h"
#include "avatar/pendant/PendantController.h"
#include "director/DirectorTrace.h"
#include "engine/assets/SceneFile.h"
#include "engine/player/Player.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "framework/helpers/UObjectHelper.h"

#include "support/BenchTypes.h"
#include "support/CountingNew.h"

using vantor::bench::gAllocs;
using namespace vantor;

namespace {

constexpr int kObjects = 50;
constexpr int kPerFrame = 7;
constexpr const char* kPath = "Effects/OwnerLoop";
// Frames before every object has played once (its ground node, its map entries) and every pool
// copy has been handed out once (its name indexes): their allocations are not counted.
constexpr size_t kWarmFrames = 40;

std::string DemoEffect() {
    const char* src = std::getenv("VANTOR_SOURCE_DIR");
    return std::string(src ? src : VANTOR_SOURCE_DIR) + "/content/demo/Assets/Prefabs/Effects/OwnerLoop.prefab";
}

class OneEffect : public assets::AssetLoader {
public:
    engine::GameObject* templ = engine::SceneFile::ReadPrefab(DemoEffect());
    bool IsExist(const std::string& name, const engine::TypeInfo*) override { return name == kPath; }
    bool LoadScene(const std::string&) override { return true; }
    bool UnloadScene(const std::string&) override { return true; }

protected:
    engine::Object* LoadImpl(const std::string&, const engine::TypeInfo*) override { return templ; }
    engine::Routine LoadAsyncImpl(assets::AssetHandle::Ptr context) override {
        co_await engine::Next();
        context->Complete({engine::Variant(static_cast<engine::Object*>(templ))});
    }
    void UnloadImpl(const std::string&) override {}
    engine::Routine LoadSceneAsyncImpl(assets::AssetSceneHandle::Ptr c) override {
        c->Complete();
        co_return;
    }
    engine::Routine UnloadSceneAsyncImpl(assets::AssetSceneHandle::Ptr c) override {
        c->Complete();
        co_return;
    }
};

// A fresh client runtime (its after-pass is the effects' UpdateStatic) with 50 object nodes (pendant and effect controllers) and a warm pool.
struct World {
    benchsupport::BenchRuntime runtime;
    std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
    std::shared_ptr<OneEffect> loader = std::make_shared<OneEffect>();
    std::unique_ptr<engine::Player> player;
    std::vector<std::shared_ptr<avatar::EffectController>> controllers;

    explicit World(bool pooled) {
        engine::Time::SetClock(clock);
        engine::SceneManager::CreateScene("Bench");
        engine::Application::SetPlaying(true);
        assets::AssetManager::SetLoader(loader);
        assets::AssetManager::SetLoadConcurrency(25);
        player = std::make_unique<engine::Player>();
        player->onInput = [] { assets::AssetManager::Update(); };
        avatar::PendantController::InitStatic();
        avatar::EffectController::Initialize();
        if (pooled) {
            // The rate the scripts' effect module would set: a frame's plays served in that frame.
            avatar::EffectController::SetAsyncSpawnCountPerFrame(kPerFrame);
            avatar::EffectController::Spawner()->Add(kPath, 8 * kPerFrame, 0);
            avatar::EffectController::Spawner()->Build();
        }
        for (int i = 0; i < kObjects; ++i) {
            engine::GameObject* node = engine::GameObject::Create("obj");
            CoreFoundation::VantorController::AttachController<avatar::PendantController>(node);
            controllers.push_back(CoreFoundation::VantorController::AttachController<avatar::EffectController>(node));
        }
        Frame();
        Frame();
        Frame();
    }
    ~World() {
        player.reset();
        engine::RoutineScheduler::Main().StopEverything();
        engine::Time::UseManualClock();
    }
    void Frame() {
        clock->Advance(1.0 / 30);
        player->RunFrame();
        CoreFoundation::VantorController::Update();
    }
};

void BM_PooledEffects(benchmark::State& state) {
    World w(true);
    if (!avatar::EffectController::Spawner()->GetPool(kPath)) {
        state.SkipWithError("the pool was not built");
        return;
    }
    std::deque<std::pair<avatar::EffectController*, int32_t>> playing;
    size_t n = 0, allocs = 0, counted = 0, frames = 0, placed = 0;
    for (auto& c : w.controllers)
        c->Played += CoreFoundation::Delegate<void(int32_t, engine::Transform*)>(
            [&placed](int32_t, engine::Transform*) { ++placed; });
    for (auto _ : state) {
        for (int i = 0; i < kPerFrame; ++i) {
            avatar::EffectController* c = w.controllers[n++ % kObjects].get();
            playing.emplace_back(
                c, c->Place(kPath, avatar::BodyPoint::None, {}, engine::Quaternion::identity(), {1, 1, 1}, 1, ~0u));
        }
        while (playing.size() > size_t(4 * kPerFrame)) {
            playing.front().first->Stop(playing.front().second);
            playing.pop_front();
        }
        // The demo effect's trace item records every hook: emptied (its room kept) outside the
        // measure, so that the record's growth is not counted as the effects' own.
        director::DirectorTrace::Clear();
        w.clock->Advance(1.0 / 30);
        engine::Time::BeginFrame();
        const size_t before = gAllocs.load();
        auto t0 = std::chrono::steady_clock::now();
        CoreFoundation::VantorController::Update();
        auto t1 = std::chrono::steady_clock::now();
        if (frames >= kWarmFrames) {
            allocs += gAllocs.load() - before;
            ++counted;
        }
        engine::Time::EndFrame();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        ++frames;
    }
    // Every play is placed (one frame behind) from copies the pool already holds.
    if (placed + 2 * kPerFrame < frames * kPerFrame) state.SkipWithError("plays were not placed");
    if (avatar::EffectController::Spawner()->GetPool(kPath)->Capacity() != 8 * kPerFrame)
        state.SkipWithError("the pool grew");
    state.counters["allocs/frame"] = counted ? double(allocs) / double(counted) : 0.0;
    state.SetItemsProcessed(int64_t(placed));
}

// The naive way: a fresh copy of the effect for each play, one destroyed for each stop.
void BM_CopyPerEffect(benchmark::State& state) {
    World w(false);
    engine::GameObject* templ = w.loader->templ;
    std::deque<engine::GameObject*> playing;
    size_t allocs = 0, frames = 0, placed = 0;
    for (auto _ : state) {
        w.clock->Advance(1.0 / 30);
        engine::Time::BeginFrame();
        const size_t before = gAllocs.load();
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kPerFrame; ++i) {
            auto* copy = static_cast<engine::GameObject*>(CoreFoundation::UObjectHelper::Clone(templ));
            copy->SetActive(true);
            playing.push_back(copy);
        }
        while (playing.size() > size_t(4 * kPerFrame)) {
            engine::DestroyImmediate(playing.front());
            playing.pop_front();
        }
        auto t1 = std::chrono::steady_clock::now();
        allocs += gAllocs.load() - before;
        engine::Time::EndFrame();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        ++frames;
        placed += kPerFrame;
    }
    for (engine::GameObject* g : playing) engine::DestroyImmediate(g);
    state.counters["allocs/frame"] = double(allocs) / double(frames);
    state.SetItemsProcessed(int64_t(placed));
}

}  // namespace

BENCHMARK(BM_PooledEffects)->UseManualTime();
BENCHMARK(BM_CopyPerEffect)->UseManualTime();
VANTOR_BENCHMARK_MAIN();
