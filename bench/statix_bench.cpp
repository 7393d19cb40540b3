// A state-machine animator baked over a 10 s cutscene (302 frames at 30 steps a second; four
// parameters changed on a schedule, three states with clips on a 12-bone rig) and scrubbed to a
// random time each frame, as a timeline sent back and forth shows it: time and allocations of one
// scrub. The naive way rebinds the animator and simulates it again from 0 to the time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"

#include "support/BenchTypes.h"
#include "support/CountingNew.h"

using vantor::bench::gAllocs;
using namespace vantor;

namespace {

constexpr float kStep = 1.0f / 30;
constexpr float kDuration = 10;
constexpr int kBones = 12;

const char* kController = R"({"format": "vantor-controller", "version": 1,
  "parameters": [{"name": "Run", "type": "Bool"}, {"name": "Speed", "type": "Float"},
                 {"name": "Attack", "type": "Trigger"}, {"name": "Combo", "type": "Int"}],
  "layers": [{"name": "Base Layer", "defaultState": "Idle", "states": [
    {"name": "Idle", "loop": true, "transitions": [
      {"to": "Run", "conditions": [{"parameter": "Run", "mode": "If"}, {"parameter": "Speed", "mode": "Greater", "threshold": 0.5}]},
      {"to": "Attack", "conditions": [{"parameter": "Attack", "mode": "If"}]}]},
    {"name": "Run", "loop": true, "transitions": [
      {"to": "Idle", "duration": 0.2, "conditions": [{"parameter": "Run", "mode": "IfNot"}]},
      {"to": "Attack", "conditions": [{"parameter": "Attack", "mode": "If"}]}]},
    {"name": "Attack", "transitions": [{"to": "Idle", "exitTime": 1, "conditions": [{"parameter": "Combo", "mode": "Less", "threshold": 3}]},
                                       {"to": "Run", "exitTime": 1}]}]}]})";

// Curves on every bone, keys a frame apart.
std::unique_ptr<engine::AnimationClip> MakeClip(const std::string& name, float phase, float length) {
    auto c = std::make_unique<engine::AnimationClip>();
    c->set_name(name);
    c->length = length;
    const int keys = int(length * 30) + 1;
    for (int b = 0; b < kBones; ++b)
        for (const char* prop : {"localPosition.x", "localPosition.y", "localRotation.y", "localRotation.w"}) {
            std::vector<engine::Keyframe> frames;
            for (int k = 0; k < keys; ++k) {
                float t = float(k) / 30;
                frames.emplace_back(t, std::string(prop) == "localRotation.w" ? 1.0f : 0.1f * float(k % 7) + phase,
                                    0.0f, 0.0f);
            }
            c->SetCurve("b" + std::to_string(b), "", prop, engine::AnimationCurve(frames));
        }
    return c;
}

// The cutscene's parameter actions: what is set at step i.
void Drive(engine::Animator& a, int i) {
    switch (i) {
        case 30: a.SetFloat("Speed", 1); break;
        case 45: a.SetBool("Run", true); break;
        case 90: a.SetTrigger("Attack"); break;
        case 100: a.SetInteger("Combo", 4); break;
        case 150: a.SetBool("Run", false); break;
        case 200:
            a.SetInteger("Combo", 1);
            a.SetTrigger("Attack");
            break;
        case 260: a.SetBool("Run", true); break;
        default: break;
    }
}

