#include <algorithm>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "support/TestTypes.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/player/Player.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

// Records what the frame's pipeline would: per camera, a prepare buffer (a temporary drawn into,
// released mid-buffer, then copied to the camera target), opaque renderers with two listed passes,
// the sky, transparent renderers back to front.
class TestPipeline final : public RenderPipeline {
public:
    static inline int renders = 0;
    static inline std::vector<std::string> cameraNames;
    void Render(ScriptableRenderContext& ctx, std::span<Camera* const> cameras) override {
        ++renders;
        static const int tmp = Shader::PropertyToID("_PrepareTemp");
        for (Camera* cam : cameras) {
            cameraNames.push_back(cam->gameObject()->name());
            ScriptableCullingParameters p;
            if (!ctx.TryGetCullingParameters(cam, p)) continue;
            CullingResults& cull = ctx.Cull(p);
            ctx.SetupCameraProperties(cam);
            buffer.Clear();
            buffer.name = "Prepare";
            buffer.BeginSample("Prepare");
            buffer.GetTemporaryRT(tmp, 64, 32, 0, RenderTextureFormat::ARGBHalf);
            buffer.SetRenderTarget(RenderTargetIdentifier(tmp));
            buffer.ClearRenderTarget(true, true, Color(1, 0, 0, 1));
            buffer.ReleaseTemporaryRT(tmp);
            buffer.Blit(RenderTargetIdentifier(tmp), RenderTargetIdentifier::CameraTarget());
            buffer.EndSample("Prepare");
            ctx.ExecuteCommandBuffer(buffer);
            buffer.Clear();  // the context has its own copy
            DrawingSettings opaque(Shader::ShaderTagId("Forward"), SortingCriteria::CommonOpaque);
            opaque.SetShaderPassName(1, Shader::ShaderTagId("Outline"));
            ctx.DrawRenderers(cull, opaque, FilteringSettings::Opaque());
            ctx.DrawSkybox(cam);
            DrawingSettings transparent(Shader::ShaderTagId("Forward"), SortingCriteria::CommonTransparent);
            ctx.DrawRenderers(cull, transparent, FilteringSettings::Transparent());
            ctx.Submit();
        }
    }
    CommandBuffer buffer;
};

class TestPipelineAsset final : public RenderPipelineAsset {
    VANTOR_OBJECT(TestPipelineAsset, RenderPipelineAsset)
public:
    std::unique_ptr<RenderPipeline> CreatePipeline() override { return std::make_unique<TestPipeline>(); }
};

// Renders a disabled camera on demand from Update.
class OnDemandRender : public Behaviour {
    VANTOR_OBJECT(OnDemandRender, Behaviour)
public:
    GameObject* cameraNode = nullptr;

protected:
    void Update() override {
        if (auto* c = cameraNode ? cameraNode->GetComponent<Camera>() : nullptr) c->Render();
    }
};

// Counts "will render" calls.
class WillRenderProbe : public Behaviour, public RenderObjectListener {
    VANTOR_OBJECT(WillRenderProbe, Behaviour)
public:
    int calls = 0;
    void OnWillRenderObject() override { ++calls; }
};

}  // namespace

VANTOR_DEFINE_TYPE(TestPipelineAsset, "TestPipelineAsset")
void TestPipelineAsset::Bind(ClassBuilder<TestPipelineAsset>&) {}
VANTOR_DEFINE_TYPE(OnDemandRender, "OnDemandRender")
void OnDemandRender::Bind(ClassBuilder<OnDemandRender>& b) { b.Field("cameraNode", &OnDemandRender::cameraNode); }
VANTOR_DEFINE_TYPE(WillRenderProbe, "WillRenderProbe")
void WillRenderProbe::Bind(ClassBuilder<WillRenderProbe>&) {}
VANTOR_TEST_TYPES(TestPipelineAsset, OnDemandRender, WillRenderProbe);

