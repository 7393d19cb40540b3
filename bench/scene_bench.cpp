// World-position reads in a deep hierarchy with the dirty-flag cache against recomputing the chain
// on every read, and handle resolution against a raw pointer.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Matrix4x4.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/EngineTypes.h"
#include "engine/scene/Transform.h"
#include "support/BenchTypes.h"

using namespace vantor::engine;

namespace {

// A chain root -> ... -> leaf, each node offset, turned and scaled a little.
std::vector<Transform*> Chain(int depth) {
    // Starts from an empty scene so that nodes of an earlier benchmark play no part. The returned
    // pointers are owned by the scene and ordered root first; they are valid until the next
    // UnloadAll.
    SceneManager::UnloadAll();
    RegisterEngineTypes();
    std::vector<Transform*> chain;
    Transform* parent = nullptr;
    for (int i = 0; i < depth; ++i) {
        Transform* t = GameObject::Create("n")->transform();
        if (parent) t->SetParent(parent, false);
        // Local values are set after parenting, so they are offsets from the parent and not from
        // the world origin.
        t->set_localPosition({0.1f, 0.2f, 1.0f});
        t->set_localRotation(Quaternion::Euler(1, 5, 0));
        // Uneven scale under turned parents means a leaf's position cannot be found by adding
        // offsets; the whole chain of matrices is needed.
        t->set_localScale({1.01f, 1.0f, 0.99f});
        chain.push_back(t);
        parent = t;
    }
    return chain;
}

// The same composition the Transform caches, redone from the root at every read.
Vector3 NaivePosition(const Transform* t) {
    Matrix4x4 m = Matrix4x4::TRS(t->localPosition(), t->localRotation(), t->localScale());
    // Walks up from the node and puts each parent on the left, so three levels end up as root *
    // middle * leaf. A node at depth 64 costs 64 TRS builds and 63 products per read.
    for (const Transform* p = t->parent(); p; p = p->parent())
        m = Matrix4x4::TRS(p->localPosition(), p->localRotation(), p->localScale()) * m;
    return m.GetPosition();
}

void BM_LeafPosition_Cached(benchmark::State& state) {
    auto chain = Chain(int(state.range(0)));
    // back() needs at least one node, so the depth argument must be 1 or more.
    Transform* leaf = chain.back();
    // Nothing moves inside the loop, so this is the cost of a read whose cache is already up to
    // date.
    for (auto _ : state) benchmark::DoNotOptimize(leaf->position());
    SceneManager::UnloadAll();
}

void BM_LeafPosition_Naive(benchmark::State& state) {
    auto chain = Chain(int(state.range(0)));
    Transform* leaf = chain.back();
    for (auto _ : state) benchmark::DoNotOptimize(NaivePosition(leaf));
    SceneManager::UnloadAll();
}

// The root moves every iteration, then every node's world position is read (a frame's worth).
void BM_RootMovedReadAll_Cached(benchmark::State& state) {
    auto chain = Chain(int(state.range(0)));
    float x = 0;
    for (auto _ : state) {
        // Moving the root makes every world position below it out of date, which is the worst case
        // for the cache.
        chain[0]->set_localPosition({x += 0.001f, 0, 0});
        // Reading root first means a parent has been brought up to date before its child is read.
        for (Transform* t : chain) benchmark::DoNotOptimize(t->position());
    }
    SceneManager::UnloadAll();
}

void BM_RootMovedReadAll_Naive(benchmark::State& state) {
    auto chain = Chain(int(state.range(0)));
    float x = 0;
    for (auto _ : state) {
        chain[0]->set_localPosition({x += 0.001f, 0, 0});
        // Each node rebuilds its own chain, so the work grows with the square of the depth: 36 TRS
        // builds per iteration at depth 8, and 2,080 at depth 64.
        for (Transform* t : chain) benchmark::DoNotOptimize(NaivePosition(t));
    }
    SceneManager::UnloadAll();
}

constexpr int kObjects = 4096;

// Holds the same objects twice, as raw pointers and as handles in the same order, so both read
// loops visit the same memory in the same sequence.
struct Objects {
    std::vector<GameObject*> raw;
    std::vector<Ref<GameObject>> refs;
    Objects() {
        SceneManager::UnloadAll();
        RegisterEngineTypes();
        for (int i = 0; i < kObjects; ++i) {
            GameObject* g = GameObject::Create("g");
            // Keeps layers within 0 to 31. Each value occurs 128 times, so either loop sums to 128
            // * 496 = 63,488.
            g->set_layer(i & 31);
            raw.push_back(g);
            refs.emplace_back(g);
        }
    }
    ~Objects() { SceneManager::UnloadAll(); }
};

void BM_ReadThroughRef(benchmark::State& state) {
    Objects o;
    for (auto _ : state) {
        int sum = 0;
        for (const Ref<GameObject>& r : o.refs)
            if (GameObject* g = r.get()) sum += g->layer();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_ReadThroughRawPointer(benchmark::State& state) {
    Objects o;
    for (auto _ : state) {
        int sum = 0;
        // The null test is kept here too, so the difference from the handle loop is the cost of
        // resolving the handle.
        for (GameObject* g : o.raw)
            if (g) sum += g->layer();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

}  // namespace

BENCHMARK(BM_LeafPosition_Cached)->Arg(8)->Arg(64);
BENCHMARK(BM_LeafPosition_Naive)->Arg(8)->Arg(64);
BENCHMARK(BM_RootMovedReadAll_Cached)->Arg(8)->Arg(64);
BENCHMARK(BM_RootMovedReadAll_Naive)->Arg(8)->Arg(64);
BENCHMARK(BM_ReadThroughRef);
BENCHMARK(BM_ReadThroughRawPointer);

VANTOR_BENCHMARK_MAIN();