struct Rig {
    std::unique_ptr<engine::AnimatorController> controller =
        engine::AnimatorController::Parse(kController, "b.controller");
    std::unique_ptr<engine::AnimationClip> idle = MakeClip("idle", 0, 2), run = MakeClip("run", 1, 1),
                                           attack = MakeClip("attack", 2, 0.8f);
    engine::GameObject* node = engine::GameObject::Create("Hero");
    engine::Animator* animator = nullptr;
    Rig() {
        for (int b = 0; b < kBones; ++b)
            engine::GameObject::Create("b" + std::to_string(b))->transform()->SetParent(node->transform(), false);
        animator = node->AddComponent<engine::Animator>();
        Reset();
    }
    ~Rig() { engine::DestroyImmediate(node); }
    void Reset() {
        animator->SetController(controller.get());
        animator->states[0].clip = idle.get();
        animator->states[1].clip = run.get();
        animator->states[2].clip = attack.get();
        for (auto& s : animator->states) s.length = s.clip->length;
    }
    // From the start to step `steps`, as the bake and the naive way both do.
    void Simulate(int steps) {
        for (int i = 0; i < steps; ++i) {
            Drive(*animator, i);
            animator->Update(kStep);
        }
    }
};

int Frames() { return int(kDuration * 30 + 2); }

std::vector<float> Times() {
    std::mt19937 rng(53);
    std::uniform_real_distribution<float> d(0, kDuration);
    std::vector<float> t(4096);
    for (float& x : t) x = float(int(d(rng) * 30)) / 30;  // on a step, so both ways show one frame
    return t;
}

void BM_ScrubBakedAnimator(benchmark::State& state) {
    Rig rig;
    rig.animator->StartRecording(Frames());
    rig.Simulate(Frames());
    rig.animator->recorderStopTime = kDuration;
    rig.animator->StopRecording();
    rig.animator->StartPlayback();
    if (rig.animator->recordedFrameCount() != Frames()) {
        state.SkipWithError("the bake did not record every frame");
        return;
    }
    // The baked frame at a time equals a fresh simulation to it.
    Rig check;
    for (int steps : {1, 40, 95, 210, 301}) {
        check.Reset();
        check.Simulate(steps);
        rig.animator->set_playbackTime(float(steps - 1) * kStep);
        rig.animator->Update(kStep);
        if (!(rig.animator->GetCurrentAnimatorStateInfo(0) == check.animator->GetCurrentAnimatorStateInfo(0))) {
            state.SkipWithError("a baked frame differs from the simulation");
            return;
        }
    }
    const std::vector<float> times = Times();
    size_t n = 0, allocs = 0, scrubs = 0;
    for (auto _ : state) {
        const size_t before = gAllocs.load();
        auto t0 = std::chrono::steady_clock::now();
        rig.animator->set_playbackTime(times[n++ % times.size()]);
        rig.animator->Update(kStep);
        benchmark::DoNotOptimize(rig.animator->GetCurrentAnimatorStateInfo(0));
        auto t1 = std::chrono::steady_clock::now();
        allocs += gAllocs.load() - before;
        ++scrubs;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    if (allocs) state.SkipWithError("a scrub allocated");
    state.counters["allocs/scrub"] = scrubs ? double(allocs) / double(scrubs) : 0.0;
    state.SetItemsProcessed(int64_t(scrubs));
}

// The naive way: rebind and simulate from 0 to the time.
void BM_ResimulateAnimator(benchmark::State& state) {
    Rig rig;
    const std::vector<float> times = Times();
    size_t n = 0, allocs = 0, scrubs = 0;
    for (auto _ : state) {
        const int steps = int(times[n++ % times.size()] * 30 + 0.5f) + 1;
        const size_t before = gAllocs.load();
        auto t0 = std::chrono::steady_clock::now();
        rig.Reset();  // rebinds, and gives the states their clips again
        rig.Simulate(steps);
        benchmark::DoNotOptimize(rig.animator->GetCurrentAnimatorStateInfo(0));
        auto t1 = std::chrono::steady_clock::now();
        allocs += gAllocs.load() - before;
        ++scrubs;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["allocs/scrub"] = scrubs ? double(allocs) / double(scrubs) : 0.0;
    state.SetItemsProcessed(int64_t(scrubs));
}

}  // namespace

BENCHMARK(BM_ScrubBakedAnimator)->UseManualTime();
BENCHMARK(BM_ResimulateAnimator)->UseManualTime();
VANTOR_BENCHMARK_MAIN();
