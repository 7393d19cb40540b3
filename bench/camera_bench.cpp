// One frame of the third-person camera (eased turn, follow, zoom, pitch, placement and the box
// cast toward the player) with ten walls of the fading layer in the way, against the same frame
// without the occluder test (no fading shader set: no cast, no records). Also counts the
// allocations of a steady frame after every wall has been faded once (expected: none).
#include <benchmark/benchmark.h>

#include "support/BenchTypes.h"

#include <memory>
#include <vector>

#include "assets/AssetsTypes.h"
#include "assets/CameraManager.h"
#include "assets/TPSCameraController.h"
#include "engine/EngineTypes.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TagManager.h"
#include "engine/scene/Transform.h"
#include "framework/FrameworkTypes.h"
#include "support/CountingNew.h"
#include "support/BenchTypes.h"

using vantor::bench::gAllocs;
using namespace vantor;
using engine::GameObject;
using engine::Vector3;

namespace {

struct CameraScene {
    std::shared_ptr<engine::ManualClock> clock = engine::Time::UseManualClock();
    engine::Shader fade;
    engine::Material wall;
    assets::CameraManager* manager = nullptr;
    GameObject* player = nullptr;
    std::shared_ptr<assets::TPSCameraController> tps;
    explicit CameraScene(bool occluders) {
        engine::RegisterEngineTypes();
        CoreFoundation::RegisterFrameworkTypes();
        assets::RegisterAssetsTypes();
        engine::TagManager::SetLayerName(12, "HideBuilding");
        GameObject* cam = GameObject::Create("Camera");
        cam->AddComponent<engine::Camera>();
        manager = cam->AddComponent<assets::CameraManager>();
        manager->mainCamera = true;
        manager->Prepare();
        manager->hidePlayerOccParams->shaderHideOccScene = occluders ? &fade : nullptr;
        player = GameObject::Create("Player");
        tps = std::make_shared<assets::TPSCameraController>();
        manager->SetController(tps);
        tps->SetFollowTarget(player);
        tps->SetPitch(20);
        tps->SetZoom(10);
        tps->SkipAnimation();
        // Ten walls between the camera and the player, plus scenery elsewhere on other layers.
        for (int i = 0; i < 10; ++i) {
            GameObject* w = GameObject::Create("Wall");
            w->set_layer(12);
            w->transform()->set_position(Vector3(0, 1.5f, -8.5f + i * 0.6f));
            w->AddComponent<engine::BoxCollider>()->size = Vector3(3, 3, 0.1f);
            w->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(&wall);
        }
        for (int i = 0; i < 200; ++i) {
            GameObject* g = GameObject::Create("Prop");
            g->transform()->set_position(Vector3(float(i % 20) * 3 - 30, 0, float(i / 20) * 3 - 15));
            g->AddComponent<engine::BoxCollider>();
        }
    }
    ~CameraScene() {
        manager->SetController(nullptr);
        tps.reset();
        engine::SceneManager::UnloadAll();
        engine::TagManager::Reset();
    }
    void Frame(int i) {
        clock->Advance(1.0 / 60);
        engine::Time::BeginFrame();
        // The player walks a small circle: the camera eases every frame.
        player->transform()->set_position(Vector3(0.2f * float(i % 7), 0, 0.1f * float(i % 5)));
        tps->SetYaw(float(i % 3));
        tps->OnLateUpdating();
        engine::Time::EndFrame();
    }
};

void Run(benchmark::State& state, bool occluders) {
    CameraScene scene(occluders);
    int i = 0;
    for (int k = 0; k < 10; ++k) scene.Frame(i++);  // every wall faded once
    size_t before = gAllocs.load();
    size_t frames = 0;
    for (auto _ : state) {
        scene.Frame(i++);
        ++frames;
    }
    state.counters["faded"] = double(scene.tps->hideOccCount());
    state.counters["allocs/frame"] = double(gAllocs.load() - before) / double(frames ? frames : 1);
}

void BM_CameraFrameWithTenFadedWalls(benchmark::State& state) { Run(state, true); }
void BM_CameraFrameWithoutOccluderTest(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_CameraFrameWithTenFadedWalls);
BENCHMARK(BM_CameraFrameWithoutOccluderTest);

}  // namespace

VANTOR_BENCHMARK_MAIN();
