// Two per-frame passes of the scene effects, each against its bound, with the allocations of a
// steady frame counted (the benchmark fails on any):
// - the camera pre-cull pass with eight active shakes, against the same eight view products
//   computed and set by hand;
// - one step of a running preset blend (fog, ambient colour, background and the third-person
//   framing), against the same setters called with values worked out beforehand.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "assets/CameraManager.h"
#include "assets/TPSCameraController.h"
#include "avatar/scene/SceneEffectInfo.h"
#include "director/library/CameraShake.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "support/BenchTypes.h"
#include "support/CountingNew.h"

using vantor::bench::gAllocs;
using namespace vantor;
using engine::Matrix4x4;
using engine::Vector3;

namespace {

constexpr int kShakes = 8;

// One camera tagged as the main one and eight shakes that have been entered and advanced once. The
// pointers belong to the scene and are valid until the destructor unloads it.
struct ShakeScene {
    engine::Camera* cam = nullptr;
    std::vector<director::CameraShake*> shakes;
    ShakeScene() {
        engine::GameObject* node = engine::GameObject::Create("Main");
        node->set_tag("MainCamera");
        cam = node->AddComponent<engine::Camera>();
        node->transform()->set_position(Vector3(1, 2, 3));
        for (int i = 0; i < kShakes; ++i) {
            auto* s = engine::GameObject::Create("Shake")->AddComponent<director::CameraShake>();
            // Forces are set before the shake is initialised and entered. They grow with the
            // index, so the shakes differ; shake 0 has no force but still takes its turn in the
            // pass.
            s->positionForce = Vector3(0, float(i), 0);
            s->rotationForce = Vector3(0, 0, float(i));
            s->OnInitialize();
            s->OnEnter();
            s->OnStay(0.3f);
            shakes.push_back(s);
        }
    }
    ~ShakeScene() { engine::SceneManager::UnloadAll(); }
};

void BM_ShakePreCullPass(benchmark::State& state) {
    ShakeScene scene;
    // One untimed pass before the count is read, so storage set up on first use does not make the
    // benchmark fail.
    engine::Camera::onPreCull().Invoke(scene.cam);
    size_t before = gAllocs.load(), frames = 0;
    for (auto _ : state) {
        engine::Camera::onPreCull().Invoke(scene.cam);
        ++frames;
    }
    // The fallback to 1 avoids a division by zero if the loop ran no iterations.
    const double allocs = double(gAllocs.load() - before) / double(frames ? frames : 1);
    state.counters["allocs/frame"] = allocs;
    // The average is compared with zero, so even one allocation in the whole run fails it: 1 in
    // 1,000 frames gives 0.001.
    if (allocs > 0) state.SkipWithError("the pre-cull pass allocates");
}

void BM_ShakeViewProductsByHand(benchmark::State& state) {
    // The same scene is built, but onPreCull is not invoked here, so the shakes stay idle and only
    // the camera is used.
    ShakeScene scene;
    engine::Transform* t = scene.cam->transform();
    // Each "previous offset" starts as a plain z flip, meaning no shake applied yet. The new
    // offsets carry the same flip, so it cancels in offset * inverse(last).
    std::vector<Matrix4x4> offsets, last(kShakes, Matrix4x4::Scale(Vector3(1, 1, -1)));
    // Shake i is moved i * 0.8 along y and rolled by i degrees; shake 5 gives 4.0 and 5 degrees.
    // They are built before the loop so that it times only the view products.
    for (int i = 0; i < kShakes; ++i)
        offsets.push_back(Matrix4x4::TRS(Vector3(0, float(i) * 0.8f, 0), engine::Quaternion::Euler(0, 0, float(i)),
                                         Vector3(1, 1, -1)));
    Matrix4x4 l2w = t->localToWorldMatrix();
    for (auto _ : state) {
        for (int i = 0; i < kShakes; ++i) {
            // Read from the right: into the camera's present local space, out through its previous
            // pose, through the current view, then the old offset is undone and the new one
            // applied. Each shake starts from the view the one before it set, so the order counts.
            Matrix4x4 view = offsets[size_t(i)] * last[size_t(i)].inverse() * scene.cam->worldToCameraMatrix() * l2w *
                             t->worldToLocalMatrix();
            scene.cam->set_worldToCameraMatrix(view);
            // Pose and offset are remembered for the next product. The camera stands still here,
            // so the two pose matrices cancel up to rounding, but the full product is still
            // computed.
            l2w = t->localToWorldMatrix();
            last[size_t(i)] = offsets[size_t(i)];
        }
        benchmark::DoNotOptimize(l2w);
    }
}

// A camera with a third-person controller and a preset that is ready to blend. The controller is
// shared between this struct and the manager.
struct BlendScene {
    avatar::SceneEffectInfo* info = nullptr;
    std::shared_ptr<assets::TPSCameraController> tps = std::make_shared<assets::TPSCameraController>();
    assets::CameraManager* manager = nullptr;
    BlendScene() {
        engine::GameObject* node = engine::GameObject::Create("Main");
        node->AddComponent<engine::Camera>();
        manager = node->AddComponent<assets::CameraManager>();
        manager->mainCamera = true;
        manager->Prepare();
        manager->SetController(tps);
        info = engine::GameObject::Create("Preset")->AddComponent<avatar::SceneEffectInfo>();
        info->fogColor = engine::Color(0.2f, 0.4f, 0.6f, 1);
        // Switches on the light, camera and camera-control parts together, so that one step covers
        // all of them.
        info->light = info->camera = info->cameraControl = true;
        info->cameraControlZoom = 8;
        // Comes after the preset's values are filled in and before the first Applying call, which
        // the benchmark makes.
        info->PreAplly();
    }
    ~BlendScene() {
        // The controller is detached while the manager still exists; after UnloadAll the `manager`
        // pointer could no longer be used.
        manager->SetController(nullptr);
        engine::SceneManager::UnloadAll();
    }
};

void BM_PresetBlendStep(benchmark::State& state) {
    BlendScene scene;
    int i = 0;
    // An untimed first step, so that work done only once is not counted as a per-frame allocation.
    scene.info->Applying(0);
    size_t before = gAllocs.load(), frames = 0;
    for (auto _ : state) {
        // Progress runs 0, 1/60, up to 59/60 and then starts again; step 90 gives 30/60 = 0.5. It
        // never reaches 1, so each measured step is one of a blend still running.
        scene.info->Applying(float(i++ % 60) / 60);
        ++frames;
    }
    const double allocs = double(gAllocs.load() - before) / double(frames ? frames : 1);
    state.counters["allocs/frame"] = allocs;
    if (allocs > 0) state.SkipWithError("a blend step allocates");
}

void BM_PresetSettersByHand(benchmark::State& state) {
    BlendScene scene;
    engine::Camera* cam = assets::CameraManager::MainCamera();
    // Names are resolved to ids once, outside the loop, so the bound contains no name lookups.
    const int ambient = engine::Shader::PropertyToID("g_AmbientColor");
    const int tint = engine::Shader::PropertyToID("g_NTintingColor");
    int i = 0;
    for (auto _ : state) {
        const float t = float(i++ % 60) / 60;
        // Values follow directly from t with no blending between a start and a target, which
        // leaves the setters themselves as nearly all of the work.
        engine::RenderSettings::set_fogColor(engine::Color(t, t, t, 1));
        engine::RenderSettings::set_fogDensity(t);
        engine::RenderSettings::set_fogStartDistance(t);
        engine::RenderSettings::set_fogEndDistance(t);
        engine::Shader::SetGlobalColor(ambient, engine::Color(t, t, t, 1));
        engine::Shader::SetGlobalColor(tint, engine::Color(1 - t, 1 - t, 1 - t, 0));
        cam->backgroundColor = engine::Color(t, t, t, 1);
        scene.tps->SetZoomValue(t);
        scene.tps->SetPitchAngle(t);
        scene.tps->SetYawAngle(t);
        scene.tps->FollowTargetOffset = Vector3(t, t, t);
        scene.tps->SkipAnimation();
    }
}

BENCHMARK(BM_ShakePreCullPass);
BENCHMARK(BM_ShakeViewProductsByHand);
BENCHMARK(BM_PresetBlendStep);
BENCHMARK(BM_PresetSettersByHand);

}  // namespace

VANTOR_BENCHMARK_MAIN();
