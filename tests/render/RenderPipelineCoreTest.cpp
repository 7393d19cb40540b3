// The pipeline's process-wide state: shadow and light-map keywords, the render-target cache with
// its timed release, the pools and the asset that makes the pipeline.
#include <vector>

#include "PipelineFixture.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderTexture.h"
#include "engine/assets/TextAsset.h"
#include "render/ForwardRenderPipeline.h"
#include "render/RenderPipelineService.h"

using namespace vantor;
using namespace vantor::engine;
using render::eShadowMapMode;
using render::RenderPipelineCore;
using Core = render::RenderPipelineCore;

namespace {

using PipelineCore = pipelinetest::PipelineFixture;

// The steps form a chain, each starting from the state the one before left, so their order
// matters. Disable after Low shows that only SHADOW_ON is dropped, and High after Disable shows
// that the old level keyword is cleared when a new one is set.
TEST_F(PipelineCore, ShadowModeSwitchesItsKeywordsOnlyOnChange) {
    struct Step {
        eShadowMapMode mode;
        bool shadowOn, high, middle, low;
    };
    const Step steps[] = {
        {eShadowMapMode::Low, true, false, false, true},
        {eShadowMapMode::Disable, false, false, false, true},  // the level keyword stays
        {eShadowMapMode::High, true, true, false, false},
        {eShadowMapMode::Middle, true, false, true, false},
    };
    EXPECT_FALSE(On("SHADOW_ON"));
    for (const Step& s : steps) {
        Core::SetShadowMapMode(s.mode);
        EXPECT_EQ(Core::ShadowMapMode(), s.mode);
        // The mode is printed on failure because all steps share these lines.
        EXPECT_EQ(On("SHADOW_ON"), s.shadowOn) << int(s.mode);
        EXPECT_EQ(On("USE_SHADOW_HIGH"), s.high) << int(s.mode);
        EXPECT_EQ(On("USE_SHADOW_MIDDLE"), s.middle) << int(s.mode);
        EXPECT_EQ(On("USE_SHADOW_LOW"), s.low) << int(s.mode);
    }
    // The same value again changes nothing, even a keyword switched behind the pipeline's back.
    Shader::DisableKeyword("USE_SHADOW_MIDDLE");
    // The setter compares with the stored mode and returns early. Code that switches these
    // keywords directly will not be corrected by setting the same mode again.
    Core::SetShadowMapMode(eShadowMapMode::Middle);
    EXPECT_FALSE(On("USE_SHADOW_MIDDLE"));
    // Renamed keywords are the ones switched.
    Core::MacroName().ShadowOn = "MY_SHADOWS";
    // Disable now switches MY_SHADOWS off and leaves SHADOW_ON as the Middle step set it, which
    // shows that the names are read from MacroName() at each change.
    Core::SetShadowMapMode(eShadowMapMode::Disable);
    EXPECT_TRUE(On("SHADOW_ON"));

    Core::SetEnabledLightMap(true);
    EXPECT_TRUE(On("LIGHTMAP_ON"));
    Shader::DisableKeyword("LIGHTMAP_ON");
    // Same early return as the shadow mode: the keyword switched off by hand stays off. The
    // compatibility setter below has no such check and puts its keyword back.
    Core::SetEnabledLightMap(true);  // unchanged: nothing switched
    EXPECT_FALSE(On("LIGHTMAP_ON"));
    Core::SetShadowCompatibility(true);
    Shader::DisableKeyword("SHADOW_COMPATIBILITY_ON");
    Core::SetShadowCompatibility(true);  // switched again every time
    EXPECT_TRUE(On("SHADOW_COMPATIBILITY_ON"));

    Core::SetSceneTintColor(Color(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(Shader::GetGlobalVector(Shader::PropertyToID("_SceneTintColor")), Vector4(0.5f, 0.25f, 1, 1));
}

TEST_F(PipelineCore, CacheKeysKeepSizesAndFormatsApart) {
    // The key is width + height * 8192 + format << 26, so width and height have 13 bits each. 256
    // by 128 in the default format gives 1048832.
    EXPECT_EQ(Core::CalcRenderTextureMask(256, 128, RenderTextureFormat::Default), 256u + 128u * 8192u);
    EXPECT_EQ(Core::CalcRenderTextureMask(256, 128, RenderTextureFormat::Depth),
              256u + 128u * 8192u + (uint32_t(RenderTextureFormat::Depth) << 26));
    // The numeric key collides for large sizes; the lists do not.
    EXPECT_EQ(Core::CalcRenderTextureMask(8200, 100, RenderTextureFormat::Default),
              Core::CalcRenderTextureMask(8, 101, RenderTextureFormat::Default));
    // 8200 + 100 * 8192 and 8 + 101 * 8192 are both 827400. With the wide target waiting in the
    // cache, a lookup by that number alone would return it for the 8 by 101 request.
    RenderTexture* wide = Core::AllocRenderTexture(8200, 100, RenderTextureFormat::Default);
    Core::ReleaseRenderTexture(wide);
    RenderTexture* small = Core::AllocRenderTexture(8, 101, RenderTextureFormat::Default);
    EXPECT_NE(small, wide);
    EXPECT_EQ(small->width(), 8);
    // The wide target is still cached under its own size, so the request for 8 by 101 neither took
    // nor dropped it.
    EXPECT_EQ(Core::AllocRenderTexture(8200, 100, RenderTextureFormat::Default), wide);
    RenderTexture* depth = Core::AllocRenderTexture(256, 128, RenderTextureFormat::Depth);
    // The format decides the depth bits: 24 for a depth target, none for a colour one.
    EXPECT_EQ(depth->depth(), 24);
    EXPECT_EQ(Core::AllocRenderTexture(256, 128, RenderTextureFormat::Default)->depth(), 0);
}

TEST_F(PipelineCore, CacheHandsBackTheLastReturnedFirstAndRecyclesRecords) {
    RenderTexture* a = Core::AllocRenderTexture(64, 32, RenderTextureFormat::Default);
    RenderTexture* b = Core::AllocRenderTexture(64, 32, RenderTextureFormat::Default);
    ASSERT_NE(a, b);
    Core::ReleaseRenderTexture(a);
    // Returned after a, so b comes out first: each list works as a stack.
    Core::ReleaseRenderTexture(b);
    EXPECT_EQ(Core::cachedCount(), 2u);
    EXPECT_EQ(Core::AllocRenderTexture(64, 32, RenderTextureFormat::Default), b);
    EXPECT_EQ(Core::AllocRenderTexture(64, 32, RenderTextureFormat::Default), a);
    // Taking a target out of the cache empties its record, which goes to a free list for the next
    // release instead of being deleted. Two targets taken, two records free.
    EXPECT_EQ(Core::freeRecordCount(), 2u);
    int64_t made = RenderDevice::counters().targetsMade;
    Core::ReleaseRenderTexture(a);
    EXPECT_EQ(Core::freeRecordCount(), 1u);  // a record from the free list
    EXPECT_EQ(Core::AllocRenderTexture(64, 32, RenderTextureFormat::Default), a);
    // The round trip through the cache made no new target on the device.
    EXPECT_EQ(RenderDevice::counters().targetsMade, made);
}

TEST_F(PipelineCore, ReleasesThatWouldShareATargetAreRefused) {
    RenderTexture* a = Core::AllocRenderTexture(64, 32, RenderTextureFormat::Default);
    Core::ReleaseRenderTexture(a);
    // The second release is refused and logged, leaving one entry. A second entry would hand the
    // same target to two users.
    Core::ReleaseRenderTexture(a);  // twice
    EXPECT_EQ(Core::cachedCount(), 1u);
    EXPECT_EQ(Logged("was given back already"), 1);
    // Otherwise one target would serve both of these.
    RenderTexture* first = Core::AllocRenderTexture(64, 32, RenderTextureFormat::Default);
    // The cache held one target and the line above took it, so this one must be newly made.
    RenderTexture* second = Core::AllocRenderTexture(64, 32, RenderTextureFormat::Default);
    EXPECT_NE(first, second);

    // Made directly rather than by AllocRenderTexture, so the cache does not own it and must not
    // hand it out or release it while this test still does.
    RenderTexture own(64, 32, 0);
    Core::ReleaseRenderTexture(&own);  // not a temporary: never cached, never released
    EXPECT_EQ(Core::cachedCount(), 0u);
    EXPECT_EQ(Logged("is not a target taken from the cache"), 1);
    Core::ReleaseRenderTexture(nullptr);  // nothing, silently

    // A zero side, a negative side and a side that is too large are each refused with null and one
    // log line, hence 3 below. Callers have to check for null.
    for (auto [w, h] : {std::pair{0, 16}, {16, -1}, {20000, 16}})
        EXPECT_EQ(Core::AllocRenderTexture(w, h, RenderTextureFormat::Default), nullptr) << w << "x" << h;
    EXPECT_EQ(Logged("AllocRenderTexture: no target of"), 3);
}

TEST_F(PipelineCore, CachedTargetsGoBackAtTheFirstCheckAfterTwentySeconds) {
    RenderTexture* a = Core::AllocRenderTexture(64, 32, RenderTextureFormat::Default);
    RenderTexture* b = Core::AllocRenderTexture(32, 32, RenderTextureFormat::Default);
    Core::ReleaseRenderTexture(a);  // returned at 0 s
    // Taken after a was returned: caching a target does not release it on the device, so the count
    // moves only when a timed check lets it go.
    int64_t released = RenderDevice::counters().targetsReleased;
    // Time 0..45 s in 1 s frames: checks run when more than 20 s have passed since the last.
    std::vector<int> checks;
    render::ForwardRenderPipeline p;  // the game loop calls OnUpdate of the pipeline
    Time::set_maximumDeltaTime(2);  // whole-second frames count in full
    for (int t = 1; t <= 45; ++t) {
        clock->Advance(1);
        Time::BeginFrame();
        // Read before OnUpdate so that a changed value afterwards means the check ran in this very
        // frame.
        float last = Core::rtDynReleaseLastCheckTime();
        if (t == 10) Core::ReleaseRenderTexture(b);  // returned at 10 s
        p.OnUpdate();
        if (Core::rtDynReleaseLastCheckTime() != last) checks.push_back(t);
        if (t == 21) {
            EXPECT_EQ(Core::cachedCount(), 1u);  // a went at the check at 21 s; b is 11 s old
            EXPECT_EQ(RenderDevice::counters().targetsReleased, released + 1);
        }
        Time::EndFrame();
    }
    // The gap must be more than 20 s: at t = 20 it is exactly 20 and nothing runs, so the first
    // check is at 21, and the next at 42 rather than 41. Target b is older than 20 s from t = 31
    // but waits for that check.
    EXPECT_EQ(checks, (std::vector<int>{21, 42}));
    EXPECT_EQ(Core::cachedCount(), 0u);  // b went at 42 s
    EXPECT_EQ(RenderDevice::counters().targetsReleased, released + 2);
}

TEST_F(PipelineCore, CachingOffReleasesEverythingAndBypassesTheCache) {
    RenderTexture* a = Core::AllocRenderTexture(64, 32, RenderTextureFormat::Default);
    RenderTexture* b = Core::AllocRenderTexture(16, 16, RenderTextureFormat::Depth);
    Core::ReleaseRenderTexture(a);
    Core::ReleaseRenderTexture(b);
    // Cached targets still count as in use, since the device has not got them back. Switching the
    // cache off therefore lowers the number by 2.
    int inUse = RenderTexture::temporaryInUse();
    Core::SetCacheRenderTexturesEnabled(false);
    EXPECT_EQ(Core::cachedCount(), 0u);
    // The per-size lists go too, not just their entries.
    EXPECT_EQ(Core::cacheListCount(), 0u);
    EXPECT_EQ(RenderTexture::temporaryInUse(), inUse - 2);
    RenderTexture* c = Core::AllocRenderTexture(64, 32, RenderTextureFormat::Default);
    Core::ReleaseRenderTexture(c);  // straight back to the device
    EXPECT_EQ(Core::cachedCount(), 0u);
    // Allocating c raised the count by one and releasing it lowered it again at once, so it ends
    // where it was with nothing cached.
    EXPECT_EQ(RenderTexture::temporaryInUse(), inUse - 2);
}

TEST_F(PipelineCore, PoolsRefuseAnItemTheyHoldAlready) {
    render::ObjectPool<int> pool;
    int* a = pool.Get();
    int* b = pool.Get();
    EXPECT_EQ(pool.countAll(), 2);
    // Active items are those handed out and not yet returned, while countAll counts the items the
    // pool has made.
    EXPECT_EQ(pool.countActive(), 2);
    EXPECT_TRUE(pool.Release(a));
    EXPECT_TRUE(pool.Release(b));
    EXPECT_FALSE(pool.Release(a));  // not on top, still refused
    EXPECT_FALSE(pool.Release(b));
    // A pointer the pool never made is refused as well, but without the "already released"
    // message, so the log count below stays at 2 for a and b.
    int stranger = 0;
    EXPECT_FALSE(pool.Release(&stranger));
    EXPECT_EQ(pool.countInactive(), 2);
    EXPECT_EQ(Logged("Trying to destroy object that is already released to pool."), 2);
    EXPECT_EQ(pool.Get(), b);

    CommandBuffer* buf = render::CommandBufferPool::Get("first");
    buf->ClearRenderTarget(true, true, Color());
    render::CommandBufferPool::Release(buf);
    EXPECT_TRUE(buf->commands().empty());  // cleared on return
    // Fills the buffer while it lies in the pool, to tell the two forms of Get apart: the unnamed
    // one hands it out with this command still in it, the named one clears it first.
    buf->ClearRenderTarget(true, true, Color());
    CommandBuffer* again = render::CommandBufferPool::Get();
    EXPECT_EQ(again, buf);
    EXPECT_EQ(again->name, "");
    EXPECT_EQ(again->commands().size(), 1u);  // the unnamed form leaves the content
    render::CommandBufferPool::Release(again);
    EXPECT_TRUE(render::CommandBufferPool::Get("x")->commands().empty());
}

TEST_F(PipelineCore, TheAssetMakesTheForwardPipelineAndDefaultModeReusesIt) {
    // Set before the asset makes a pipeline, because that is when the device's support is looked
    // at and shadow compatibility is switched on.
    RenderDevice::capabilities().supportsR16F = false;
    render::RenderPipelineCoreAsset asset;
    asset.SetPipelineMode(render::eRenderPipelineMode::Default);
    // Default mode does not create anything; it returns the pipeline that exists already, and
    // there is none yet. The keywords checked below are switched on all the same.
    EXPECT_EQ(asset.InternalCreatePipeline(), nullptr);  // never made one
    EXPECT_EQ(Core::Instance(), nullptr);
    EXPECT_TRUE(On("LIGHTMAP_ON"));
    EXPECT_TRUE(On("ENABLE_CUBEMAP"));

    asset.SetPipelineMode(render::eRenderPipelineMode::Forward);
    Core* made = asset.InternalCreatePipeline();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsA(render::ForwardRenderPipeline::StaticType()));
    EXPECT_EQ(Core::Instance(), made);
    EXPECT_TRUE(Core::ShadowCompatibility());  // no single-channel half target on this device
    EXPECT_TRUE(On("SHADOW_COMPATIBILITY_ON"));
    asset.SetPipelineMode(render::eRenderPipelineMode::Default);
    // Now that the forward pipeline exists, Default returns the same one instead of making a
    // second.
    EXPECT_EQ(asset.InternalCreatePipeline(), made);

    asset.SetCacheRenderTexturesEnabled(false);
    EXPECT_FALSE(Core::CacheRenderTexturesEnabled());

    auto read = render::RenderPipelineCoreAsset::FromJson(
        R"({"format": "vantor-render-pipeline", "renderPipelineMode": "Default", "cacheRenderTextures": true})", "a");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->renderPipelineMode, render::eRenderPipelineMode::Default);
    // Caching was switched off through the other asset above. Reading this one turns it on again,
    // so parsing an asset changes process-wide state and not only the returned object.
    EXPECT_TRUE(Core::CacheRenderTexturesEnabled());
    EXPECT_EQ(render::RenderPipelineCoreAsset::FromJson("{\"format\": \"other\"}", "b"), nullptr);
    EXPECT_EQ(render::RenderPipelineCoreAsset::FromJson("not json", "c"), nullptr);
    // Text with another format name and text that is not JSON fail alike: null and the same
    // message, once each.
    EXPECT_EQ(Logged("is not a vantor-render-pipeline file"), 2);
}

TEST_F(PipelineCore, TheLaunchersServiceReadsStoredAssetsAndRefusesOthers) {
    render::RenderPipelineService service;
    // The mode is given as a number here, while the test above reads it as a name. Both forms are
    // accepted.
    std::string text = R"({"format": "vantor-render-pipeline", "renderPipelineMode": 0})";
    TextAsset stored("RenderPipelineCore", std::vector<uint8_t>(text.begin(), text.end()));
    render::RenderPipelineCoreAsset* a = service.Resolve(&stored);
    ASSERT_NE(a, nullptr);
    // The service keeps the parsed asset for each stored one. That is why the mode set through the
    // stored asset below is visible in a.
    EXPECT_EQ(service.Resolve(&stored), a);  // read once
    service.SetMode(&stored, 1);
    EXPECT_EQ(a->renderPipelineMode, render::eRenderPipelineMode::Forward);
    // 7 matches no mode, so it is reported instead of being cast to the enum.
    service.SetMode(&stored, 7);
    EXPECT_EQ(Logged("unknown render pipeline mode 7"), 1);
    // Puts the resolved asset into the graphics settings, and the pipeline exists as soon as this
    // returns, with no frame run in between.
    service.Install(&stored);
    EXPECT_EQ(GraphicsSettings::renderPipelineAsset(), a);
    ASSERT_NE(RenderPipelineManager::currentPipeline(), nullptr);
    EXPECT_NE(Core::Instance(), nullptr);
    // An object of another type is refused with null and a message rather than treated as stored
    // text.
    RenderTexture other(4, 4);
    EXPECT_EQ(service.Resolve(&other), nullptr);
    EXPECT_EQ(Logged("is not a render pipeline asset"), 1);
}

}  // namespace
