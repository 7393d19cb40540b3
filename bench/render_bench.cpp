// Recording and submitting a frame of 1,000 renderers with two passes each (cull, sort, draw
// records with keywords and a value snapshot, submit into the frame trace), against the bound:
// appending the same number of records to a reserved std::vector. Also counts the allocations a
// steady frame makes (expected: none).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderContext.h"
#include "engine/render/RenderDevice.h"
#include "engine/EngineTypes.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "support/CountingNew.h"

using vantor::bench::gAllocs;
using namespace vantor::engine;

namespace {

struct Scene1000 {
    std::unique_ptr<Shader> shader = Shader::Parse("shader Bench/Lit\npass Forward\npass Outline\n", "lit.shader");
    Material a{shader.get()}, b{shader.get()};
    Camera* camera = nullptr;
    Scene1000() {
        RegisterEngineTypes();
        Screen::SetResolution(1280, 720);
        a.EnableKeyword("DISSOLVE_ON");
        a.SetColor(Shader::PropertyToID("_Tint"), Color(1, 0, 0, 1));
        b.SetFloat(Shader::PropertyToID("_Alpha"), 0.5f);
        Shader::EnableKeyword("FOG_ON");
        GameObject* cam = GameObject::Create("Camera");
        camera = static_cast<Camera*>(cam->AddComponent(Camera::StaticType()));
        cam->transform()->set_position(Vector3(0, 2, -40));  // every renderer in view
        MaterialPropertyBlock block;
        block.SetVector(Shader::PropertyToID("_Offset"), Vector4(1, 2, 3, 4));
        for (int i = 0; i < 1000; ++i) {
            GameObject* g = GameObject::Create("r");
            g->transform()->set_position(Vector3(float(i % 40 - 20), float(i / 40 % 5), 5.0f + float(i / 200) * 4));
            auto* f = static_cast<MeshFilter*>(g->AddComponent(MeshFilter::StaticType()));
            f->set_sharedMesh(Mesh::Cube());
            auto* r = static_cast<MeshRenderer*>(g->AddComponent(MeshRenderer::StaticType()));
            r->set_sharedMaterial(i % 2 ? &a : &b);
            if (i % 10 == 0) r->SetPropertyBlock(block);
        }
    }
    ~Scene1000() { SceneManager::ResetForTests(); }
};

void BM_RecordAndSubmit(benchmark::State& state) {
    auto clock = Time::ResetForTestsWithManualClock();
    Scene1000 scene;
    ScriptableRenderContext ctx;
    DrawingSettings ds(Shader::ShaderTagId("Forward"), SortingCriteria::CommonOpaque);
    ds.SetShaderPassName(1, Shader::ShaderTagId("Outline"));
    FilteringSettings fs;
    auto frame = [&] {
        clock->Advance(1.0 / 60);
        Time::BeginFrame();
        ScriptableCullingParameters p;
        ctx.TryGetCullingParameters(scene.camera, p);
        CullingResults& cull = ctx.Cull(p);
        ctx.SetupCameraProperties(scene.camera);
        ctx.DrawRenderers(cull, ds, fs);
        ctx.Submit();
        Time::EndFrame();
    };
    for (int i = 0; i < 4; ++i) frame();  // settle
    size_t records = RenderDevice::trace().records().size();
    if (records < 2000) std::abort();  // every renderer in view, both passes
    size_t before = gAllocs.load();
    size_t frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    state.counters["allocs/frame"] = double(gAllocs.load() - before) / double(frames);
    state.SetItemsProcessed(int64_t(frames) * 2000);
}

// The bound: the same number of records appended to a reserved vector.
void BM_ReservedVectorBound(benchmark::State& state) {
    std::vector<TraceRecord> out;
    out.reserve(2001);
    TraceRecord r;
    r.kind = TraceKind::DrawRenderer;
    for (auto _ : state) {
        out.clear();
        for (int i = 0; i < 2000; ++i) {
            r.instanceCount = i;
            out.push_back(r);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2000);
}

}  // namespace

BENCHMARK(BM_RecordAndSubmit);
BENCHMARK(BM_ReservedVectorBound);
BENCHMARK_MAIN();
