// A frame through the forward pipeline, read back from the recording device's trace: shared
// targets, clears, stages, camera events, the UI camera on top, the copy to the screen, capture,
// refraction and the shadow camera of the main light.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PipelineFixture.h"
#include "assets/AssetsStates.h"
#include "assets/TPSCameraController.h"
#include "engine/core/RuntimeState.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Renderer.h"
#include "engine/player/Player.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/TagManager.h"
#include "engine/scene/Transform.h"
#include "render/ForwardRenderPipeline.h"
#include "render/MainLight.h"
#include "render/Shaders.h"
#include "render/ShaderIDs.h"

using namespace vantor;
using namespace vantor::engine;
using render::eCameraRenderEvent;
using render::eRenderTarget;
using render::eShadowMapMode;
using Core = render::RenderPipelineCore;

namespace {

// Registers a pass at every event and records what it was asked, with the buffer's name.
struct TestHost : render::IPostProcessHost {
    std::vector<std::pair<std::string, int>> events;  // camera name, event
    std::vector<std::string> bufferNames;
    bool refractOn = false;
    int refractRefs = 1;
    bool refractPaused = false;
    bool HasCameraEventRender(eCameraRenderEvent) override { return true; }
    void OnCameraEventRender(Camera* camera, eCameraRenderEvent evt, CommandBuffer& commands) override {
        events.emplace_back(camera->gameObject()->name(), int(evt));
        bufferNames.push_back(commands.name);
    }
    bool IsEffectPaused(int kind) override { return refractPaused && kind == render::kScreenRefractEffect; }
    bool ScreenRefractEnabled() override { return refractOn; }
    int ScreenRefractRefCount() override { return refractRefs; }
    std::vector<int> Of(const std::string& camera) const {
        std::vector<int> out;
        for (auto& [c, e] : events)
            if (c == camera) out.push_back(e);
        return out;
    }
};

class ForwardFrame : public pipelinetest::PipelineFixture {
protected:
    void SetUp() override {
        PipelineFixture::SetUp();
        shader = Shader::Parse("shader Test/Lit\npass ForwardBase\npass CastShadow\npass RefractTransparent\n",
                               "lit.shader");
        opaque = std::make_unique<Material>(shader.get());
        transparent = std::make_unique<Material>(shader.get());
        transparent->set_renderQueue(3000);
        asset = std::make_unique<render::RenderPipelineCoreAsset>();
        GraphicsSettings::set_renderPipelineAsset(asset.get());
    }
    void TearDown() override {
        GraphicsSettings::set_renderPipelineAsset(nullptr);
        asset.reset();
        PipelineFixture::TearDown();
    }
    // "Cameras" holding the main camera and its "UICamera" sibling; the manager prepares.
    void MakeCameras(bool withUI = true) {
        GameObject* root = GameObject::Create("Cameras");
        GameObject* m = GameObject::Create("Main");
        m->transform()->SetParent(root->transform(), false);
        m->transform()->set_position(Vector3(0, 1, -10));
        main = m->AddComponent<Camera>();
        main->clearFlags = CameraClearFlags::SolidColor;
        main->backgroundColor = Color(1, 0.8f, 0.6f, 1);
        if (withUI) {
            GameObject* u = GameObject::Create("UICamera");
            u->transform()->SetParent(root->transform(), false);
            ui = u->AddComponent<Camera>();
            ui->depth = 10;
            ui->clearFlags = CameraClearFlags::Depth;
        }
        manager = m->AddComponent<assets::CameraManager>();
        manager->mainCamera = true;
        manager->Prepare();
    }
    Renderer* Box(Material* mat, Vector3 at, int layer = 0) {
        GameObject* g = GameObject::Create("box");
        g->set_layer(layer);
        g->transform()->set_position(at);
        g->AddComponent<MeshFilter>()->set_sharedMesh(Mesh::Cube());
        auto* r = g->AddComponent<MeshRenderer>();
        r->set_sharedMaterial(mat);
        return r;
    }
    // One frame of the engine's loop: updates (the main light's shadow render), then the render.
    void Frame() {
        clock->Advance(1.0 / 30);
        player.RunFrame();
    }
    render::ForwardRenderPipeline* pipeline() const {
        return static_cast<render::ForwardRenderPipeline*>(Core::Instance());
    }
    // The frame as short lines: target names M, G, D (the pipeline's), S (screen), T (other).
    std::vector<std::string> Lines(const Camera* only = nullptr) const {
        auto name = [&](const TraceTarget& t) -> std::string {
            if (!t.texture) return t.id == 0 && t.width ? "S" : "-";
            for (auto [i, n] :
                 {std::pair{eRenderTarget::Main, "M"}, {eRenderTarget::Glow, "G"}, {eRenderTarget::Depth, "D"}})
                if (pipeline()->GetRenderTexture(i) == t.texture) return n;
            return "T";
        };
        std::vector<std::string> out;
        for (const TraceRecord& r : RenderDevice::trace().records()) {
            if (only && r.camera != only) continue;
            std::ostringstream s;
            switch (r.kind) {
                case TraceKind::SetupCamera: s << "setup"; break;
                case TraceKind::SetTarget:
                    s << "target ";
                    for (int i = 0; i < r.colorCount; ++i) s << (i ? "+" : "") << name(r.colors[i]);
                    if (r.depth.width) s << "/" << name(r.depth);
                    break;
                case TraceKind::Clear:
                    s << "clear" << (r.clearColor ? " color" : "") << (r.clearDepth ? " depth" : "");
                    if (r.clearColor)
                        s << " " << r.clearColorValue.r << "," << r.clearColorValue.g << "," << r.clearColorValue.b
                          << "," << r.clearColorValue.a;
                    break;
                case TraceKind::DrawRenderer:
                    s << "draw " << Shader::ShaderTagName(r.passName) << " "
                      << (r.material == transparent.get() ? "alpha" : "opaque");
                    break;
                case TraceKind::DrawSkybox: s << "sky"; break;
                case TraceKind::Blit: s << "blit " << name(r.source) << ">" << name(r.colors[0]); break;
                default: continue;
            }
            out.push_back(s.str());
        }
        return out;
    }

