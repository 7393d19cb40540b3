// Recording and submitting a frame of 1,000 renderers with two passes each (cull, sort, draw
// records with keywords and a value snapshot, submit into the frame trace), against the bound:
// appending the same number of records to a reserved std::vector. Also counts the allocations a
// steady frame makes (expected: none).
//
// The game's forward pipeline over 500 renderers with a main camera, its UI camera and the main
// light's shadow camera, against a bare pipeline on the same scene and cameras (cull, opaque, sky,
// transparent, submit per camera; the shadow camera's cull and shadow pass): the cost of the
// shared targets, clears, stages, event checks and the copies to the screen.
//
// The full post-process chain on that scene (glow pyramid, refraction, exposure, motion blur, HDR,
// grading, darkening, the ghost hook) with the render-target cache on, against the same chain with
// the cache off, where every target is asked of the device each frame.
//
// Crowds: the instancing core's draw of 1,000 and 5,000 members in four keyword groups (record,
// execute, submit), against the same members drawn one renderer each (cull, draw, submit). And the
// first read of a 262,144-texel baked animation file into its texture, against reading the same
// file and copying its bytes into a float array.
#include <benchmark/benchmark.h>

#include "support/BenchTypes.h"

#include <cstdlib>
#include <functional>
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
#include "assets/AssetsTypes.h"
#include "assets/CameraManager.h"
#include "engine/render/Light.h"
#include "engine/render/RenderPipeline.h"
#include "engine/player/Player.h"
#include "engine/scene/TagManager.h"
#include "framework/FrameworkTypes.h"
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

#include "assets/AssetLoader.h"
#include "assets/AssetManager.h"
#include "engine/assets/TextAsset.h"
#include "render/ForwardRenderPipeline.h"
#include "render/MacroNames.h"
#include "render/RenderInstancing.h"
#include "render/RenderInstancingCore.h"
#include "render/MainLight.h"
#include "render/PostProcessEffects.h"
#include "render/Shaders.h"
#include "render/RenderModuleTypes.h"
#include "support/BenchTypes.h"

using vantor::bench::gAllocs;
using namespace vantor::engine;

