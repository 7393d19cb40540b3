// A model swap as the pendant controller sees it: 22 body points with 3 pendants each parked under
// the object's node (OnSkinning), then the points found again in the model and every pendant put
// back under its bone (OnSkinned). The bound re-parents the same 66 nodes the same two times in a
// plain loop, with nothing looked up.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "avatar/pendant/PendantController.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"

#include "support/BenchTypes.h"
#include "support/CountingNew.h"

using vantor::bench::gAllocs;
using namespace vantor;

namespace {

constexpr int kPendantsPerPoint = 3;

// An object node with every model point's node in a small rig, the custom points made, and three
// pendants mounted at each of the 22 points.
struct Mounted {
    engine::GameObject* node = nullptr;
    std::shared_ptr<avatar::PendantController> controller;
    std::vector<engine::Transform*> bones;  // per pendant, its body node
    std::vector<engine::Transform*> pendants;
    Mounted() {
        avatar::PendantController::InitStatic();
        node = engine::GameObject::Create("obj");
        engine::Transform* parent = node->transform();
        const auto& names = avatar::PendantController::MountPointNames();
        for (int i = 0; i < int(avatar::BodyPoint::CustomPointBegin); ++i) {
            engine::GameObject* b = engine::GameObject::Create(names.at(avatar::BodyPoint(i)).front());
            b->transform()->SetParent(parent, false);
            b->transform()->set_localPosition(engine::Vector3(0, 0.1f, 0));
            if (i % 3 == 2) parent = b->transform();  // a few levels deep, as bones are
        }
        controller = CoreFoundation::VantorController::AttachController<avatar::PendantController>(node);
        for (int i = 0; i < avatar::kBodyPointCount; ++i)
            for (int k = 0; k < kPendantsPerPoint; ++k) {
                engine::Transform* p = engine::GameObject::Create("pendant")->transform();
                controller->Mount(avatar::BodyPoint(i), p, "Weapon");
                bones.push_back(controller->GetBodyPointTransform(avatar::BodyPoint(i)));
                pendants.push_back(p);
            }
    }
    ~Mounted() {
        controller->Shutdown();
        engine::DestroyImmediate(node);
    }
};

void BM_PendantSwap(benchmark::State& state) {
    Mounted m;
    if (m.pendants.size() != size_t(avatar::kBodyPointCount * kPendantsPerPoint) ||
        m.pendants.back()->parent() != m.bones.back()) {
        state.SkipWithError("the pendants are not mounted");
        return;
    }
    m.controller->OnSkinning();
    m.controller->OnSkinned();
    const size_t before = gAllocs.load();
    size_t swaps = 0;
    for (auto _ : state) {
        m.controller->OnSkinning();
        m.controller->OnSkinned();
        ++swaps;
    }
    state.counters["allocs/swap"] = double(gAllocs.load() - before) / double(swaps);
    if (m.pendants.front()->parent() != m.bones.front()) state.SkipWithError("a pendant left its bone");
    state.SetItemsProcessed(int64_t(swaps) * int64_t(m.pendants.size()));
}

// The bound: each pendant under the node and back under its bone, from a ready list.
void BM_ReparentLoop(benchmark::State& state) {
    Mounted m;
    engine::Transform* root = m.node->transform();
    const size_t before = gAllocs.load();
    size_t swaps = 0;
    for (auto _ : state) {
        for (engine::Transform* p : m.pendants) p->SetParent(root, false);
        for (size_t i = 0; i < m.pendants.size(); ++i) m.pendants[i]->SetParent(m.bones[i], false);
        ++swaps;
    }
    state.counters["allocs/swap"] = double(gAllocs.load() - before) / double(swaps);
    state.SetItemsProcessed(int64_t(swaps) * int64_t(m.pendants.size()));
}

}  // namespace

BENCHMARK(BM_PendantSwap);
BENCHMARK(BM_ReparentLoop);
VANTOR_BENCHMARK_MAIN();