    std::unique_ptr<Shader> shader;
    std::unique_ptr<Material> opaque, transparent;
    std::unique_ptr<render::RenderPipelineCoreAsset> asset;
    Camera* main = nullptr;
    Camera* ui = nullptr;
    assets::CameraManager* manager = nullptr;
    TestHost host;
    Player player;
};

TEST_F(ForwardFrame, MainAndUICamerasShareTheTargetsAndTheUIDrawsOnTop) {
    MakeCameras();
    Box(opaque.get(), Vector3(0, 0.5f, 4));
    Box(transparent.get(), Vector3(0, 1, 2));
    renderServices.postProcessHost = &host;
    renderServices.Install();
    Core::SetSceneTintColor(Color(0.5f, 0.5f, 0.5f, 1));
    Frame();
    ASSERT_NE(pipeline(), nullptr);
    RenderTexture* m = pipeline()->GetRenderTexture(eRenderTarget::Main);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->width(), 800);
    EXPECT_EQ(pipeline()->GetRenderTexture(eRenderTarget::Depth)->format(), RenderTextureFormat::Depth);

    // Reset bindings after each event are left out of the expectation: each is "target M+G/D".
    std::vector<std::string> mainLines;
    for (auto& l : Lines(main))
        if (mainLines.empty() || l != "target M+G/D" || mainLines.back() != "target M+G/D") mainLines.push_back(l);
    EXPECT_EQ(mainLines, (std::vector<std::string>{"setup", "target G/D", "clear color depth 0,0,0,0", "target M",
                                                   "clear color 0.5,0.4,0.3,1",  // background x scene tint
                                                   "target M+G/D", "draw ForwardBase opaque", "target M+G/D",
                                                   "draw ForwardBase alpha", "target M+G/D", "target S", "blit M>S"}));
    EXPECT_EQ(host.Of("Main"), (std::vector<int>{0, 1, 3, 4, 2, 5, 6, 8}));
    EXPECT_EQ(host.bufferNames.front(), "PostProcess BeforeForwardOpaque");
    EXPECT_EQ(host.bufferNames.back(), "PostProcess ImageEffects");
    // The UI camera: no event, no sky, depth cleared on a scratch target, then the same Main.
    EXPECT_TRUE(host.Of("UICamera").empty());
    EXPECT_EQ(Lines(ui),
              (std::vector<std::string>{"setup", "target T/D", "clear color depth 0,0,0,0", "target M/D",
                                        "draw ForwardBase opaque", "draw ForwardBase alpha", "target S", "blit M>S"}));
    // What the screen shows: the main camera's clear and draws, then the UI camera's.
    const TargetContent* screen = RenderDevice::trace().Shows(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->cleared);
    EXPECT_EQ(screen->clearColor, Color(0.5f, 0.4f, 0.3f, 1));
    EXPECT_EQ(screen->records.size(), 5u);  // four draws, then the copy itself

