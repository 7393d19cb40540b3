// A ghost shadow of a 5k-vertex skinned actor with 8 live snapshots, one taken each frame: the
// frame's update (the new snapshot's bake, every fade) and its draws into the ghost-shadow pass's
// buffer, against its bound: copying the same vertex buffer into a new one each frame. Also the
// frames between snapshots (8 live, none taken). Each snapshot bakes into an expired one's mesh and
// material, so neither kind of frame may allocate or make a mesh: one that does fails the run.
#include <benchmark/benchmark.h>

#include <climits>
#include <string>
#include <vector>

#include "director/clips/PlayerGhostShadow.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"
#include "render/Shaders.h"

#include "support/CountingNew.h"
#include "support/BenchTypes.h"

using vantor::bench::gAllocs;
using namespace vantor;

namespace {

constexpr int kVertices = 5000;
constexpr int kLive = 8;
constexpr float kFrame = 1.0f / 32;  // exact in binary: every frame takes its snapshot

// A strip of vertices along x, each weighted between two bones; the second bone turned.
struct Rig {
    engine::GameObject* host = nullptr;
    engine::SkinnedMeshRenderer* smr = nullptr;
    engine::Mesh mesh;
    std::unique_ptr<engine::Shader> look = engine::Shader::Parse("shader Bench/Actor\npass P\n", "actor.shader");
    engine::Material material{look.get()};
    Rig() {
        host = engine::GameObject::Create("host");
        engine::GameObject* b0 = engine::GameObject::Create("Bip001 Pelvis");
        engine::GameObject* b1 = engine::GameObject::Create("Bip001 Spine");
        b0->transform()->SetParent(host->transform(), false);
        b1->transform()->SetParent(host->transform(), false);
        std::vector<engine::Vector3> v(kVertices);
        std::vector<engine::BoneWeight> w(kVertices);
        for (int i = 0; i < kVertices; ++i) {
            const float t = float(i) / float(kVertices - 1);
            v[size_t(i)] = {2 * t, 0.1f * float(i % 7), 0};
            w[size_t(i)] = {0, 1, 0, 0, 1 - t, t, 0, 0};
        }
        mesh.SetVertices(v);
        mesh.SetBoneWeights(w);
        smr = host->AddComponent<engine::SkinnedMeshRenderer>();
        smr->set_sharedMesh(&mesh);
        smr->set_sharedMaterial(&material);
        smr->bones = {b0->transform(), b1->transform()};
        smr->bindposes = {engine::Matrix4x4::identity(), engine::Matrix4x4::Translate(engine::Vector3(-1, 0, 0))};
        b1->transform()->set_localRotation(engine::Quaternion::Euler(0, 0, 45));
    }
    ~Rig() {
        smr->set_sharedMesh(nullptr);
        engine::DestroyImmediate(host);
    }
};

// The clip on its own node, entered, taking one snapshot per frame that lives kLive frames.
struct Ghost {
    std::unique_ptr<engine::Shader> shader =
        engine::Shader::Parse("shader Game/Actor/GhostShadow\npass Ghost\n", "ghost.shader");
    engine::GameObject* node = engine::GameObject::Create("ghost");
    director::PlayerGhostShadow* clip = node->AddComponent<director::PlayerGhostShadow>();
    float now = 0;
    explicit Ghost(engine::GameObject* target) {
        render::Shaders::Cache(shader.get());
        clip->target->set_Value(engine::ObjectRef(target));
        clip->duration = 1;
        clip->OnEnter();
        clip->spawnCount = INT_MAX;
        clip->spawnInterval = kFrame;
        clip->lifeTime = (float(kLive) - 0.5f) * kFrame;
        clip->instances.reserve(kLive + 1);
    }
    ~Ghost() {
        clip->Release(false);
        engine::DestroyImmediate(node);
    }
    void Step() {
        now += kFrame;
        clip->OnStay(now);
    }
};

void BM_GhostShadowFrame(benchmark::State& state) {
    Rig rig;
    Ghost ghost(rig.host);
    engine::CommandBuffer pass("ghost");
    for (int i = 0; i < 2 * kLive; ++i) ghost.Step();
    if (ghost.clip->instances.size() != size_t(kLive)) {
        const std::string why = "the ghost shadow keeps " + std::to_string(ghost.clip->instances.size()) +
                                " snapshots alive, not 8 (" + std::to_string(ghost.clip->hasSpawnCount) + " taken)";
        state.SkipWithError(why.c_str());
        return;
    }
    ghost.clip->Render(nullptr, &pass);  // the pass's own lists reach their size
    const size_t before = gAllocs.load();
    const int64_t meshesBefore = engine::RenderDevice::counters().meshesMade;
    size_t frames = 0;
    for (auto _ : state) {
        ghost.Step();
        pass.Clear();
        ghost.clip->Render(nullptr, &pass);
        benchmark::DoNotOptimize(pass.commands().data());
        ++frames;
    }
    const size_t allocs = gAllocs.load() - before;
    const int64_t meshes = engine::RenderDevice::counters().meshesMade - meshesBefore;
    state.counters["allocs/snapshot"] = double(allocs) / double(frames);
    state.counters["meshes/snapshot"] = double(meshes) / double(frames);
    state.counters["draws/frame"] = double(pass.commands().size());
    if (allocs || meshes) {
        const std::string why = std::to_string(allocs) + " allocations and " + std::to_string(meshes) + " meshes in " +
                                std::to_string(frames) + " snapshots";
        state.SkipWithError(why.c_str());
    }
    state.SetItemsProcessed(int64_t(frames) * kVertices);
}

// Eight live snapshots and none taken: the fades and the draws only.
void BM_GhostShadowFrameBetweenSnapshots(benchmark::State& state) {
    Rig rig;
    Ghost ghost(rig.host);
    engine::CommandBuffer pass("ghost");
    for (int i = 0; i < kLive; ++i) ghost.Step();
    ghost.clip->spawnCount = ghost.clip->hasSpawnCount;  // no more snapshots
    for (auto& g : ghost.clip->instances) g->lifeTime = 1e30f;
    if (ghost.clip->instances.size() != size_t(kLive)) {
        state.SkipWithError("the ghost shadow does not hold 8 snapshots");
        return;
    }
    pass.Clear();
    ghost.clip->Render(nullptr, &pass);
    const size_t before = gAllocs.load();
    size_t frames = 0;
    for (auto _ : state) {
        ghost.Step();
        pass.Clear();
        ghost.clip->Render(nullptr, &pass);
        benchmark::DoNotOptimize(pass.commands().data());
        ++frames;
    }
    const size_t allocs = gAllocs.load() - before;
    state.counters["allocs/frame"] = double(allocs) / double(frames);
    state.counters["draws/frame"] = double(pass.commands().size());
    if (allocs) state.SkipWithError("a frame between snapshots allocated");
}

// The bound: the snapshot's vertex buffer copied into a new one, no skinning, no fades, no draws.
void BM_CopyVertexBuffer(benchmark::State& state) {
    Rig rig;
    size_t frames = 0;
    for (auto _ : state) {
        std::vector<engine::Vector3> copy(rig.mesh.vertices().begin(), rig.mesh.vertices().end());
        benchmark::DoNotOptimize(copy.data());
        ++frames;
    }
    state.SetItemsProcessed(int64_t(frames) * kVertices);
}

}  // namespace

BENCHMARK(BM_GhostShadowFrame);
BENCHMARK(BM_GhostShadowFrameBetweenSnapshots);
BENCHMARK(BM_CopyVertexBuffer);
VANTOR_BENCHMARK_MAIN();
