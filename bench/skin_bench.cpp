// Baking a 5k-vertex two-bone mesh at a pose on the CPU, against its bound: copying the same
// vertex buffer into the same output mesh (what is left is the skinning itself). Also counts what
// a bake into a reused mesh allocates after the first one.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"

#include "support/CountingNew.h"
#include "support/BenchTypes.h"

using vantor::bench::gAllocs;
using namespace vantor;

namespace {

constexpr int kVertices = 5000;

// A strip of vertices along x, each weighted between two bones; the second bone turned.
struct Rig {
    engine::GameObject* host = nullptr;
    engine::SkinnedMeshRenderer* smr = nullptr;
    engine::Mesh mesh;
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
        smr->bones = {b0->transform(), b1->transform()};
        smr->bindposes = {engine::Matrix4x4::identity(), engine::Matrix4x4::Translate(engine::Vector3(-1, 0, 0))};
        b0->transform()->set_localPosition(engine::Vector3(0, 1, 0));
        b1->transform()->set_localPosition(engine::Vector3(1, 0, 0));
        b1->transform()->set_localRotation(engine::Quaternion::Euler(0, 0, 45));
    }
    ~Rig() {
        smr->set_sharedMesh(nullptr);
        engine::DestroyImmediate(host);
    }
};

void BM_BakeMesh(benchmark::State& state) {
    Rig rig;
    engine::Mesh out;
    rig.smr->BakeMesh(&out);
    if (out.vertexCount() != kVertices) {
        state.SkipWithError("the bake did not yield every vertex");
        return;
    }
    const size_t before = gAllocs.load();
    size_t bakes = 0;
    for (auto _ : state) {
        rig.smr->BakeMesh(&out);
        benchmark::DoNotOptimize(out.vertices().data());
        ++bakes;
    }
    state.counters["allocs/bake"] = double(gAllocs.load() - before) / double(bakes);
    state.SetItemsProcessed(int64_t(bakes) * kVertices);
}

// The bound: the mesh's vertices copied into the output, no skinning.
void BM_CopyVertexBuffer(benchmark::State& state) {
    Rig rig;
    engine::Mesh out;
    out.SetVertices(rig.mesh.vertices());
    const size_t before = gAllocs.load();
    size_t copies = 0;
    for (auto _ : state) {
        out.SetVertices(rig.mesh.vertices());
        benchmark::DoNotOptimize(out.vertices().data());
        ++copies;
    }
    state.counters["allocs/copy"] = double(gAllocs.load() - before) / double(copies);
    state.SetItemsProcessed(int64_t(copies) * kVertices);
}

}  // namespace

BENCHMARK(BM_BakeMesh);
BENCHMARK(BM_CopyVertexBuffer);
VANTOR_BENCHMARK_MAIN();