    // A steady frame takes every target from the cache and makes none.
    Frame();
    int64_t made = RenderDevice::counters().targetsMade;
    Frame();
    EXPECT_EQ(RenderDevice::counters().targetsMade, made);
    EXPECT_EQ(pipeline()->GetRenderTexture(eRenderTarget::Main), m);

    // Clearing to the sky: the sky is drawn between the opaque and transparent stages.
    main->clearFlags = CameraClearFlags::Skybox;
    Frame();
    auto lines = Lines(main);
    auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
    EXPECT_LT(at("draw ForwardBase opaque"), at("sky"));
    EXPECT_LT(at("sky"), at("draw ForwardBase alpha"));
    EXPECT_LT(at("sky"), std::ptrdiff_t(lines.size()));
}

TEST_F(ForwardFrame, ACameraWithoutATargetSizeDrawsNothingAndTheOthersGoOn) {
    MakeCameras();
    GameObject* extra = GameObject::Create("Empty");
    auto* empty = extra->AddComponent<Camera>();
    empty->set_rect(Rect(0, 0, 0, 0));  // no pixels
    empty->depth = 5;
    RenderDevice::capabilities().maxTextureSize = 512;  // and the screen is larger than the device makes
    Frame();
    for (auto& r : RenderDevice::trace().records()) EXPECT_NE(r.camera, empty);
    EXPECT_EQ(Logged("render pipeline failed"), 0);
    EXPECT_GE(Logged("AllocRenderTexture: no target of 800x600"), 1);
    RenderDevice::capabilities().maxTextureSize = 16384;
    Frame();
    EXPECT_EQ(Lines(main).back(), "blit M>S");
}

TEST_F(ForwardFrame, CamerasDrawByWholeDepthDifferences) {
    struct Case {
        float a, b;
        int expected;
    };
    render::RenderCameraComparer cmp;
    Camera x, y;
    for (Case c : {Case{-1, 0, -1}, Case{0.2f, 0.7f, 0}, Case{3, 1, 2}, Case{0.5f, -0.4f, 0}}) {
        x.depth = c.a;
        y.depth = c.b;
        EXPECT_EQ(cmp.Compare(&x, &y), c.expected) << c.a << " vs " << c.b;
    }
    // Lights: directional first, then the brighter; point lights by distance to the camera.
    GameObject* g = GameObject::Create("lights");
    auto* sun = g->AddComponent<Light>();
    auto* bright = GameObject::Create("b")->AddComponent<Light>();
    bright->intensity = 2;
    auto* lamp = GameObject::Create("l")->AddComponent<Light>();
    lamp->type = LightType::Point;
    render::RenderLightComparer lights;
    EXPECT_LT(lights.Compare(sun, lamp), 0);
    EXPECT_GT(lights.Compare(sun, bright), 0);
    EXPECT_GT(lights.Compare(nullptr, sun), 0);
    lamp->shadows = LightShadows::Soft;
    auto* near = GameObject::Create("n")->AddComponent<Light>();
    near->type = LightType::Point;
    near->shadows = LightShadows::Soft;
    near->transform()->set_position(Vector3(0, 0, 5));
    lamp->transform()->set_position(Vector3(0, 0, 50));
    lights.camera = GameObject::Create("c")->AddComponent<Camera>();
    EXPECT_LT(lights.Compare(near, lamp), 0);
}

