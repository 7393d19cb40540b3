// 1,000 script value tweens (`Util.GlidoValue`, started through the module's registered method as
// a script call is) advanced by the engine's tween pass, one frame per iteration, each step handing
// its value to the script's setter; against the bound: a plain list of 1,000 lerp callbacks
// handing the same values to the same setter. Allocations per frame are counted; the tween pass
// must allocate nothing once running (the run fails otherwise).
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/Callable.h"
#include "engine/core/TypeRegistry.h"
#include "engine/core/VariantTraits.h"
#include "engine/runtime/Time.h"
#include "engine/tween/Tween.h"

#include "support/BenchTypes.h"
#include "support/CountingNew.h"

using vantor::bench::gAllocs;
using namespace vantor;

namespace {

constexpr int kTweens = 1000;

// The script's setter: keeps the last value.
struct Setter final : engine::Callable {
    double last = 0;
    void Invoke(std::span<const engine::Variant> args, std::vector<engine::Variant>&) override {
        last = args.empty() ? 0 : args[0].AsNumber();
    }
};

void Frame(const std::shared_ptr<engine::ManualClock>& clock) {
    clock->Advance(1.0 / 60);
    engine::Time::BeginFrame();
}

void BM_GlidoValuePass(benchmark::State& state) {
    auto clock = engine::Time::UseManualClock();
    const engine::TypeInfo* util = engine::TypeRegistry::Instance().Find("UtilProxy");
    const engine::MethodInfo* glido = util ? util->FindMethod("GlidoValue") : nullptr;
    const engine::MethodOverload* four = nullptr;
    if (glido)
        for (const engine::MethodOverload& o : glido->overloads)
            if (o.InputCount() == 4) four = &o;
    if (!four) {
        state.SkipWithError("Util.GlidoValue is not registered");
        return;
    }
    auto setter = std::make_shared<Setter>();
    engine::Tween::Reserve(kTweens);
    std::vector<engine::Variant> results;
    std::vector<engine::Tween> tweens;
    for (int i = 0; i < kTweens; ++i) {
        engine::Variant args[] = {engine::VariantTraits<engine::CallablePtr>::To(setter), engine::Variant(0.0),
                                  engine::Variant(double(i)), engine::Variant(1e6)};
        four->invoke(nullptr, args, results);
        auto boxed =
            results.empty() ? nullptr : engine::VariantTraits<std::shared_ptr<engine::Tween>>::From(results[0]);
        if (boxed) tweens.push_back(*boxed);
        results.clear();
    }
    Frame(clock);
    engine::Tween::RunFrame();
    const size_t before = gAllocs.load();
    size_t frames = 0;
    for (auto _ : state) {
        Frame(clock);
        engine::Tween::RunFrame();
        ++frames;
    }
    const double allocs = double(gAllocs.load() - before) / double(frames);
    state.counters["allocs/frame"] = allocs;
    size_t running = 0;
    for (const engine::Tween& t : tweens) running += t.IsPlaying();
    if (running != kTweens) state.SkipWithError("tweens went away");
    for (const engine::Tween& t : tweens) t.Kill(false);
    if (allocs > 0) state.SkipWithError("the tween pass allocates in its steady state");
    benchmark::DoNotOptimize(setter->last);
    state.SetItemsProcessed(int64_t(frames) * kTweens);
}

// The bound: each callback computes its value from its own elapsed time and hands it over.
void BM_LerpCallbacks(benchmark::State& state) {
    auto clock = engine::Time::UseManualClock();
    auto setter = std::make_shared<Setter>();
    struct Lerp {
        float elapsed = 0;
        std::function<void(float)> apply;
    };
    std::vector<Lerp> lerps;
    lerps.reserve(kTweens);
    std::vector<engine::Variant> results;
    for (int i = 0; i < kTweens; ++i) {
        const float to = float(i);
        lerps.push_back({0, [&setter, &results, to](float e) {
                             float k = e / 1e6f;
                             engine::Variant a(double(to * k * (2 - k)));  // the default out-quad curve
                             setter->Invoke(std::span(&a, 1), results);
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
    benchmark::DoNotOptimize(setter->last);
    state.SetItemsProcessed(int64_t(frames) * kTweens);
}

}  // namespace

BENCHMARK(BM_GlidoValuePass);
BENCHMARK(BM_LerpCallbacks);
VANTOR_BENCHMARK_MAIN();
