// 1,000 particle systems and 500 audio sources advancing one frame (the particle and audio steps
// the player runs after animation, each rebuilding its trace), against their bound: the same
// clocks and counts kept in plain arrays and stepped in one loop. Allocations per frame are
// counted with a counting operator new.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

#include "support/BenchTypes.h"
#include "support/CountingNew.h"

using vantor::bench::gAllocs;
using namespace vantor;

namespace {

constexpr int kSystems = 1000;
constexpr int kSources = 500;
constexpr float kFrame = 1.0f / 60;

void BM_ParticlesAndAudioFrame(benchmark::State& state) {
    engine::AudioClip clip("loop", 2, 48000, 48000 * 4);
    std::vector<engine::GameObject*> nodes;
    for (int i = 0; i < kSystems; ++i) {
        engine::GameObject* g = engine::GameObject::Create("fx");
        auto* p = g->AddComponent<engine::ParticleSystem>();
        p->emissionRate = float(5 + i % 20);
        p->startLifetime = 1 + float(i % 3);
        p->Play(false);
        if (i < kSources) {
            auto* s = g->AddComponent<engine::AudioSource>();
            s->set_clip(&clip);
            s->loop = true;
            s->pitch = 1 + float(i % 4) * 0.25f;
            s->Play();
        }
        nodes.push_back(g);
    }
    // Warm: the traces reach their size.
    for (int i = 0; i < 4; ++i) {
        engine::ParticleSystem::AdvanceAll(kFrame);
        engine::AudioSource::AdvanceAll(kFrame);
    }
    const size_t before = gAllocs.load();
    size_t frames = 0;
    for (auto _ : state) {
        engine::ParticleSystem::AdvanceAll(kFrame);
        engine::AudioSource::AdvanceAll(kFrame);
        ++frames;
    }
    state.counters["allocs/frame"] = double(gAllocs.load() - before) / double(frames);
    state.counters["traced"] = double(engine::ParticleSystem::trace().size());
    for (engine::GameObject* g : nodes) engine::DestroyImmediate(g);
}

// The bound: the same per-system and per-source state in arrays, stepped and counted in one loop.
void BM_PlainArrays(benchmark::State& state) {
    struct Sys {
        double elapsed = 0;
        float rate, life, speed = 1;
        int count = 0;
    };
    struct Src {
        float time = 0, pitch, length = 4;
    };
    std::vector<Sys> sys(kSystems);
    std::vector<Src> src(kSources);
    for (int i = 0; i < kSystems; ++i) sys[size_t(i)] = {0, float(5 + i % 20), 1 + float(i % 3)};
    for (int i = 0; i < kSources; ++i) src[size_t(i)].pitch = 1 + float(i % 4) * 0.25f;
    for (auto _ : state) {
        for (Sys& s : sys) {
            s.elapsed += kFrame * s.speed;
            const int64_t hi = int64_t(std::floor(s.elapsed * s.rate + 1e-6));
            const int64_t lo = std::max<int64_t>(int64_t(std::floor((s.elapsed - s.life) * s.rate + 1e-6)) + 1, 0);
            s.count = int(hi - lo + 1);
        }
        for (Src& s : src) {
            s.time += kFrame * s.pitch;
            if (s.time >= s.length) s.time = std::fmod(s.time, s.length);
        }
        benchmark::DoNotOptimize(sys.data());
        benchmark::DoNotOptimize(src.data());
    }
}

}  // namespace

BENCHMARK(BM_ParticlesAndAudioFrame);
BENCHMARK(BM_PlainArrays);
VANTOR_BENCHMARK_MAIN();