TEST_F(ForwardFrame, ResizingCopiesTheOldPictureAndAGlowTargetIsMadeWhenTheUIDrewFirst) {
    MakeCameras();
    Box(opaque.get(), Vector3(0, 1, 0));
    auto blit = Shader::Parse("shader Hidden/Game/S_Core_ScreenBlit\npass Copy\n", "blit.shader");
    render::Shaders::Cache(blit.get());
    Frame();
    RenderTexture* before = pipeline()->GetRenderTexture(eRenderTarget::Main);
    Screen::SetResolution(640, 480);
    // The UI camera draws first at the new size: it copies the main picture into the new target.
    main->depth = 20;
    Frame();
    RenderTexture* after = pipeline()->GetRenderTexture(eRenderTarget::Main);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->width(), 640);
    // The old Main (back in the cache now) was copied at once into the new one, with alpha.
    auto all = Lines();
    auto copy = std::find(all.begin(), all.end(), "blit T>M");
    ASSERT_NE(copy, all.end());
    EXPECT_LT(copy - all.begin(), std::find(all.begin(), all.end(), "setup") - all.begin());
    for (const TraceRecord& r : RenderDevice::trace().records())
        if (r.kind == TraceKind::Blit && r.material) {
            EXPECT_TRUE(RenderDevice::trace().HasKeyword(r, "ALPHA_ON"));
        }
    // The main camera came after the UI camera, found no glow target, and made one.
    RenderTexture* glow = pipeline()->GetRenderTexture(eRenderTarget::Glow);
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->width(), 640);
    EXPECT_EQ(Lines(main)[1], "target G/D");
}

TEST_F(ForwardFrame, CaptureServesTheLastRequestOnceOnTheMainCameraAndSurvivesAFailingReceiver) {
    MakeCameras();
    std::vector<std::string> calls;
    RenderTexture* got = nullptr;
    Frame();
    pipeline()->CaptureScreen([&](RenderTexture*) { calls.push_back("first"); });
    pipeline()->CaptureScreen([&](RenderTexture* t) {
        calls.push_back("second");
        got = t;
    });
    // Another camera's frame leaves the request pending.
    ui->Render();
    EXPECT_TRUE(calls.empty());
    Frame();
    Frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->width(), 800);
    EXPECT_NE(got, pipeline()->GetRenderTexture(eRenderTarget::Main));
    size_t cached = Core::cachedCount();
    pipeline()->ReleaseCaptureTexture(got);
    EXPECT_EQ(Core::cachedCount(), cached + 1);

    // A receiver that raises: logged, and the copy goes back to the cache.
    int inUse = RenderTexture::temporaryInUse();
    pipeline()->CaptureScreen([](RenderTexture*) { throw std::runtime_error("receiver broke"); });
    Frame();
    EXPECT_EQ(Logged("the callback failed: receiver broke"), 1);
    EXPECT_EQ(Core::cachedCount(), cached + 1);
    EXPECT_EQ(RenderTexture::temporaryInUse(), inUse);
}

