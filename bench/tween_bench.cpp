// 1,000 running tweens of node positions advanced by the engine's tween pass, one frame per
// iteration, against the bound: a plain list of 1,000 lerp callbacks over the same nodes, each
// advancing its own clock. Both loop endlessly (yoyo), so the steady state is measured.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"
#include "engine/tween/Tween.h"

#include "support/BenchTypes.h"
#include "support/CountingNew.h"

using vantor::bench::gAllocs;
using namespace vantor;

namespace {

constexpr int kTweens = 1000;

struct Nodes {
    std::vector<engine::Transform*> list;
    Nodes() {
        for (int i = 0; i < kTweens; ++i) list.push_back(engine::GameObject::Create("n")->transform());
    }
    ~Nodes() {
        for (engine::Transform* t : list) engine::DestroyImmediate(t->gameObject());
    }
};

void Frame(const std::shared_ptr<engine::ManualClock>& clock) {
    clock->Advance(1.0 / 60);
    engine::Time::BeginFrame();
}

void BM_TweenPass(benchmark::State& state) {
    auto clock = engine::Time::UseManualClock();
    Nodes nodes;
    engine::Tween::Reserve(kTweens);
    for (engine::Transform* t : nodes.list)
        engine::Tween::LocalMove(t, engine::Vector3(1, 2, 3), 1.5f)
            .SetEase(engine::Ease::InOutSine)
            .SetLoops(-1, engine::LoopType::Yoyo);
    Frame(clock);
    engine::Tween::RunFrame();
    const size_t before = gAllocs.load();
    size_t frames = 0;
    for (auto _ : state) {
        Frame(clock);
        engine::Tween::RunFrame();
        ++frames;
    }
    state.counters["allocs/frame"] = double(gAllocs.load() - before) / double(frames);
    if (engine::Tween::ActiveCount() != kTweens) state.SkipWithError("tweens went away");
    for (engine::Transform* t : nodes.list) engine::Tween::KillAll(t);
    state.SetItemsProcessed(int64_t(frames) * kTweens);
}

// The bound: each callback moves its node by its own elapsed time, with the same curve and yoyo.
void BM_LerpCallbacks(benchmark::State& state) {
    auto clock = engine::Time::UseManualClock();
    Nodes nodes;
    struct Lerp {
        float elapsed = 0;
        std::function<void(float)> apply;
    };
    std::vector<Lerp> lerps;
    lerps.reserve(kTweens);
    for (engine::Transform* t : nodes.list) {
        const engine::Vector3 from = t->localPosition(), to(1, 2, 3);
        lerps.push_back({0, [t, from, to](float e) {
                             float k = std::fmod(e, 3.0f) / 1.5f;
                             if (k > 1) k = 2 - k;
                             t->set_localPosition(from + (to - from) * engine::EaseValue(engine::Ease::InOutSine, k));
                         }});
    }
    const size_t before = gAllocs.load();
    size_t frames = 0;
    for (auto _ : state) {
        Frame(clock);
        const float dt = engine::Time::deltaTime();
        for (Lerp& l : lerps) {
            l.elapsed += dt;
            l.apply(l.elapsed);
        }
        ++frames;
    }
    state.counters["allocs/frame"] = double(gAllocs.load() - before) / double(frames);
    state.SetItemsProcessed(int64_t(frames) * kTweens);
}

}  // namespace

BENCHMARK(BM_TweenPass);
BENCHMARK(BM_LerpCallbacks);
VANTOR_BENCHMARK_MAIN();
