// The pipeline as the game's binder hands it to scripts: its operations, the keyword-name fields,
// the process-wide properties and the shadow mode enumeration.
#include <memory>
#include <string>

#include "PipelineFixture.h"
#include "app/host/LuaBinder.h"
#include "engine/render/Light.h"
#include "engine/scene/GameObject.h"
#include "engine/script/LuaState.h"
#include "render/ForwardRenderPipeline.h"

using namespace vantor;
using namespace vantor::engine;
using Core = render::RenderPipelineCore;

namespace {

// Drives the render pipeline from Lua and checks the effect on the native side. SetUp binds a
// fresh Lua state and creates a forward pipeline, so RenderPipelineCore.Instance exists before a
// chunk runs. The tests send chunks through Eval, which hands back the Lua global r, and then
// compare that value or the static state and keywords behind Core. Results that a later chunk must
// read are kept in Lua globals, because locals end with their chunk.
class PipelineScript : public pipelinetest::PipelineFixture {
protected:
    void SetUp() override {
        PipelineFixture::SetUp();
        S = std::make_unique<LuaState>();
        app::LuaAutoBinder::Bind(*S);
        asset.SetPipelineMode(render::eRenderPipelineMode::Forward);
        asset.InternalCreatePipeline();
    }
    // The Lua state closes before the base fixture is torn down, the reverse of the order in
    // SetUp.
    void TearDown() override {
        S.reset();
        PipelineFixture::TearDown();
    }
    // The result travels through the global r, not through a return value, so a chunk that leaves
    // r alone yields what an earlier chunk stored there. The pop removes the value that
    // lua_getglobal pushed and keeps the stack level.
    Variant Eval(const std::string& code) {
        S->DoString(code);
        lua_getglobal(S->L(), "r");
        Variant v = S->ToAny(-1);
        lua_pop(S->L(), 1);
        return v;
    }
    std::unique_ptr<LuaState> S;
    render::RenderPipelineCoreAsset asset;
};

TEST_F(PipelineScript, StateKeywordsAndEnumeration) {
    // With one decimal digit per mode, 3210 pins down all four values at once: High is 0, Middle
    // 1, Low 2 and Disable 3.
    EXPECT_EQ(Eval("r = eShadowMapMode.High + eShadowMapMode.Middle * 10 + eShadowMapMode.Low * 100 + "
                   "eShadowMapMode.Disable * 1000")
                  .AsInt(),
              3210);
    Eval(
        "local P = RenderPipelineCore\n"
        "P.MacroName_ShadowOn = 'MY_SHADOW'\n"
        "P.ShadowMapMode = eShadowMapMode.High\n"
        "P.ShadowMapSize = 512\n"
        "P.EnabledLightMap = false\n"
        "P.ShadowCompatibility = true\n"
        "P.SceneTintColor = Color.New(0.5, 0.5, 0.5, 1)\n"
        "P.EnableKeyword('FROM_SCRIPT')\n"
        "r = P.Instance ~= nil and P.MacroName_UseShadowHigh == 'USE_SHADOW_HIGH' and P.ShadowMapMode == "
        "eShadowMapMode.High");
    EXPECT_TRUE(Eval("r = r").AsBool());
    // The keyword was renamed before the mode was set, so shadows go on under MY_SHADOW and
    // SHADOW_ON stays off.
    EXPECT_TRUE(On("MY_SHADOW"));
    EXPECT_FALSE(On("SHADOW_ON"));
    EXPECT_TRUE(On("USE_SHADOW_HIGH"));
    EXPECT_EQ(Core::ShadowMapSize(), 512);
    EXPECT_FALSE(On("LIGHTMAP_ON"));
    EXPECT_TRUE(On("SHADOW_COMPATIBILITY_ON"));
    EXPECT_EQ(Core::SceneTintColor(), Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_TRUE(On("FROM_SCRIPT"));
    Eval("RenderPipelineCore.DisableKeyword('FROM_SCRIPT')");
    EXPECT_FALSE(On("FROM_SCRIPT"));
    // Instance and RefractTexture are read-only.
    EXPECT_THROW(S->DoString("RenderPipelineCore.Instance = nil"), std::exception);

    GameObject* g = GameObject::Create("sun");
    auto* light = g->AddComponent<Light>();
    S->Push(Variant(static_cast<Object*>(light)));
    lua_setglobal(S->L(), "sun");
    Eval("RenderPipelineCore.MainLight = sun; r = RenderPipelineCore.MainLight == sun");
    EXPECT_EQ(Core::MainLight(), light);
}

// Formats and targets go by number (7: the default colour format; 0: eRenderTarget.Main).
TEST_F(PipelineScript, TargetsFromTheCacheAndTheInstanceOperations) {
    // The second request matches the released target in size and format, so it gets the same one
    // back from the cache. Later b is swapped out of its slot before it is released, so the
    // pipeline does not keep a target that has gone to the cache.
    Eval(
        "local P = RenderPipelineCore\n"
        "local a = P.AllocRenderTexture(64, 32, 7)\n"
        "P.ReleaseRenderTexture(a)\n"
        "local b = P.AllocRenderTexture(64, 32, 7)\n"
        "same = a == b\n"
        "none = P.AllocRenderTexture(0, 32, 7) == nil\n"
        "local old = P.Instance:SwapRenderTexture(0, b)  -- eRenderTarget.Main\n"
        "swapped = old == nil and P.Instance:GetRenderTexture(0) == b\n"
        "back = P.Instance:SwapRenderTexture(0, nil) == b\n"
        "P.ReleaseRenderTexture(b)\n"
        "refract = P.Instance:AllocRefractTexture() == nil and P.Instance.RefractTexture == nil\n"
        "P.Instance:ReleaseRefractTexture()\n"
        "P.Instance:OnUpdate(); P.Instance:Active(); P.Instance:RenderShadow(nil)\n"
        "P.ScreenBlit(nil, nil, nil, false)\n"
        "P.SetEmitWorldGeometryForSceneView(function(cam) end)\n"
        "P.CacheRenderTexturesEnabled = false\n"
        "r = P.CacheRenderTexturesEnabled");
    EXPECT_TRUE(Eval("r = same").AsBool());
    EXPECT_TRUE(Eval("r = none").AsBool());
    EXPECT_TRUE(Eval("r = swapped").AsBool());
    EXPECT_TRUE(Eval("r = back").AsBool());
    EXPECT_TRUE(Eval("r = refract").AsBool());
    EXPECT_FALSE(Eval("r = RenderPipelineCore.CacheRenderTexturesEnabled").AsBool());
    // The script released b while caching was still on, so 0 shows that no target is left waiting
    // once it is off.
    EXPECT_EQ(Core::cachedCount(), 0u);
    EXPECT_TRUE(bool(Core::EmitWorldGeometryForSceneView()));
    // Releasing a target twice from a script is refused, not cached twice.
    Eval(
        "RenderPipelineCore.CacheRenderTexturesEnabled = true\n"
        "local t = RenderPipelineCore.AllocRenderTexture(16, 16, 7)\n"
        "RenderPipelineCore.ReleaseRenderTexture(t); RenderPipelineCore.ReleaseRenderTexture(t)");
    EXPECT_EQ(Core::cachedCount(), 1u);
    // Only the second release logs. Two cache entries for t would let two later allocations
    // receive the same target.
    EXPECT_EQ(Logged("was given back already"), 1);
}

}  // namespace