TEST_F(ForwardFrame, RefractionRunsOnlyWithEveryConditionMet) {
    MakeCameras(false);
    Box(transparent.get(), Vector3(0, 1, 0));
    struct Case {
        bool host, on, paused;
        int refs;
        bool runs;
    };
    for (Case c :
         {Case{true, true, false, 1, true}, Case{true, true, false, 0, false}, Case{true, false, false, 2, false},
          Case{true, true, true, 1, false}, Case{false, true, false, 1, false}}) {
        host = TestHost();
        host.refractOn = c.on;
        host.refractPaused = c.paused;
        host.refractRefs = c.refs;
        renderServices.postProcessHost = c.host ? &host : nullptr;
        renderServices.Install();
        Frame();
        auto lines = Lines(main);
        bool drew = std::find(lines.begin(), lines.end(), "draw RefractTransparent alpha") != lines.end();
        std::vector<int> events = host.Of("Main");
        bool raised = std::find(events.begin(), events.end(), 7) != events.end();
        EXPECT_EQ(drew, c.runs) << c.host << c.on << c.paused << c.refs;
        EXPECT_EQ(raised, c.runs) << c.host << c.on << c.paused << c.refs;
        if (c.runs) {
            EXPECT_EQ(events, (std::vector<int>{0, 1, 3, 4, 2, 5, 6, 7, 8}));
        }
        EXPECT_EQ(pipeline()->RefractTexture(), nullptr);  // released at the end of the stage
    }
}

// The main light's shadow camera: follows the player (or the main camera), renders the map on
// request in the light's update.
class ShadowFrame : public ForwardFrame {
protected:
    void SetUp() override {
        ForwardFrame::SetUp();
        const char* names[] = {"LocalPlayer", "Player", "Npc", "Monster", "Equip"};
        for (int i = 0; i < 5; ++i) TagManager::SetLayerName(20 + i, names[i]);
        MakeCameras(false);
        main->transform()->set_position(Vector3(0, 5, 0));
        main->transform()->set_rotation(Quaternion::LookRotation(Vector3(0, -0.6f, 0.8f), Vector3::up()));
        GameObject* sun = GameObject::Create("Sun");
        sun->transform()->set_rotation(Quaternion::LookRotation(Vector3(0, -1, 0), Vector3::forward()));
        light = sun->AddComponent<Light>();
        player = GameObject::Create("Player");
        player->transform()->set_position(Vector3(10, 2, 10));
        static GameObject* followed = nullptr;
        followed = player;
        renderServices.followTarget = [] { return followed; };
        renderServices.Install();
        main_light = sun->AddComponent<render::MainLight>();
        main_light->mainLight = light;
    }
    void TearDown() override {
        TagManager::Reset();
        ForwardFrame::TearDown();
    }
    const TraceRecord* ShadowDraw() const {
        for (auto& r : RenderDevice::trace().records())
            if (r.kind == TraceKind::DrawRenderer && Shader::ShaderTagName(r.passName) == "CastShadow") return &r;
        return nullptr;
    }
    Light* light = nullptr;
    GameObject* player = nullptr;
    render::MainLight* main_light = nullptr;
};

