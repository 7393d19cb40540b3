// A timeline of 50 tracks x 20 clips ticked frame by frame over its 60 s, against its bound: the
// same hooks of the same clips called in the order the timeline called them, precomputed (what is
// left is the cost of finding and ordering the events). Also counts what a tick allocates after
// the first one (expected: none).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "director/DirectorClip.h"
#include "director/DirectorGroup.h"
#include "director/DirectorPlayer.h"
#include "director/DirectorTrack.h"
#include "engine/core/TypeRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"

#include "support/CountingNew.h"
#include "support/BenchTypes.h"

using vantor::bench::gAllocs;
using namespace vantor;
using namespace vantor::director;

namespace {

enum Hook : uint8_t { kEnter, kStay, kExit, kReverseEnter, kReverseExit, kCaching, kRestoring };
class BenchClip;
struct Call {
    BenchClip* clip;
    Hook hook;
    float selfTime;
};

// A clip whose hooks do a little work, and can record the order they are called in.
class BenchClip : public DirectorClip {
    VANTOR_OBJECT(BenchClip, DirectorClip)
public:
    std::vector<Call>* record = nullptr;
    double sum = 0;

    void OnEnter() override { Note(kEnter, 0); }
    void OnStay(float t) override { Note(kStay, t); }
    void OnExit() override { Note(kExit, 0); }
    void OnReverseEnter() override { Note(kReverseEnter, 0); }
    void OnReverseExit() override { Note(kReverseExit, 0); }
    void OnCaching() override { Note(kCaching, 0); }
    void OnRestoring() override { Note(kRestoring, 0); }
    void Run(Hook h, float t) {
        switch (h) {
            case kEnter: OnEnter(); break;
            case kStay: OnStay(t); break;
            case kExit: OnExit(); break;
            case kReverseEnter: OnReverseEnter(); break;
            case kReverseExit: OnReverseExit(); break;
            case kCaching: OnCaching(); break;
            case kRestoring: OnRestoring(); break;
        }
    }

private:
    void Note(Hook h, float t) {
        sum += t + 1;
        if (record) record->push_back({this, h, t});
    }
};

constexpr int kTracks = 50, kClips = 20;
constexpr float kDuration = 60, kDelta = 1.0f / 60;
constexpr int kFrames = int(kDuration * 60) + 1;

struct Timeline {
    engine::GameObject* root = nullptr;
    DirectorPlayer* player = nullptr;
    std::vector<BenchClip*> clips;
    Timeline() {
        engine::RegisterTypes<BenchClip>();  // after the client's own (a second time does nothing)
        root = engine::GameObject::Create("timeline");
        root->SetActive(false);
        player = root->AddComponent<DirectorPlayer>();
        player->autoPlay = false;
        player->stopMethod = DirectorStopMethod::Nothing;
        player->loopMode = CoreFoundation::LoopMode::Loop;
        player->SetDuration(kDuration);
        auto* group = engine::GameObject::Create("group");
        group->transform()->SetParent(root->transform(), false);
        group->AddComponent<DirectorGlobalGroup>();
        for (int t = 0; t < kTracks; ++t) {
            auto* track = engine::GameObject::Create("track");
            track->transform()->SetParent(group->transform(), false);
            track->AddComponent<DirectorGlobalTrack>();
            for (int c = 0; c < kClips; ++c) {
                auto* node = engine::GameObject::Create("clip");
                node->transform()->SetParent(track->transform(), false);
                auto* clip = node->AddComponent<BenchClip>();
                clip->SetFiretime(c * 3.0f + t * 0.05f);  // staggered, each 2 s long
                clip->SetDuration(2);
                clips.push_back(clip);
            }
        }
        root->SetActive(true);  // wakes: initialised and optimised
        player->Play();
    }
    ~Timeline() { engine::DestroyImmediate(root); }
};

void BM_TimelineTick(benchmark::State& state) {
    Timeline tl;
    tl.player->Tick(kDelta);
    const size_t before = gAllocs.load();
    size_t ticks = 0;
    for (auto _ : state) {
        tl.player->Tick(kDelta);
        ++ticks;
    }
    const size_t allocs = gAllocs.load() - before;
    state.counters["allocs/tick"] = double(allocs) / double(ticks);
    if (allocs) state.SkipWithError("a tick after the first allocated");
    state.counters["clips"] = double(tl.clips.size());
    state.SetItemsProcessed(int64_t(ticks));
}

// The bound: one loop's calls recorded per frame, then replayed in that order.
void BM_PrecomputedHooks(benchmark::State& state) {
    Timeline tl;
    std::vector<std::vector<Call>> frames(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        for (BenchClip* c : tl.clips) c->record = &frames[size_t(f)];
        tl.player->Tick(kDelta);
    }
    for (BenchClip* c : tl.clips) c->record = nullptr;
    size_t f = 0, ticks = 0;
    for (auto _ : state) {
        for (const Call& call : frames[f]) call.clip->Run(call.hook, call.selfTime);
        f = (f + 1) % frames.size();
        ++ticks;
    }
    state.SetItemsProcessed(int64_t(ticks));
}

}  // namespace

VANTOR_DEFINE_TYPE(BenchClip, "BenchTimelineClip")
void BenchClip::Bind(engine::ClassBuilder<BenchClip>&) {}

BENCHMARK(BM_TimelineTick);
BENCHMARK(BM_PrecomputedHooks);
VANTOR_BENCHMARK_MAIN();