namespace {

// Builds 1,000 cube renderers and one camera, with two materials cut from a single two-pass
// shader. Members are built in declaration order and destroyed in reverse, so the shader exists
// before the materials that point to it and outlives them.
struct Scene1000 {
    std::unique_ptr<Shader> shader = Shader::Parse("shader Bench/Lit\npass Forward\npass Outline\n", "lit.shader");
    Material a{shader.get()}, b{shader.get()};
    Camera* camera = nullptr;
    Scene1000() {
        RegisterEngineTypes();
        Screen::SetResolution(1280, 720);
        // The two materials are given different state, a keyword and a colour on one and a float
        // on the other, and a global keyword is added on top, so the snapshot taken for a record
        // differs from renderer to renderer.
        a.EnableKeyword("DISSOLVE_ON");
        a.SetColor(Shader::PropertyToID("_Tint"), Color(1, 0, 0, 1));
        b.SetFloat(Shader::PropertyToID("_Alpha"), 0.5f);
        Shader::EnableKeyword("FOG_ON");
        GameObject* cam = GameObject::Create("Camera");
        camera = static_cast<Camera*>(cam->AddComponent(Camera::StaticType()));
        cam->transform()->set_position(Vector3(0, 2, -40));  // every renderer in view
        MaterialPropertyBlock block;
        // Filled once and set on every tenth renderer below, which makes 100 renderers with values
        // of their own.
        block.SetVector(Shader::PropertyToID("_Offset"), Vector4(1, 2, 3, 4));
        for (int i = 0; i < 1000; ++i) {
            GameObject* g = GameObject::Create("r");
            // Lays the renderers out as a grid of 40 columns, 5 rows and 5 depth slices, each
            // place used once. For i = 437: x is 437 % 40 - 20 = 17, y is 10 % 5 = 0, and the
            // slice is 437 / 200 = 2, so z is 5 + 8 = 13.
            g->transform()->set_position(Vector3(float(i % 40 - 20), float(i / 40 % 5), 5.0f + float(i / 200) * 4));
            auto* f = static_cast<MeshFilter*>(g->AddComponent(MeshFilter::StaticType()));
            f->set_sharedMesh(Mesh::Cube());
            auto* r = static_cast<MeshRenderer*>(g->AddComponent(MeshRenderer::StaticType()));
            // Odd indices take `a` and even ones `b`. The multiples of ten that get the block are
            // even, so blocks occur only together with `b`.
            r->set_sharedMaterial(i % 2 ? &a : &b);
            if (i % 10 == 0) r->SetPropertyBlock(block);
        }
    }
    // The destructor body runs before the members are destroyed, so the renderers are unloaded
    // while the shader and materials they use still exist.
    ~Scene1000() { SceneManager::UnloadAll(); }
};

void BM_RecordAndSubmit(benchmark::State& state) {
    // Time moves only by the Advance call in each frame, so the simulated step stays 1/60 s
    // however fast the loop runs.
    auto clock = Time::UseManualClock();
    Scene1000 scene;
    ScriptableRenderContext ctx;
    DrawingSettings ds(Shader::ShaderTagId("Forward"), SortingCriteria::CommonOpaque);
    // A second pass name in the same settings makes one DrawRenderers call produce two records per
    // renderer, 2,000 for the scene.
    ds.SetShaderPassName(1, Shader::ShaderTagId("Outline"));
    FilteringSettings fs;
    // One whole frame. The order matters: the parameters come from the camera, the cull result
    // feeds the draw, the camera's properties are set before anything is drawn with them, and
    // Submit comes before the frame is closed.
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
    // These frames run before the allocation count is read, so growth of lists on first use is not
    // charged to the steady frame.
    for (int i = 0; i < 4; ++i) frame();  // settle
    size_t records = RenderDevice::trace().records().size();
    // Without this stop, a camera or grid change that culls renderers would show up as a faster
    // benchmark. The test is a lower bound, which leaves room for records other than the draws.
    if (records < 2000) std::abort();  // every renderer in view, both passes
    size_t before = gAllocs.load();
    size_t frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    state.counters["allocs/frame"] = double(gAllocs.load() - before) / double(frames);
    // Items are records, not renderers, so the rate can be set beside that of the vector bound,
    // which also counts 2,000 per iteration.
    state.SetItemsProcessed(int64_t(frames) * 2000);
}

// The bound: the same number of records appended to a reserved vector.
void BM_ReservedVectorBound(benchmark::State& state) {
    std::vector<TraceRecord> out;
    // Capacity is above the 2,000 appended, and clear() keeps it, so push_back never reallocates
    // and the loop measures copying alone.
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

// What a pipeline without shared targets does with the same cameras.
class BarePipeline final : public RenderPipeline {
public:
    // Borrowed, not owned. Null means there is no shadow pass and Render ends after the listed
    // cameras.
    Camera* shadow = nullptr;
    void Render(ScriptableRenderContext& ctx, std::span<Camera* const> cameras) override {
        // Static, so the names are turned into ids on the first call only and later frames pay
        // nothing for it.
        static const int forward = Shader::ShaderTagId("ForwardBase"), cast = Shader::ShaderTagId("CastShadow");
        for (Camera* cam : cameras) {
            ScriptableCullingParameters p;
            // A camera that yields no culling parameters is left out whole: no draws, no sky and
            // no submit for it.
            if (!ctx.TryGetCullingParameters(cam, p)) continue;
            CullingResults& cull = ctx.Cull(p);
            ctx.SetupCameraProperties(cam);
            // Opaque goes first, then sky, then transparent, because blended surfaces need the
            // picture behind them finished. Both draws share one cull result, so each camera is
            // culled once.
            ctx.DrawRenderers(cull, DrawingSettings(forward, SortingCriteria::CommonOpaque),
                              FilteringSettings::Opaque());
            ctx.DrawSkybox(cam);
            ctx.DrawRenderers(cull, DrawingSettings(forward, SortingCriteria::CommonTransparent),
                              FilteringSettings::Transparent());
            ctx.Submit();
        }
        // The shadow camera is handled after the listed ones with its own cull, a single
        // CastShadow draw and a submit, and with no sky or transparent draw.
        if (!shadow) return;
        ScriptableCullingParameters p;
        if (!ctx.TryGetCullingParameters(shadow, p)) return;
        CullingResults& cull = ctx.Cull(p);
        ctx.SetupCameraProperties(shadow);
        ctx.DrawRenderers(cull, DrawingSettings(cast, SortingCriteria::CommonOpaque), FilteringSettings::Opaque());
        ctx.Submit();
    }
};
// Hands its `shadow` pointer to the pipeline at creation. The pointer is copied then, so it has to
// be set before the pipeline is made; changing it afterwards does not reach a pipeline that
// already exists.
class BareAsset final : public RenderPipelineAsset {
public:
    Camera* shadow = nullptr;
    std::unique_ptr<RenderPipeline> CreatePipeline() override {
        auto p = std::make_unique<BarePipeline>();
        p->shadow = shadow;
        return p;
    }
};

// The scene shared by the forward, bare and post-process benchmarks, so that their frame times
// differ by pipeline and settings and not by content. `main` and `light` point at components owned
// by the scene and are valid until it is unloaded.
struct ForwardScene {
    std::unique_ptr<Shader> shader =
        Shader::Parse("shader Bench/Lit\npass ForwardBase\npass CastShadow\n", "lit.shader");
    Material opaque{shader.get()}, alpha{shader.get()};
    Camera* main = nullptr;
    vantor::render::MainLight* light = nullptr;
    ForwardScene() {
        RegisterEngineTypes();
        vantor::CoreFoundation::RegisterFrameworkTypes();
        vantor::assets::RegisterAssetsTypes();
        vantor::render::RegisterRenderModuleTypes();
        Screen::SetResolution(1280, 720);
        // Layer names live in a process-wide table, so the destructor resets them. Index 21 is
        // also used for some of the renderers below.
        TagManager::SetLayerName(20, "LocalPlayer");
        TagManager::SetLayerName(21, "Player");
        // The queue is what sets this material apart from `opaque`; both are otherwise built alike
        // from the same shader.
        alpha.set_renderQueue(3000);
        GameObject* root = GameObject::Create("Cameras");
        GameObject* m = GameObject::Create("Main");
        m->transform()->SetParent(root->transform(), false);
        m->transform()->set_position(Vector3(0, 2, -40));
        main = m->AddComponent<Camera>();
        GameObject* u = GameObject::Create("UICamera");
        u->transform()->SetParent(root->transform(), false);
        auto* ui = u->AddComponent<Camera>();
        // The higher depth places this camera after the main one, and clearing depth alone keeps
        // the colour already drawn, so its renderers land on top of the main picture.
        ui->depth = 10;
        ui->clearFlags = CameraClearFlags::Depth;
        // Bit 5 selects layer 5, which the loop below gives to every fiftieth renderer, 10 in all.
        ui->cullingMask = 1 << 5;  // the UI layer: a few renderers
        auto* manager = m->AddComponent<vantor::assets::CameraManager>();
        // The flag is set before Prepare so that the manager is already marked as the main one
        // when it prepares.
        manager->mainCamera = true;
        manager->Prepare();
        for (int i = 0; i < 500; ++i) {
            GameObject* g = GameObject::Create("r");
            // The first test wins: i = 100 is a multiple of both 50 and 4 and goes to layer 5.
            // Over 500 renderers this gives 10 on layer 5, 120 on layer 21 and 370 on layer 0.
            g->set_layer(i % 50 == 0 ? 5 : (i % 4 == 0 ? 21 : 0));
            // A grid of 25 columns, 4 rows and 5 depth slices, again with no place used twice. For
            // i = 137: x is 12 - 12 = 0, y is 5 % 4 = 1, and z is 5 + 1 * 4 = 9.
            g->transform()->set_position(Vector3(float(i % 25 - 12), float(i / 25 % 4), 5.0f + float(i / 100) * 4));
            g->AddComponent<MeshFilter>()->set_sharedMesh(Mesh::Cube());
            // Multiples of three take `alpha`, 167 renderers, and the other 333 take `opaque`.
            g->AddComponent<MeshRenderer>()->set_sharedMaterial(i % 3 ? &opaque : &alpha);
        }
        GameObject* sun = GameObject::Create("Sun");
        // The light points almost straight down. The small z part keeps the direction from being
        // parallel to the up vector, which would leave the roll of the rotation undefined.
        sun->transform()->set_rotation(Quaternion::LookRotation(Vector3(0, -1, 0.2f), Vector3::up()));
        Light* l = sun->AddComponent<Light>();
        light = sun->AddComponent<vantor::render::MainLight>();
        light->mainLight = l;
    }
    ~ForwardScene() {
        GraphicsSettings::set_renderPipelineAsset(nullptr);
        SceneManager::UnloadAll();
        TagManager::Reset();
    }
};

// Runs and measures frames for whichever pipeline asset the caller has installed. The scene, asset
// and shadow mode must be set up beforehand, since the settling frames start at once.
void RunFrames(benchmark::State& state, const std::shared_ptr<ManualClock>& clock, Player& player) {
    auto frame = [&] {
        clock->Advance(1.0 / 60);
        player.RunFrame();
    };
    for (int i = 0; i < 4; ++i) frame();  // settle: targets made, lists grown
    // targetsMade is a running total, so the value after settling is subtracted later to leave
    // just the targets made during the measured frames.
    int64_t made = RenderDevice::counters().targetsMade;
    size_t before = gAllocs.load();
    size_t frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    state.counters["allocs/frame"] = double(gAllocs.load() - before) / double(frames);
    // A total over the whole run, not a per-frame figure like the other two counters. It stays at
    // zero when each frame finds its targets already made.
    state.counters["targets made"] = double(RenderDevice::counters().targetsMade - made);
    // Read from the trace as the last frame left it, so it describes one frame and is not an
    // average.
    state.counters["records/frame"] = double(RenderDevice::trace().records().size());
}

void BM_ForwardPipelineFrame(benchmark::State& state) {
    auto clock = Time::UseManualClock();
    ForwardScene scene;
    vantor::render::RenderPipelineCoreAsset asset;
    GraphicsSettings::set_renderPipelineAsset(&asset);
    // High mode puts the shadow pass into the measured frame. The bare benchmark takes the light's
    // high culling mask for its own shadow camera, so both sides draw for the same layers.
    vantor::render::RenderPipelineCore::SetShadowMapMode(vantor::render::eShadowMapMode::High);
    Player player;
    RunFrames(state, clock, player);
}

void BM_BarePipelineFrame(benchmark::State& state) {
    auto clock = Time::UseManualClock();
    ForwardScene scene;
    // One forward frame places the shadow camera where the light keeps it; then shadows off, so
    // the light does nothing more and the bare pipeline draws that camera itself.
    vantor::render::RenderPipelineCoreAsset forward;
    GraphicsSettings::set_renderPipelineAsset(&forward);
    vantor::render::RenderPipelineCore::SetShadowMapMode(vantor::render::eShadowMapMode::High);
    Player player;
    clock->Advance(1.0 / 60);
    player.RunFrame();
    clock->Advance(1.0 / 60);
    player.RunFrame();
    vantor::render::RenderPipelineCore::SetShadowMapMode(vantor::render::eShadowMapMode::Disable);
    BareAsset asset;
    // Read after the forward frames have run, because those place the camera. A null result is
    // allowed: the mask step is skipped and the bare pipeline draws no shadow pass.
    asset.shadow = scene.light->shadowCamera();
    if (asset.shadow) asset.shadow->cullingMask = scene.light->highCullingMask();
    // Installed only now that `shadow` is filled in, because CreatePipeline copies the pointer.
    GraphicsSettings::set_renderPipelineAsset(&asset);
    RunFrames(state, clock, player);
}

// Arg 1: the target cache on; 0: off.
void BM_PostProcessChainFrame(benchmark::State& state) {
    using namespace vantor::render;
    auto clock = Time::UseManualClock();
    ForwardScene scene;
    std::vector<std::unique_ptr<Shader>> shaders;
    for (auto [name, passes] : {std::pair{"Hidden/PostProcess/S_PostProcess_ScreenGlow", 3},
                                {"Hidden/PostProcess/ScreenRefract", 1},
                                {"Hidden/PostProcess/ScreenLutify", 1},
                                {"Hidden/PostProcess/AutoExposure", 3},
                                {"Hidden/PostProcess/ScreenMotionBlur", 1}}) {
        // Writes a minimal shader source with numbered passes. AutoExposure with 3 passes becomes
        // its shader line followed by "pass P0", "pass P1" and "pass P2".
        std::string text = std::string("shader ") + name + "\n";
        for (int i = 0; i < passes; ++i) text += "pass P" + std::to_string(i) + "\n";
        shaders.push_back(Shader::Parse(text, "pp.shader"));
        // The cache receives a plain pointer while `shaders` keeps ownership. Growth of the vector
        // moves the unique_ptrs but not the shaders themselves, so pointers cached earlier stay
        // valid.
        Shaders::Cache(shaders.back().get());
    }
    RenderPipelineCoreAsset asset;
    // The one setting that differs between the two runs. It is chosen before the asset is
    // installed and the first frame is drawn.
    asset.SetCacheRenderTexturesEnabled(state.range(0) != 0);
    GraphicsSettings::set_renderPipelineAsset(&asset);
    RenderPipelineCore::SetShadowMapMode(eShadowMapMode::High);
    auto* host = scene.main->gameObject()->AddComponent<PostProcessCore>();
    // Named before the first frame, because the host starts in that frame.
    host->authoredEffects = {"AutoExposure", "HDR"};
    Texture2D strip(256, 16);
    Player player;
    clock->Advance(1.0 / 60);
    player.RunFrame();  // the host starts
    // The other effects are fetched from the host after it has started and are configured through
    // the returned pointer. The strip is a local lent by address, so it has to outlive the
    // measured frames.
    host->GetEffect<ScreenLutify>(true)->lookupTexture = &strip;
    host->GetEffect<ScreenMotionBlur>(true)->Strength = 0.5f;
    host->GetEffect<BlackScene>(true);
    ScreenGlow::AddRef();
    ScreenRefract::AddRef();
    BlackScene::AddRef();
    // The action records nothing, so the ghost hook adds just the cost of calling it.
    GlostShadow::AddRenderAction([](Camera*, CommandBuffer*) {});
    RunFrames(state, clock, player);
}

// `count` crowd members of one model in front of the camera, a quarter in each keyword group.
struct CrowdScene {
    std::unique_ptr<Shader> shader = Shader::Parse("shader Bench/Crowd\npass ForwardBase\n", "crowd.shader");
    Material material{shader.get()};
    Camera* camera = nullptr;
    vantor::render::RenderInstancingCore* core = nullptr;
    explicit CrowdScene(int count) {
        RegisterEngineTypes();
        vantor::CoreFoundation::RegisterFrameworkTypes();
        vantor::assets::RegisterAssetsTypes();
        vantor::render::RegisterRenderModuleTypes();
        Screen::SetResolution(1280, 720);
        GameObject* cam = GameObject::Create("Camera");
        cam->transform()->set_position(Vector3(0, 2, -40));
        camera = cam->AddComponent<Camera>();
        core = cam->AddComponent<vantor::render::RenderInstancingCore>();
        // The null entry is the group without a keyword. The rest are pointers to the shared
        // names, so the strings are not copied.
        const std::string* keys[] = {nullptr, &vantor::render::MacroNames::DISSOLVE_ON,
                                     &vantor::render::MacroNames::HIDE_ON,
                                     &vantor::render::MacroNames::HIGHLIGHTEDGE_ON};
        for (int i = 0; i < count; ++i) {
            GameObject* g = GameObject::Create("m");
            // Same columns and rows as the other grids, with slices one unit apart. The last of
            // 5,000 members, i = 4999, lands at x = 19, y = 4, z = 29.
            g->transform()->set_position(Vector3(float(i % 40 - 20), float(i / 40 % 5), 5.0f + float(i / 200)));
            g->AddComponent<MeshFilter>()->set_sharedMesh(Mesh::Cube());
            auto* r = g->AddComponent<MeshRenderer>();
            r->set_sharedMaterial(&material);
            // The instancing component is added while the object is inactive, so by the time it
            // first becomes active its renderer and hash are filled in.
            g->SetActive(false);
            auto* ri = g->AddComponent<vantor::render::RenderInstancing>();
            ri->meshRenderer = Ref<MeshRenderer>(r);
            // Every member has the same hash, in line with the one mesh and one material they
            // share; the keyword is what splits them into groups.
            ri->resHashCode = 1;
            g->SetActive(true);
            // Members go to groups by i % 4, so 1,000 members give four groups of 250 and 5,000
            // give four of 1,250.
            if (keys[i % 4]) ri->SetMaterialMacro(*keys[i % 4], true);
        }
    }
    ~CrowdScene() {
        SceneManager::UnloadAll();
    }
};

// Runs and measures one way of drawing the crowd. `frame` must be a complete frame, and
// `expectDraws` is the exact number of draws it has to make.
void CrowdFrames(benchmark::State& state, const std::function<void()>& frame, int expectDraws) {
    for (int i = 0; i < 4; ++i) frame();  // settle
    // The count must match exactly: fewer draws would mean missing members, and more would mean
    // batches split further than expected. Either would make the timings incomparable.
    if (int(RenderDevice::counters().drawsThisFrame) != expectDraws) std::abort();
    size_t before = gAllocs.load();
    size_t frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    state.counters["allocs/frame"] = double(gAllocs.load() - before) / double(frames);
    state.counters["draws/frame"] = double(RenderDevice::counters().drawsThisFrame);
    // Items are members, not draw calls, so the instanced and the one-each rates can be compared
    // directly although their draw counts differ widely.
    state.SetItemsProcessed(int64_t(frames) * state.range(0));
}

void BM_InstancedCrowd(benchmark::State& state) {
    auto clock = Time::UseManualClock();
    int n = int(state.range(0));
    CrowdScene scene(n);
    ScriptableRenderContext ctx;
    CommandBuffer commands;
    // The expected draws are four groups of n / 4 members in batches of up to 20, rounded up. For
    // 1,000 members: (250 + 19) / 20 = 13 batches per group, 52 draws. For 5,000: (1250 + 19) / 20
    // = 63 per group, 252 draws.
    CrowdFrames(
        state,
        [&] {
            clock->Advance(1.0 / 60);
            Time::BeginFrame();
            ctx.SetupCameraProperties(scene.camera);
            // The buffer is reused from frame to frame, so it must be emptied first or the
            // previous frame's commands would be executed again.
            commands.Clear();
            // The core only records into `commands` here; the draws reach the context through
            // ExecuteCommandBuffer and the trace through Submit. There is no cull step in this
            // path.
            scene.core->DoRender(commands, scene.camera, 0, false);
            ctx.ExecuteCommandBuffer(commands);
            ctx.Submit();
            Time::EndFrame();
        },
        4 * ((n / 4 + 19) / 20));
}

void BM_OneRendererEach(benchmark::State& state) {
    auto clock = Time::UseManualClock();
    int n = int(state.range(0));
    CrowdScene scene(n);
    for (Renderer* r : Renderer::all()) r->set_enabled(true);  // each member draws itself
    ScriptableRenderContext ctx;
    // A single pass name gives one draw per visible member, which is why the expected count is n.
    DrawingSettings ds(Shader::ShaderTagId("ForwardBase"), SortingCriteria::CommonOpaque);
    FilteringSettings fs;
    CrowdFrames(
        state,
        [&] {
            clock->Advance(1.0 / 60);
            Time::BeginFrame();
            ScriptableCullingParameters p;
            ctx.TryGetCullingParameters(scene.camera, p);
            CullingResults& cull = ctx.Cull(p);
            ctx.SetupCameraProperties(scene.camera);
            ctx.DrawRenderers(cull, ds, fs);
            ctx.Submit();
            Time::EndFrame();
        },
        n);
}

// A baked file of 262,144 texels (4 MiB) on disk, read through the asset manager.
struct BakedFile {
    // The process id in the name keeps two runs at the same time from writing or deleting each
    // other's file.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vantor-bench-baked-" + std::to_string(::getpid()));
    BakedFile() {
        // Five header bytes, then four floats (16 bytes) per texel: 5 + 4,194,304 = 4,194,309
        // bytes. With 32 frames and 4,096 bones, 131,072 pairs, that is two texels per pair.
        std::vector<uint8_t> b(5 + 16 * size_t(262144));
        int16_t frames = 32, bones = 4096;
        b[0] = 1;
        // The header is packed: byte 0, then two 16-bit values at offsets 1 and 3. Those offsets
        // are odd, so the values are copied bytewise instead of written through a typed pointer.
        std::memcpy(&b[1], &frames, 2);
        std::memcpy(&b[3], &bones, 2);
        // Fills the payload with floats equal to their own byte offset: 5, 9, 13 and so on. The
        // last one starts at 4,194,305 and ends exactly at the end of the buffer.
        for (size_t i = 5; i + 4 <= b.size(); i += 4) {
            float f = float(i);
            std::memcpy(&b[i], &f, 4);
        }
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before the first Read.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    ~BakedFile() { std::filesystem::remove(path); }
    std::vector<uint8_t> Read() const {
        // Both file benchmarks go through this same read, so its cost is in both results and their
        // difference comes from what is done with the bytes.
        std::ifstream f(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
};

// A loader that answers every asset name with the baked file, read from disk on each load. `file`
// is borrowed and must be set before the first load.
class FileAssets : public vantor::assets::AssetLoader {
public:
    const BakedFile* file = nullptr;
    std::unique_ptr<TextAsset> last;
    bool IsExist(const std::string&, const TypeInfo*) override { return true; }
    bool LoadScene(const std::string&) override { return true; }
    bool UnloadScene(const std::string&) override { return true; }

protected:
    Object* LoadImpl(const std::string& name, const TypeInfo*) override {
        // The loader owns a single asset. Loading again destroys the previous one, so a pointer
        // returned earlier must not be used after the next load.
        last = std::make_unique<TextAsset>(name, file->Read());
        return last.get();
    }
    Routine LoadAsyncImpl(vantor::assets::AssetHandle::Ptr) override { co_return; }
    void UnloadImpl(const std::string&) override {}
    Routine LoadSceneAsyncImpl(vantor::assets::AssetSceneHandle::Ptr c) override {
        // Scene requests have no work to do, so the handle is completed at once and nobody is left
        // waiting on it.
        c->Complete();
        co_return;
    }
    Routine UnloadSceneAsyncImpl(vantor::assets::AssetSceneHandle::Ptr c) override {
        c->Complete();
        co_return;
    }
};

void BM_LoadAnimTextureFirst(benchmark::State& state) {
    RegisterEngineTypes();
    BakedFile file;
    auto loader = std::make_shared<FileAssets>();
    loader->file = &file;
    vantor::assets::AssetManager::SetLoader(loader);
    for (auto _ : state) {
        state.PauseTiming();
        // Unloading is kept out of the timed part. Without it, later iterations could be answered
        // from what the first one loaded instead of from the file.
        loader->Unload("Anim/run.bytes");
        state.ResumeTiming();
        auto* t = vantor::render::RenderInstancing::LoadAnimTexture("Anim/run.anim");
        if (!t) std::abort();
        benchmark::DoNotOptimize(t);
    }
    // Counts the 4,194,304 payload bytes and leaves out the 5 header bytes; the bound counts the
    // same way, so the byte rates match up.
    state.SetBytesProcessed(int64_t(state.iterations()) * 16 * 262144);
}

void BM_ReadAndMemcpyBound(benchmark::State& state) {
    BakedFile file;
    std::vector<float> texels(4 * size_t(262144));
    for (auto _ : state) {
        std::vector<uint8_t> bytes = file.Read();
        // Skips the 5-byte header. The 1,048,576 floats take 4,194,304 bytes, exactly the rest of
        // the file.
        std::memcpy(texels.data(), bytes.data() + 5, texels.size() * 4);
        benchmark::DoNotOptimize(texels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 16 * 262144);
}

}  // namespace

BENCHMARK(BM_PostProcessChainFrame)->Arg(1)->Arg(0);
// Member counts should be multiples of four, because the expected draw count takes n / 4 as the
// size of each group.
BENCHMARK(BM_InstancedCrowd)->Arg(1000)->Arg(5000);
BENCHMARK(BM_OneRendererEach)->Arg(1000)->Arg(5000);
BENCHMARK(BM_LoadAnimTextureFirst);
BENCHMARK(BM_ReadAndMemcpyBound);
BENCHMARK(BM_RecordAndSubmit);
BENCHMARK(BM_ReservedVectorBound);
BENCHMARK(BM_ForwardPipelineFrame);
BENCHMARK(BM_BarePipelineFrame);
VANTOR_BENCHMARK_MAIN();