TEST_F(ShadowFrame, HighModeDrawsTheFullMapFromTheFiveLayersAheadOfThePlayer) {
    Box(opaque.get(), Vector3(10, 2, 13), 21);  // "Player"
    Box(opaque.get(), Vector3(10, 2, 13), 3);  // a layer the map leaves out
    Frame();  // Disable: the light does nothing, the camera renders nothing, not even culling
    Camera* shadow = main_light->shadowCamera();
    ASSERT_NE(shadow, nullptr);
    EXPECT_FALSE(shadow->enabled());
    EXPECT_EQ(shadow->farClipPlane, 80);
    EXPECT_EQ(ShadowDraw(), nullptr);
    EXPECT_EQ(Core::MainLight(), light);
    int setups = 0;
    for (auto& r : RenderDevice::trace().records()) setups += r.camera == shadow;
    EXPECT_EQ(setups, 0);

    Core::SetShadowMapMode(eShadowMapMode::High);
    Frame();
    EXPECT_EQ(shadow->orthographicSize, 10);
    EXPECT_EQ(shadow->cullingMask, (31 << 20));
    EXPECT_FALSE(shadow->enabled());
    // Focus: the player moved 4.5 along the main camera's view, at the player's height; the
    // camera 30 above it against the light's direction.
    EXPECT_NEAR((shadow->transform()->position() - Vector3(10, 32, 13.6f)).magnitude(), 0, 1e-3);
    EXPECT_EQ(Shader::GetGlobalVector(render::ShaderIDs::ShadowParams), Vector4(0.38f, 14, 5, 6));
    EXPECT_EQ(Shader::GetGlobalVector(render::ShaderIDs::ShadowCenter), Vector4(10, 2, 10, 0));
    RenderTexture* map = pipeline()->shadowTarget(0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->width(), 1024);
    EXPECT_EQ(map->format(), RenderTextureFormat::RHalf);
    EXPECT_EQ(Shader::GetGlobalTexture(render::ShaderIDs::ShadowTexture), map);
    EXPECT_EQ(Shader::GetGlobalVector(render::ShaderIDs::ShadowTextureSize),
              Vector4(1024, 1024, 1.0f / 1024, 1.0f / 1024));
    const TraceRecord* draw = ShadowDraw();
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->colors[0].texture, map);
    int shadowDraws = 0;
    for (auto& r : RenderDevice::trace().records())
        shadowDraws += r.kind == TraceKind::DrawRenderer && r.camera == shadow;
    EXPECT_EQ(shadowDraws, 1);  // the box on layer 3 is not in the map
    EXPECT_EQ(main_light->followed(), player->transform());

    // Middle: the local player's layer alone, a third of the view, half the map, centred on the
    // player; the 1024 targets go back and 512 ones come.
    Core::SetShadowMapMode(eShadowMapMode::Middle);
    Frame();
    EXPECT_EQ(Core::ShadowMapSize(), 1024);
    EXPECT_NEAR(shadow->orthographicSize, 3, 1e-5);
    EXPECT_EQ(shadow->cullingMask, 1 << 20);
    EXPECT_EQ(pipeline()->shadowTarget(0)->width(), 512);
    EXPECT_NEAR((shadow->transform()->position() - Vector3(10, 32, 10)).magnitude(), 0, 1e-3);
    EXPECT_EQ(Core::cachedCount(), 2u);

    // Compatibility: the map in the default colour format.
    Core::SetShadowCompatibility(true);
    main_light->shadowMapSize = render::eShadowMapSize::Size_256x256;
    Core::SetShadowMapMode(eShadowMapMode::Low);
    Frame();
    EXPECT_EQ(pipeline()->shadowTarget(0)->width(), 128);
    EXPECT_EQ(pipeline()->shadowTarget(0)->format(), RenderTextureFormat::Default);
}

TEST_F(ShadowFrame, WithoutAFollowTargetTheMainCameraIsFollowedAndDestroyingDropsTheLight) {
    renderServices.followTarget = nullptr;  // the client's: the main manager's third-person target
    renderServices.Install();
    // Fresh asset-layer state for the rest of the test: no main camera manager until ours prepares.
    engine::Runtime assetsState{assets::AssetsStates()};
    Frame();  // the light starts
    // Shadows off: a shadow render asked for directly draws nothing, not even a set-up.
    pipeline()->RenderShadow(main_light->shadowCamera());
    for (auto& r : RenderDevice::trace().records()) EXPECT_NE(r.camera, main_light->shadowCamera());
    // Without a main camera manager the follow target is not asked for.
    Core::SetShadowMapMode(eShadowMapMode::Low);
    Frame();
    EXPECT_EQ(main_light->followed(), nullptr);  // and no camera tagged main either
    manager->Prepare();
    main_light->shadowOrthoSize = 2;
    Frame();
    Frame();
    EXPECT_EQ(main_light->followed(), main->transform());
    EXPECT_EQ(main_light->shadowCamera()->orthographicSize, 1);  // 0.6 clamped to 1
    // A third-person controller on the main manager: its target is followed.
    auto tps = std::make_shared<assets::TPSCameraController>();
    tps->IsEnabled = false;  // only its target matters here
    tps->SetFollowTarget(player);
    manager->SetController(tps);
    Frame();
    EXPECT_EQ(main_light->followed(), player->transform());
    manager->SetController(nullptr);
    DestroyImmediate(main_light->gameObject());
    EXPECT_EQ(Core::MainLight(), nullptr);
}

}  // namespace
