// Eight object images in the UI each showing its own model, every frame: one whole frame of the
// player (the images' late updates render through the one shared hidden camera into their pooled
// textures, the forward pipeline draws the main camera). Counts the render targets made and the
// allocations of a steady frame (expected: none of either). The naive way: eight cameras, each
// kept enabled with its own target texture, drawn by the pipeline every frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/player/Player.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "render/RenderPipelineCore.h"
#include "ui/hud/UIObjectImage.h"

#include "support/BenchTypes.h"
#include "support/CountingNew.h"

using vantor::bench::gAllocs;
using namespace vantor;

namespace {

constexpr int kImages = 8;
constexpr int kWarmFrames = 10;

// A main camera and eight models far apart, each a cube of one shared material.
struct Scene {
    benchsupport::BenchRuntime runtime;  // a fresh client runtime for each run
    std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
    std::unique_ptr<engine::Shader> shader = engine::Shader::Parse("shader Bench/Lit\npass Forward\n", "b.shader");
    std::unique_ptr<engine::Material> material = std::make_unique<engine::Material>(shader.get());
    render::RenderPipelineCoreAsset asset;
    std::unique_ptr<engine::Player> player;
    std::vector<engine::GameObject*> models;

    Scene() {
        engine::Time::SetClock(clock);
        engine::SceneManager::CreateScene("Bench");
        engine::Application::SetPlaying(true);
        engine::Screen::SetResolution(1280, 720);
        engine::GraphicsSettings::set_renderPipelineAsset(&asset);
        engine::GameObject* rig = engine::GameObject::Create("Cameras");
        engine::GameObject* main = engine::GameObject::Create("Main");
        main->transform()->SetParent(rig->transform(), false);
        main->set_tag("MainCamera");
        main->AddComponent<engine::Camera>();
        for (int i = 0; i < kImages; ++i) {
            engine::GameObject* m = engine::GameObject::Create("Model");
            m->transform()->set_position({float(i) * 50, 1000, 5});
            m->AddComponent<engine::MeshFilter>()->set_sharedMesh(engine::Mesh::Cube());
            m->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(material.get());
            models.push_back(m);
        }
        player = std::make_unique<engine::Player>();
    }
    ~Scene() {
        player.reset();
        engine::GraphicsSettings::set_renderPipelineAsset(nullptr);
        engine::Time::UseManualClock();
    }
    void Frame() {
        clock->Advance(1.0 / 30);
        player->RunFrame();
    }
};

template <class Check>
void RunFrames(benchmark::State& state, Scene& s, Check&& check) {
    for (int i = 0; i < kWarmFrames; ++i) s.Frame();
    const int64_t made = engine::RenderDevice::counters().targetsMade;
    size_t allocs = 0, frames = 0;
    for (auto _ : state) {
        s.clock->Advance(1.0 / 30);
        const size_t before = gAllocs.load();
        auto t0 = std::chrono::steady_clock::now();
        s.player->RunFrame();
        auto t1 = std::chrono::steady_clock::now();
        allocs += gAllocs.load() - before;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        ++frames;
    }
    if (!check()) state.SkipWithError("the views were not drawn");
    const double madePerFrame = double(engine::RenderDevice::counters().targetsMade - made) / double(frames);
    state.counters["targets made/frame"] = madePerFrame;
    state.counters["allocs/frame"] = double(allocs) / double(frames);
    state.counters["views/frame"] = double(kImages);
}

// How many camera set-ups in the last frame's trace drew into `target`.
int ViewsInto(const engine::RenderTexture* target) {
    int n = 0;
    const engine::Camera* cam = nullptr;
    for (const engine::TraceRecord& r : engine::RenderDevice::trace().records()) {
        if (r.kind == engine::TraceKind::SetupCamera) cam = r.camera;
        if (r.kind == engine::TraceKind::SetTarget && cam && r.colors[0].texture == target) {
            ++n;
            cam = nullptr;
        }
    }
    return n;
}

void BM_ObjectImages(benchmark::State& state) {
    Scene s;
    engine::GameObject* canvas = engine::GameObject::Create("Canvas");
    canvas->AddComponent<engine::RectTransform>();
    canvas->AddComponent<engine::Canvas>();
    std::vector<ui::UIObjectImage*> images;
    for (int i = 0; i < kImages; ++i) {
        engine::GameObject* g = engine::GameObject::Create("Image");
        auto* rt = g->AddComponent<engine::RectTransform>();
        g->transform()->SetParent(canvas->transform(), false);
        rt->set_sizeDelta({256, 256});
        auto* img = g->AddComponent<ui::UIObjectImage>();
        img->offsetPosition = {0, 0, 5};
        img->set_BindTransform(s.models[size_t(i)]->transform());
        images.push_back(img);
    }
    if (!ui::UIObjectImage::camera()) {
        state.SkipWithError("no shared camera");
        return;
    }
    RunFrames(state, s, [&] {
        for (auto* img : images)
            if (!img->rtMain() || ViewsInto(img->rtMain()) != 1) return false;
        return true;
    });
    if (state.counters["allocs/frame"] > 0 || state.counters["targets made/frame"] > 0)
        state.SkipWithError("the steady frame allocates or makes targets");
}

// The naive way: a camera per model, each kept enabled with a target of its own.
void BM_CameraPerModel(benchmark::State& state) {
    Scene s;
    std::vector<std::unique_ptr<engine::RenderTexture>> targets;
    for (int i = 0; i < kImages; ++i) {
        engine::GameObject* g = engine::GameObject::Create("ModelCamera");
        g->transform()->set_position({float(i) * 50, 1000, 0});
        auto* cam = g->AddComponent<engine::Camera>();
        targets.push_back(std::make_unique<engine::RenderTexture>(256, 256, 24));
        cam->targetTexture = targets.back().get();
        cam->nearClipPlane = 0.1f;
        cam->farClipPlane = 100;
    }
    RunFrames(state, s, [&] {
        for (auto& t : targets)
            if (ViewsInto(t.get()) != 1) return false;
        return true;
    });
}

}  // namespace

BENCHMARK(BM_ObjectImages)->UseManualTime();
BENCHMARK(BM_CameraPerModel)->UseManualTime();
VANTOR_BENCHMARK_MAIN();