namespace {

using rendertest::RenderFixture;
using rendertest::TempDir;

std::string Node(const char* name, int layer, float z, const char* material, const std::string& extra = "") {
    return std::string(R"({"name": ")") + name + R"(", "layer": )" + std::to_string(layer) +
           R"(, "transform": {"position": [0, 0, )" + std::to_string(z) + R"(]}, "components": [)" +
           R"({"type": "MeshFilter", "fields": {"meshName": "Cube"}},)" +
           R"({"type": "MeshRenderer", "fields": {"materialName": ")" + material + R"("}})" + extra + "]}";
}

struct ScenePipeline : RenderFixture {
    TempDir content;
    void SetUp() override {
        RenderFixture::SetUp();
        TestPipeline::renders = 0;
        TestPipeline::cameraNames.clear();
        // The lit shader declares Outline first: the pipeline's list order must win.
        content.Put("Resources/Shaders/lit.shader", "shader Test/Lit\nqueue 2000\npass Outline\npass Forward\n");
        content.Put("Resources/Shaders/glass.shader", "# transparent\nshader Test/Glass\nqueue 3000\npass Forward\n");
        content.Put("Resources/Materials/stone.mat",
                    R"({"shader": "Test/Lit", "keywords": ["DISSOLVE_ON"], "colors": {"_Color": [0.5, 0.5, 0.5, 1]}})");
        content.Put("Resources/Materials/glass.mat", R"({"shader": "Test/Glass", "floats": {"_Alpha": 0.25}})");
        std::string objects =
            std::string("[") +
            R"({"name": "Main", "tag": "MainCamera", "components": [{"type": "Camera", "fields": {"cullingMask": 257}}]},)" +
            R"({"name": "Probe", "transform": {"position": [0, 0, 30]}, "components": [{"type": "Camera", "fields": {"enabled": false, "cullingMask": 1}}]},)" +
            R"({"id": 9, "name": "Driver", "components": [{"type": "OnDemandRender", "fields": {"cameraNode": {"ref": 10}}}]},)" +
            Node("stoneFar", 0, 20, "Materials/stone") + "," +
            Node("stoneNear", 0, 5, "Materials/stone", R"(, {"type": "WillRenderProbe"})") + "," +
            Node("onLayer9", 9, 5, "Materials/stone") + "," + Node("behind", 0, -10, "Materials/stone") + "," +
            Node("glassNear", 8, 4, "Materials/glass") + "," + Node("glassFar", 8, 15, "Materials/glass") + "]";
        // The probe camera node gets id 10 for the driver's reference.
        size_t at = objects.find(R"({"name": "Probe")");
        objects.insert(at + 1, R"("id": 10, )");
        content.Put("scenes/Main.scene.json",
                    R"({"format": "vantor-scene", "version": 1, "objects": )" + objects + "}");
        ContentFolder::Mount(content.dir.string());
        Resources::SetRoot((content.dir / "Resources").string());
        // Loaded before the scene, so the materials find them by name.
        ASSERT_TRUE(Resources::Load<Shader>("Shaders/lit"));
        ASSERT_TRUE(Resources::Load<Shader>("Shaders/glass"));
    }
    void TearDown() override { RenderFixture::TearDown(); }

    // "node:pass" for each draw of one camera, in trace order.
    static std::vector<std::string> Draws(const std::string& camera) {
        std::vector<std::string> out;
        for (const TraceRecord& r : RenderDevice::trace().records())
            if (r.kind == TraceKind::DrawRenderer && r.camera && r.camera->gameObject()->name() == camera)
                out.push_back(r.renderer->gameObject()->name() + ":" + Shader::ShaderTagName(r.passName));
        return out;
    }
    static const TraceRecord* FirstDraw(const std::string& node) {
        for (const TraceRecord& r : RenderDevice::trace().records())
            if (r.kind == TraceKind::DrawRenderer && r.renderer->gameObject()->name() == node) return &r;
        return nullptr;
    }
};

TEST_F(ScenePipeline, TheFrameTraceShowsCullingPassesSortingKeywordsValuesTemporariesAndCounters) {
    TestPipelineAsset asset;
    GraphicsSettings::set_renderPipelineAsset(&asset);
    Shader::EnableKeyword("FOG_ON");
    SceneManager::LoadScene("Main");
    auto* near = GameObject::Find("stoneNear")->GetComponent<MeshRenderer>();
    MaterialPropertyBlock block;
    block.SetVector(Shader::PropertyToID("_Tint"), Vector4(0, 1, 0, 1));
    near->SetPropertyBlock(block);

    Player player;
    clock->Advance(1.0 / 30);
    player.RunFrame();

    // Step 7 called the pipeline once with the enabled camera; the probe camera rendered on
    // demand from Update, earlier in the same frame, alone.
    EXPECT_EQ(TestPipeline::renders, 2);
    EXPECT_EQ(TestPipeline::cameraNames, (std::vector<std::string>{"Probe", "Main"}));
    EXPECT_EQ(RenderDevice::trace().frame(), Time::frameCount());

    // Layer 9 is outside the mask (257 = layers 0 and 8), "behind" outside the frustum. Opaque:
    // front to back within one material, both listed passes in list order; transparent: back to front.
    EXPECT_EQ(Draws("Main"), (std::vector<std::string>{"stoneNear:Forward", "stoneNear:Outline", "stoneFar:Forward",
                                                       "stoneFar:Outline", "glassFar:Forward", "glassNear:Forward"}));
    // The probe (layer 0 only, at z 30 looking further on) sees nothing of the scene, but its
    // render is in this frame's trace, before Main's.
    EXPECT_TRUE(Draws("Probe").empty());
    std::vector<std::string> setups;
    for (const TraceRecord& r : RenderDevice::trace().records())
        if (r.kind == TraceKind::SetupCamera) setups.push_back(r.camera->gameObject()->name());
    EXPECT_EQ(setups, (std::vector<std::string>{"Probe", "Main"}));
    EXPECT_TRUE(near->isVisible());
    EXPECT_FALSE(GameObject::Find("onLayer9")->GetComponent<MeshRenderer>()->isVisible());
    EXPECT_FALSE(GameObject::Find("behind")->GetComponent<MeshRenderer>()->isVisible());
    EXPECT_EQ(GameObject::Find("stoneNear")->GetComponent<WillRenderProbe>()->calls, 1);

    // Keywords are the global ones and the material's; values the block's over the material's.
    const FrameTrace& t = RenderDevice::trace();
    const TraceRecord* d = FirstDraw("stoneNear");
    ASSERT_TRUE(d);
    EXPECT_TRUE(t.HasKeyword(*d, "DISSOLVE_ON"));
    EXPECT_TRUE(t.HasKeyword(*d, "FOG_ON"));
    EXPECT_EQ(t.Keywords(*d).size(), 2u);
    ASSERT_TRUE(t.Value(*d, Shader::PropertyToID("_Tint")));
    EXPECT_EQ(t.Value(*d, Shader::PropertyToID("_Tint"))->AsVector(), Vector4(0, 1, 0, 1));
    EXPECT_FLOAT_EQ(t.Value(*d, Shader::PropertyToID("_Color"))->f[0], 0.5f);
    const TraceRecord* far = FirstDraw("stoneFar");
    EXPECT_EQ(t.Value(*far, Shader::PropertyToID("_Tint")), nullptr);  // no block there
    EXPECT_EQ(FirstDraw("glassNear")->shader->name(), "Test/Glass");
    EXPECT_EQ(FirstDraw("glassNear")->colors[0].width, 800);  // the screen

    // The temporary released mid-buffer was still there for the blit, and the screen shows its
    // red clear followed by the draws.
    const TargetContent* screen = t.Shows(nullptr);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->cleared);
    EXPECT_EQ(screen->clearColor, Color(1, 0, 0, 1));
    int blits = 0;
    for (const TraceRecord& r : t.records())
        if (r.kind == TraceKind::Blit && r.camera->gameObject()->name() == "Main") {
            ++blits;
            EXPECT_EQ(r.source.width, 64);
            EXPECT_EQ(r.source.format, RenderTextureFormat::ARGBHalf);
            EXPECT_EQ(RenderDevice::NameOf(r.bufferName), "Prepare");
            EXPECT_EQ(r.sampleDepth, 1);
        }
    EXPECT_EQ(blits, 1);
    EXPECT_EQ(RenderDevice::counters().drawsThisFrame, 6 + 2);  // renderers + one blit per camera
    // The probe's temporary, still named after its release, lived to the end of the frame: Main
    // needed another one.
    EXPECT_EQ(RenderDevice::counters().targetsMade, 2);
    EXPECT_EQ(RenderDevice::counters().targetsReleased, 2);
    EXPECT_EQ(RenderTexture::temporaryInUse(), 0);

    // A steady second frame makes no new target.
    clock->Advance(1.0 / 30);
    player.RunFrame();
    EXPECT_EQ(RenderDevice::counters().targetsMade, 2);
    EXPECT_EQ(Draws("Main").size(), 6u);
}

TEST_F(ScenePipeline, FailedCullingParametersSkipTheCameraAndNoPipelineKeepsTheOldCameraRender) {
    SceneManager::LoadScene("Main");
    Player player;
    clock->Advance(1.0 / 30);
    int preCull = 0;
    Camera::onPreCull().Add([&](Camera*) { ++preCull; });
    player.RunFrame();  // no pipeline: nothing recorded; the on-demand render is the old one
    EXPECT_TRUE(RenderDevice::trace().records().empty());
    EXPECT_EQ(preCull, 1);

    TestPipelineAsset asset;
    GraphicsSettings::set_renderPipelineAsset(&asset);
    ScriptableRenderContext::failCulling() = true;
    clock->Advance(1.0 / 30);
    player.RunFrame();
    EXPECT_EQ(TestPipeline::renders, 2);
    EXPECT_TRUE(Draws("Main").empty());
    EXPECT_EQ(preCull, 1);  // the pipeline rendered the probe, not the old path
}

// What one camera of a frame saw stays visible through a later camera's cull (the UI camera culls
// after the main one); the next frame's first cull starts afresh.
class CullVisibility : public RenderFixture {};

TEST_F(CullVisibility, ARendererSeenByAnyCameraOfTheFrameIsVisibleUntilTheNextFramesCull) {
    SceneManager::CreateScene("Cull");
    auto camera = [](const char* name, int mask) {
        Camera* c = GameObject::Create(name)->AddComponent<Camera>();
        c->cullingMask = mask;
        return c;
    };
    Camera* world = camera("world", 1);
    Camera* ui = camera("ui", 32);
    GameObject* cube = GameObject::Create("cube");
    cube->transform()->set_position(Vector3(0, 0, 5));
    cube->AddComponent<MeshFilter>()->set_sharedMesh(Mesh::Cube());
    auto* r = cube->AddComponent<MeshRenderer>();
    ScriptableRenderContext ctx;
    auto cull = [&](Camera* c) {
        ScriptableCullingParameters p;
        ASSERT_TRUE(ctx.TryGetCullingParameters(c, p));
        ctx.Cull(p);
    };
    Time::BeginFrame();
    cull(world);
    cull(ui);
    EXPECT_TRUE(r->isVisible());
    Time::EndFrame();
    Time::BeginFrame();
    cull(ui);
    EXPECT_FALSE(r->isVisible());
    cull(world);
    EXPECT_TRUE(r->isVisible());
    Time::EndFrame();
}

// A line's positions as drawn and each draw's matrix are in the trace; meshes are counted while alive.
TEST_F(ScenePipeline, ALinesPositionsAndEachDrawsMatrixAreInTheTrace) {
    TestPipelineAsset asset;
    GraphicsSettings::set_renderPipelineAsset(&asset);
    SceneManager::LoadScene("Main");
    auto* line = GameObject::Create("line")->AddComponent<LineRenderer>();
    line->set_sharedMaterial(Resources::Load<Material>("Materials/stone"));
    line->set_positionCount(3);
    const std::vector<Vector3> at = {{0, 0, 5}, {1, 0, 6}, {2, 1, 7}};
    for (int i = 0; i < 3; ++i) line->SetPosition(i, at[size_t(i)]);
    EXPECT_THROW(line->SetPosition(3, {}), ArgumentError);
    EXPECT_THROW(line->set_positionCount(-1), ArgumentError);
    Player player;
    clock->Advance(1.0 / 30);
    player.RunFrame();
    const TraceRecord* r = FirstDraw("line");
    ASSERT_NE(r, nullptr);
    std::span<const Vector3> drawn = RenderDevice::trace().Points(*r);
    EXPECT_EQ(std::vector<Vector3>(drawn.begin(), drawn.end()), at);
    const TraceRecord* stone = FirstDraw("stoneNear");
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(stone->matrix.GetPosition(), Vector3(0, 0, 5));
    EXPECT_TRUE(RenderDevice::trace().Points(*stone).empty());
    // Disabled, it is not drawn.
    line->set_enabled(false);
    clock->Advance(1.0 / 30);
    player.RunFrame();
    EXPECT_EQ(FirstDraw("line"), nullptr);

    const int64_t live = RenderDevice::counters().meshesLive(), made = RenderDevice::counters().meshesMade;
    {
        Mesh baked;
        EXPECT_EQ(RenderDevice::counters().meshesLive(), live + 1);
    }
    EXPECT_EQ(RenderDevice::counters().meshesLive(), live);
    EXPECT_EQ(RenderDevice::counters().meshesMade, made + 1);
}

}  // namespace
