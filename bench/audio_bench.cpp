// The frame's audio pass with 64 sources playing (music looping, voices ending and started
// again, one-shots over them, half routed to mixer groups whose gain the pass works out), against
// the same pass with nothing playing: time and allocations per frame, which must be none in the
// steady state. The naive way rebuilds the frame's voice list from scratch each frame (a fresh
// record with its own strings for every voice).
#include <benchmark/benchmark.h>

#include <algorithm>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"

#include "support/BenchTypes.h"
#include "support/CountingNew.h"

using vantor::bench::gAllocs;
using namespace vantor;

namespace {

constexpr int kSources = 64;
constexpr size_t kWarmFrames = 30;
constexpr float kDt = 1.0f / 30;

struct Scene {
    benchsupport::BenchRuntime runtime;
    std::unique_ptr<engine::AudioMixer> mixer = engine::AudioMixer::Parse(
        R"({"format": "vantor-mixer", "version": 1, "groups": ["Master", "Master/BGM", "Master/UI"],
            "parameters": [{"name": "Master", "group": "Master", "value": -3}, {"name": "BGM", "group": "Master/BGM", "value": -6}]})",
        "bench.mixer");
    engine::AudioClip music{"music", 2, 44100, 44100 * 60};
    engine::AudioClip voice{"voice", 1, 22050, 22050 / 2};  // half a second: ends and starts again
    engine::AudioClip click{"click", 1, 22050, 22050 / 10};
    std::vector<engine::AudioSource*> sources;

    explicit Scene(int playing) {
        engine::SceneManager::CreateScene("Bench");
        engine::GameObject* g = engine::GameObject::Create("speakers");
        for (int i = 0; i < kSources; ++i) {
            auto* s = g->AddComponent<engine::AudioSource>();
            s->playOnAwake = false;
            s->set_clip(i % 8 == 0 ? &music : &voice);
            s->loop = i % 8 == 0;
            s->pitch = 1 + 0.01f * float(i % 5);
            if (i % 2 == 0) s->set_outputAudioMixerGroup(mixer->FindGroup(i % 4 == 0 ? "Master/BGM" : "Master/UI"));
            sources.push_back(s);
            if (i < playing) s->Play();
        }
    }
    // What the game does between passes: voices that ended start again, a one-shot every other
    // frame.
    void Drive(size_t frame) {
        for (engine::AudioSource* s : sources)
            if (!s->isPlaying() && s->clip.get() == &voice && frame % 3 == 0) s->Play();
        if (frame % 2 == 0) sources[frame % kSources]->PlayOneShot(&click, 0.5f);
    }
};

void Run(benchmark::State& state, int playing, bool naive) {
    Scene scene(playing);
    struct Voice {
        std::string clip, group;
        float gain;
    };
    std::vector<Voice> fresh;
    size_t allocs = 0, counted = 0, frames = 0, voices = 0;
    for (auto _ : state) {
        if (playing) scene.Drive(frames);
        const size_t before = gAllocs.load();
        auto t0 = std::chrono::steady_clock::now();
        engine::AudioSource::AdvanceAll(kDt);
        if (naive) {
            // Built anew: a record and strings per voice.
            std::vector<Voice> list;
            for (engine::AudioSource* s : scene.sources)
                if (s->isPlaying() && s->clip)
                    list.push_back(
                        {s->clip->name(), s->outputAudioMixerGroup ? s->outputAudioMixerGroup->name() : "", s->volume});
            fresh.swap(list);
        }
        auto t1 = std::chrono::steady_clock::now();
        if (frames >= kWarmFrames) {
            allocs += gAllocs.load() - before;
            ++counted;
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        // The most voices any frame heard: a single frame may fall between a voice's end and restart.
        voices = std::max(voices, engine::AudioSource::trace().size());
        ++frames;
    }
    if (playing && voices < size_t(kSources / 2)) state.SkipWithError("the sources were not playing");
    if (!naive && allocs) state.SkipWithError("the steady-state audio pass allocated");
    state.counters["allocs/frame"] = counted ? double(allocs) / double(counted) : 0.0;
    state.counters["voices"] = double(voices);
}

void BM_AudioPass64Playing(benchmark::State& state) { Run(state, kSources, false); }
void BM_AudioPassEmptyFrame(benchmark::State& state) { Run(state, 0, false); }
void BM_NaiveVoiceList64Playing(benchmark::State& state) { Run(state, kSources, true); }

}  // namespace

BENCHMARK(BM_AudioPass64Playing)->UseManualTime();
BENCHMARK(BM_AudioPassEmptyFrame)->UseManualTime();
BENCHMARK(BM_NaiveVoiceList64Playing)->UseManualTime();
VANTOR_BENCHMARK_MAIN();
