// 500 actors, each with a move, a rotate and a scale clip over the whole timeline, ticked frame by
// frame, against the bound: the same transforms set directly to the same values. Also counts what
// a tick allocates after the first one (expected: none).
#include <benchmark/benchmark.h>

#include <vector>

#include "director/DirectorGroup.h"
#include "director/DirectorPlayer.h"
#include "director/DirectorTrack.h"
#include "director/items/TransformMotionClips.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

#include "support/BenchTypes.h"
#include "support/CountingNew.h"

using vantor::bench::gAllocs;
using namespace vantor;
using namespace vantor::director;
using engine::Quaternion;
using engine::Vector3;

namespace {

// Compares one frame of timeline playback for 500 actors with writing the same transforms by hand.
// Both benchmarks build their own Actors scene, which is assembled while inactive, then activated
// and played. The first advances it only through Tick and watches the global allocation counter;
// the second pauses the player and does the interpolation itself. The gap between the two is what
// the timeline costs on top of the bare transform writes.
constexpr int kActors = 500;
// A pass over the timeline takes 10 * 60 = 600 ticks.
constexpr float kDuration = 10, kDelta = 1.0f / 60;

engine::GameObject* Child(engine::GameObject* parent, const char* name) {
    auto* n = engine::GameObject::Create(name);
    n->transform()->SetParent(parent->transform(), false);
    return n;
}

// Only root is destroyed; player and actors point into its tree and must not be used after it is
// gone.
struct Actors {
    engine::GameObject* root = nullptr;
    DirectorPlayer* player = nullptr;
    std::vector<engine::Transform*> actors;
    Actors() {
        root = engine::GameObject::Create("timeline");
        // Kept inactive while the tree is built, because targets, end values and durations are set
        // after each component is added and have to be in place before anything wakes.
        root->SetActive(false);
        player = root->AddComponent<DirectorPlayer>();
        player->autoPlay = false;
        player->stopMethod = DirectorStopMethod::Nothing;
        // A benchmark runs far more than 600 ticks, so the timeline has to loop to keep the clips
        // working.
        player->loopMode = CoreFoundation::LoopMode::Loop;
        player->SetDuration(kDuration);
        for (int i = 0; i < kActors; ++i) {
            engine::Transform* actor = Child(root, "actor")->transform();
            actor->set_localPosition(Vector3(float(i), 0, 0));
            actors.push_back(actor);
            // The group is a sibling of its actor, not its parent, and reaches it through
            // targetAgent.
            auto* group = Child(root, "group")->AddComponent<DirectorActorGroup>();
            group->targetAgent->set_Object(actor->gameObject());
            auto* track = Child(group->gameObject(), "track");
            track->AddComponent<DirectorActorTrack>();
            auto* move = Child(track, "move")->AddComponent<MoveClip>();
            // x equals the starting x, so only y and z change during the move.
            move->point->set_Value(Vector3(float(i), 5, 3));
            auto* rotate = Child(track, "rotate")->AddComponent<RotateClip>();
            rotate->angle->set_Value(Vector3(0, 180, 0));
            auto* scale = Child(track, "scale")->AddComponent<ScaleClip>();
            scale->scale->set_Value(Vector3(2, 2, 2));
            // The casts give the braced list one element type; three different clip pointers would
            // not deduce.
            for (DirectorClip* c : {static_cast<DirectorClip*>(move), static_cast<DirectorClip*>(rotate),
                                    static_cast<DirectorClip*>(scale)})
                c->SetDuration(kDuration);
        }
        root->SetActive(true);  // wakes: initialised and optimised
        player->Play();
    }
    ~Actors() { engine::DestroyImmediate(root); }
};

void BM_MotionClipsTick(benchmark::State& state) {
    Actors a;
    a.player->Tick(kDelta);
    // Taken after setup and one tick, so allocations made once at the start stay out of the count.
    const size_t before = gAllocs.load();
    size_t ticks = 0;
    for (auto _ : state) {
        a.player->Tick(kDelta);
        ++ticks;
    }
    const size_t allocs = gAllocs.load() - before;
    state.counters["allocs/tick"] = double(allocs) / double(ticks);
    // The test is on the total, not the average: a single allocation in a million ticks fails the
    // run even though the counter would read almost zero.
    if (allocs) state.SkipWithError("a tick after the first allocated");
    state.counters["actors"] = kActors;
    // An item is a whole frame of all actors, so items per second reads as frames per second.
    state.SetItemsProcessed(int64_t(ticks));
}

// The bound: the same three values computed and set on each actor per frame.
void BM_SetTransformsDirectly(benchmark::State& state) {
    Actors a;
    a.player->Pause();
    std::vector<Vector3> from(a.actors.size());
    // Start positions are read once. Reading them back inside the loop would interpolate from the
    // already moved position and distort the path.
    for (size_t i = 0; i < a.actors.size(); ++i) from[i] = a.actors[i]->localPosition();
    float t = 0;
    size_t ticks = 0;
    for (auto _ : state) {
        t += kDelta;
        if (t > kDuration) t = 0;
        // k goes from 0 to 1 over the duration. At t = 5 it is 0.5, which gives position (i, 2.5,
        // 1.5), a y angle of 90 and a scale of 1.5 on each axis.
        const float k = t / kDuration;
        for (size_t i = 0; i < a.actors.size(); ++i) {
            engine::Transform* tr = a.actors[i];
            tr->set_localPosition(from[i] + (Vector3(float(i), 5, 3) - from[i]) * k);
            tr->set_localRotation(Quaternion::Euler(Vector3(0, 180, 0) * k));
            tr->set_localScale(Vector3::one() + (Vector3(2, 2, 2) - Vector3::one()) * k);
        }
        ++ticks;
    }
    state.SetItemsProcessed(int64_t(ticks));
}

}  // namespace

BENCHMARK(BM_MotionClipsTick);
BENCHMARK(BM_SetTransformsDirectly);
VANTOR_BENCHMARK_MAIN();
