/*
 * Records the screen effects (glow, refraction, lookup-table grading, exposure metering, motion
 * blur), a scene tint and a callback hook for the post-process host. Initilize fetches the
 * effect's shader sheet, if it uses one, and registers pass 0 with the host under a camera event;
 * Render then records into the context's command buffer, and OnRemove withdraws the pass. Effects
 * that rewrite the whole picture draw into a fresh texture that is swapped in as the main target,
 * so a later pass reads their result. Reference counts, the refraction switch and the hook's
 * subscribers live in one shared state, not in the effect objects, so callers can change them
 * before an effect exists.
 */
#include "render/PostProcessEffects.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "engine/assets/Resources.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Shader.h"
#include "framework/log/Log.h"
#include "render/ShaderIDs.h"
#include "render/Shaders.h"

namespace vantor::render {

using CoreFoundation::Log;
using engine::RenderTargetIdentifier;
using engine::RenderTexture;
using engine::RenderTextureFormat;
using engine::Vector4;

namespace {
// The hidden shaders and their files under the built-in resources.
const std::pair<const char*, const char*> kBuiltinShaders[] = {
    {"Hidden/PostProcess/S_PostProcess_ScreenGlow", "Shaders/PostProcess/S_PostProcess_ScreenGlow"},
    {"Hidden/PostProcess/ScreenRefract", "Shaders/PostProcess/ScreenRefract"},
    {"Hidden/PostProcess/ScreenLutify", "Shaders/PostProcess/ScreenLutify"},
    {"Hidden/PostProcess/AutoExposure", "Shaders/PostProcess/AutoExposure"},
    {"Hidden/PostProcess/ScreenMotionBlur", "Shaders/PostProcess/ScreenMotionBlur"},
};

// Sample names, made once: a long name built per call would allocate every frame.
const std::string kGlowSample = "Glow Render";
const std::string kRefractSample = "ScreenRefract Render";
const std::string kExposureSample = "Auto Exposure Render";
const std::string kHdrSample = "HDR Render";
const std::string kBlurSample = "ScreenMotionBlur Render";

// State behind the static functions of the effects. The counts and the switch are plain values
// without synchronisation, so unlike the subscriber list they must not be changed from several
// threads at once. Clear drops only the subscribers; the counts and the switch keep their values.
struct PostProcessEffectsState {
    int glowRefCount = 0;
    int refractRefCount = 0;
    bool refractEnabled = false;
    int blackSceneRefCount = 0;
    // The ghost-shadow hook's subscribers: an immutable list swapped whole, so any thread may
    // subscribe while the runtime lives.
    std::atomic<std::shared_ptr<const GlostShadow::ActionList>> glostActions;
    // Starts at 1, so the first subscriber gets token 1 and a caller can keep 0 to mean that it
    // holds no subscription.
    std::atomic<uint64_t> glostNextToken{1};

    // Subscribers hold scene callbacks: they go before the scene does.
    void Clear() { glostActions.store(nullptr); }
};

engine::StateSlot<PostProcessEffectsState> postProcessEffectsState;

PostProcessEffectsState& EffectsS() { return postProcessEffectsState.Get("PostProcessEffects"); }

// The sheet of a hidden shader; a missing shader raises (the host's start-up step logs it).
PostProcessPropertySheet* Sheet(const char* shader) { return PostProcessPropertySheet::GetSheet(std::string(shader)); }

// The tail of the one-pass screen effects: the sheet's first pass drawn into a new texture of the
// given size, with the textures bound in the order given, which then becomes the main target (the
// one it replaces is released). Nothing is drawn when no texture can be had.
void DrawIntoMain(PostProcessContext& context, PostProcessPropertySheet* sheet, int width, int height,
                  std::initializer_list<std::pair<int, RenderTexture*>> textures) {
    // A new target is needed because the draw samples the current main texture, which cannot be
    // read and written in the same draw. If the allocation fails, the main target stays as it was
    // and the effect is skipped for this frame.
    RenderTexture* T = RenderPipelineCore::AllocRenderTexture(width, height, RenderTextureFormat::Default);
    if (!T) return;
    context.SetRenderTarget(T);
    for (const auto& [id, texture] : textures) context.SetTexture(id, texture);
    context.DrawScreen(sheet, 0, false);
    // The swap takes T by reference and leaves the former main target in it, so the release below
    // hands back the old texture and not the one just drawn.
    context.SwapRenderTexture(eRenderTarget::Main, T);
    RenderPipelineCore::ReleaseRenderTexture(T);
}
}  // namespace

VANTOR_STATE(kPostProcessEffectsState, "PostProcessEffects", postProcessEffectsState);

// Users switch the glow on by count: Render records nothing while it is below 1. Calls must be
// paired, as the count has no lower bound here: one RemoveRef too many takes 0 to -1, and the next
// AddRef only brings it back to 0, still off. ClearRef resets it for all users at once.
void ScreenGlow::AddRef() { ++EffectsS().glowRefCount; }
void ScreenGlow::RemoveRef() { --EffectsS().glowRefCount; }
void ScreenGlow::ClearRef() { EffectsS().glowRefCount = 0; }
int ScreenGlow::RefCount() { return EffectsS().glowRefCount; }

// The count and the switch are independent. Render looks only at the count, while OnActive and
// OnDisable move the switch that EnabledEffect reports.
void ScreenRefract::AddRef() { ++EffectsS().refractRefCount; }
void ScreenRefract::RemoveRef() { --EffectsS().refractRefCount; }
void ScreenRefract::ClearRef() { EffectsS().refractRefCount = 0; }
int ScreenRefract::RefCount() { return EffectsS().refractRefCount; }
bool ScreenRefract::EnabledEffect() { return EffectsS().refractEnabled; }
void ScreenRefract::OnActive() { EffectsS().refractEnabled = true; }
void ScreenRefract::OnDisable() { EffectsS().refractEnabled = false; }

void BlackScene::AddRef() { ++EffectsS().blackSceneRefCount; }
void BlackScene::ClearRef() { EffectsS().blackSceneRefCount = 0; }
int BlackScene::RefCount() { return EffectsS().blackSceneRefCount; }

// Names that are already known are skipped, so repeated calls load nothing twice. A file that
// yields no shader is passed over without a message.
void LoadBuiltinPostProcessShaders() {
    for (auto [name, file] : kBuiltinShaders) {
        if (Shaders::Find(name)) continue;
        if (auto* s = engine::Resources::Load<engine::Shader>(file)) Shaders::Cache(s);
    }
}

// ---- glow ----

bool ScreenGlow::Initilize() {
    glowSheet = Sheet("Hidden/PostProcess/S_PostProcess_ScreenGlow");
    if (!glowSheet) {
        Log::Error("Post Process ScreenGlow Load Material Failed");
        return false;
    }
    // Without a host the effect still counts as initialised, but no pass is registered, so no
    // camera event will draw it.
    if (Core()) Core()->AddRenderPass(eCameraRenderEvent::AfterForwardAlpha, 0, this);
    // Render gives up when there are fewer than kLevels entries, so the list is sized here, once,
    // and its entries are only reset afterwards.
    blurInfos.assign(kLevels, BlurInfo{});
    return true;
}

void ScreenGlow::OnRemove() {
    if (Core()) Core()->RemoveRenderPass(eCameraRenderEvent::AfterForwardAlpha, 0, this);
}

// Builds a chain of shrinking blurred copies of the glow target, adds the coarser levels back into
// the finer ones and draws the result over the main target. The early returns also skip the clear
// of the glow target at the end.
void ScreenGlow::Render(PostProcessContext& context, int) {
    const int W = context.Width(), H = context.Height();
    // The smallest level is the screen shifted right by kLevels + 1, so requiring more than 1 <<
    // (kLevels + 2) keeps each of its sides at 2 pixels or more.
    constexpr int kMinSide = 1 << (kLevels + 2);
    if (RefCount() < 1 || W <= kMinSide || H <= kMinSide) return;
    RenderTexture* M = context.GetMRT(eRenderTarget::Main);
    RenderTexture* G = context.GetMRT(eRenderTarget::Glow);
    if (!M || !G || int(blurInfos.size()) < kLevels) return;
    engine::CommandBuffer& cmd = *context.Command();
    engine::MaterialPropertyBlock& props = glowSheet->Properties();
    RenderTexture* S = G;
    int sw = G->width(), sh = G->height();
    cmd.BeginSample(kGlowSample);
    for (int i = 0; i < kLevels; ++i) {
        // Level 0 is a quarter of the screen and each further level halves it: 1920x1080 gives
        // 480x270, 240x135, then 120x67, since the shift rounds down.
        int w = std::max(1, W >> (i + 2)), h = std::max(1, H >> (i + 2));
        float level = float(i) / kLevels;
        BlurInfo& b = blurInfos[size_t(i)];
        b.rt0 = RenderPipelineCore::AllocRenderTexture(w, h, RenderTextureFormat::Default);
        context.SetRenderTarget(b.rt0);
        context.SetTexture(ShaderIDs::MainTex, S);
        props.SetVector(ShaderIDs::BlurDir, Vector4(1, 0, 16, level));
        // The texel size belongs to the texture being sampled, not to the target: the glow target
        // for level 0, the previous level's rt0 after that. It has to be set again before the
        // second draw, which samples this level's own rt0.
        props.SetVector(ShaderIDs::MainTexSize, Vector4(1.0f / sw, 1.0f / sh, 0, 0));
        context.DrawScreen(glowSheet, 0, false);
        b.rt1 = RenderPipelineCore::AllocRenderTexture(w, h, RenderTextureFormat::Default);
        context.SetRenderTarget(b.rt1);
        context.SetTexture(ShaderIDs::MainTex, b.rt0);
        props.SetVector(ShaderIDs::BlurDir, Vector4(0, 0.5f, 16, level));
        props.SetVector(ShaderIDs::MainTexSize, Vector4(1.0f / w, 1.0f / h, 0, 0));
        context.DrawScreen(glowSheet, 0, false);
        // The next level shrinks from rt0, which is why sw and sh move along with it. rt1 is kept
        // for the way back up.
        S = b.rt0;
        sw = w;
        sh = h;
    }
    // Runs from the coarsest level down to 1, drawing rt1 of level i into rt0 of level i - 1. This
    // must wait until the first loop is done, because there rt0 is still the source for its own
    // rt1 and for the next level.
    for (int i = kLevels - 1; i >= 1; --i) {
        RenderTexture* src = blurInfos[size_t(i)].rt0;
        // rt0 and rt1 of a level have the same size, so the texel size taken from rt0 is also
        // right for the rt1 sampled here.
        props.SetVector(ShaderIDs::MainTexSize, Vector4(1.0f / src->width(), 1.0f / src->height(), 0, 0));
        context.SetRenderTarget(blurInfos[size_t(i - 1)].rt0);
        context.SetTexture(ShaderIDs::MainTex, blurInfos[size_t(i)].rt1);
        context.DrawScreen(glowSheet, 1, false);
    }
    // The composite binds three blurred levels by fixed index, so kLevels must not drop below 3.
    context.SetRenderTarget(M);
    context.SetTexture(ShaderIDs::BloomTex0, G);
    context.SetTexture(ShaderIDs::BloomTex1, blurInfos[0].rt0);
    context.SetTexture(ShaderIDs::BloomTex2, blurInfos[1].rt0);
    context.SetTexture(ShaderIDs::BloomTex3, blurInfos[2].rt0);
    context.DrawScreen(glowSheet, 2, false);
    // The composite above is the last draw to read these textures, so they can go back only now.
    // Resetting each entry keeps no pointer to a released texture until the next frame.
    for (BlurInfo& b : blurInfos) {
        RenderPipelineCore::ReleaseRenderTexture(b.rt0);
        RenderPipelineCore::ReleaseRenderTexture(b.rt1);
        b = BlurInfo{};
    }
    // The glow target is emptied after the composite has read it, so what was drawn into it this
    // time does not carry over into the next round.
    context.SetRenderTarget(G);
    cmd.ClearRenderTarget(false, true, engine::Color(0, 0, 0, 0));
    cmd.EndSample(kGlowSample);
}

// ---- refraction ----

bool ScreenRefract::Initilize() {
    refractSheet = Sheet("Hidden/PostProcess/ScreenRefract");
    if (!refractSheet) {
        Log::Error("Post Process ScreenRefract Load Material Failed");
        return false;
    }
    if (Core()) Core()->AddRenderPass(eCameraRenderEvent::RefractTransparent, 0, this);
    // SetEnabled calls its hooks only when the value changes, and an effect starts out enabled, so
    // OnActive would not run for it. The switch is therefore set from the field here.
    EffectsS().refractEnabled = enabled;
    return true;
}

void ScreenRefract::OnRemove() {
    enabled = false;  // directly: the switch keeps its value
    if (Core()) Core()->RemoveRenderPass(eCameraRenderEvent::RefractTransparent, 0, this);
}

// Needs at least one reference and a refraction texture from the pipeline; otherwise the main
// target is left alone. The shader gets both that texture and the current picture.
void ScreenRefract::Render(PostProcessContext& context, int) {
    RenderPipelineCore* pipeline = RenderPipelineCore::Instance();
    if (RefCount() < 1 || !pipeline || !pipeline->RefractTexture()) return;
    RenderTexture* M = context.GetMRT(eRenderTarget::Main);
    if (!M) return;
    engine::CommandBuffer& cmd = *context.Command();
    cmd.BeginSample(kRefractSample);
    DrawIntoMain(context, refractSheet, M->width(), M->height(),
                 {{ShaderIDs::RefractTexture, pipeline->RefractTexture()}, {ShaderIDs::ScreenGlabTexture, M}});
    cmd.EndSample(kRefractSample);
}

// ---- grading ----

ScreenLutify::~ScreenLutify() = default;

bool ScreenLutify::Initilize() {
    lutifySheet = Sheet("Hidden/PostProcess/ScreenLutify");
    if (!lutifySheet) {
        Log::Error("Post Process ScreenLutify Load Material Failed");
        return false;
    }
    UpdateMacros();
    if (Core()) Core()->AddRenderPass(eCameraRenderEvent::ImageEffects, 0, this);
    return true;
}

void ScreenLutify::OnRemove() {
    if (Core()) Core()->RemoveRenderPass(eCameraRenderEvent::ImageEffects, 0, this);
}

// Brings the shader keywords in line with the settings and the device. The argument is ignored.
// With no sheet yet, only useLut3D and the pending flag are updated; lastSplitMode keeps its old
// value.
void ScreenLutify::UpdateMacros(bool) {
    notifyMacros_ = false;
    const auto& caps = engine::RenderDevice::capabilities();
    useLut3D = caps.supports3DTextures && !forceCompatibility;
    if (!lutifySheet) return;
    if (splitMode) lutifySheet->EnableKeyword(MacroName_LUTIFY_SPLIT_ON);
    else lutifySheet->DisableKeyword(MacroName_LUTIFY_SPLIT_ON);
    lastSplitMode = splitMode;
    if (useLut3D) lutifySheet->EnableKeyword(MacroName_LUT_3D_ON);
    else lutifySheet->DisableKeyword(MacroName_LUT_3D_ON);
    if (caps.linearColorSpace) lutifySheet->EnableKeyword(MacroName_LUTIFY_LINEAR_ON);
    else lutifySheet->DisableKeyword(MacroName_LUTIFY_LINEAR_ON);
}

// Accepts a strip of N tiles, each N by N, such as 1024x32 or 256x16. The root is rounded down, so
// 1000x31 passes too; the conversion then reads columns 0 to 960 and ignores the rest. As N * N
// never exceeds the width, its reads stay inside the texture.
bool ScreenLutify::ValidDimensions(const engine::Texture2D* tex) {
    if (!tex) return false;
    return tex->height() == int(std::floor(std::sqrt(double(tex->width()))));
}

bool ScreenLutify::ConvertTexture3D() {
    if (!ValidDimensions(lookupTexture)) {
        Log::Error("ScreenLutify Lookup Texture can't convert 3d texture");
        return false;
    }
    // Tile z of the strip becomes slice z of the volume, and rows are flipped. With N = 16, cell
    // (3, 0, 2) has index 3 + 0 + 512 = 515 and takes pixel (2 * 16 + 3, 15 - 0) = (35, 15).
    const int N = lookupTexture->height();
    std::vector<engine::Color> cells(size_t(N) * N * N);
    for (int z = 0; z < N; ++z)
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x)
                cells[size_t(x + y * N + z * N * N)] = lookupTexture->GetPixel(z * N + x, N - 1 - y);
    ClearLookupTexture3D();
    auto t = std::make_unique<engine::Texture3D>(N);
    t->wrapMode = engine::TextureWrapMode::Clamp;
    t->filterMode = filterMode;
    t->SetPixels(cells);
    t->Apply();
    lookupTexture3D = std::move(t);
    return true;
}

// Stands in for a lookup texture that cannot be converted: each cell holds its own coordinates as
// colour, so the grade leaves the picture unchanged.
void ScreenLutify::ResetIdentityLut3D() {
    constexpr int N = 16;
    // This is 1/15, not 1/16, so that the last index reaches full intensity: 15 * step is 1.
    const float step = 0.06666667f;
    std::vector<engine::Color> cells(size_t(N) * N * N);
    for (int b = 0; b < N; ++b)
        for (int g = 0; g < N; ++g)
            for (int r = 0; r < N; ++r)
                cells[size_t(r + g * N + b * N * N)] = engine::Color(r * step, g * step, b * step, 1);
    ClearLookupTexture3D();
    auto t = std::make_unique<engine::Texture3D>(N);
    t->wrapMode = engine::TextureWrapMode::Clamp;
    t->filterMode = filterMode;
    t->SetPixels(cells);
    t->Apply();
    lookupTexture3D = std::move(t);
}

void ScreenLutify::Render(PostProcessContext& context, int) {
    if (!enabled || !lookupTexture || !lutifySheet) return;
    // Where 3D textures are supported, useLut3D is the opposite of forceCompatibility, so equal
    // values mean the setting changed since the last update. Where they are not, useLut3D stays
    // false and a false forceCompatibility also matches; the update then just arrives at the same
    // result.
    if (splitMode != lastSplitMode || forceCompatibility == useLut3D || notifyMacros_) UpdateMacros();
    engine::CommandBuffer& cmd = *context.Command();
    engine::MaterialPropertyBlock& props = lutifySheet->Properties();
    cmd.BeginSample(NameProfilter_ScreenLutify);
    if (useLut3D) {
        // Conversion reads the whole strip pixel by pixel, so it runs only when a different
        // texture object is set. Pixels edited within the same texture are not picked up.
        if (lookupTexture->GetInstanceID() != lookupTextureID) {
            if (!ConvertTexture3D()) ResetIdentityLut3D();
            // Stored even when the conversion failed, so the identity table stays in use and the
            // error is not logged again on each frame.
            lookupTextureID = lookupTexture->GetInstanceID();
            lookupTexture->filterMode = filterMode;
        }
        if (!lookupTexture3D) {
            cmd.EndSample(NameProfilter_ScreenLutify);
            return;
        }
        props.SetTexture(ShaderIDs::LookupTex, lookupTexture3D.get());
        float S = float(lookupTexture3D->width());
        // Taken as scale and offset, these put 0 and 1 on the centres of the first and last cells.
        // For S = 16 they are 0.9375 and 0.03125, so 0 maps to 0.03125 and 1 to 0.96875.
        lutifyParams = Vector4((S - 1) / S, 1 / (2 * S), 0, 0);
    } else {
        if (lookupTexture->GetInstanceID() != lookupTextureID) {
            lookupTexture->filterMode = filterMode;
            ClearLookupTexture3D();
            lookupTextureID = lookupTexture->GetInstanceID();
        }
        props.SetTexture(ShaderIDs::LookupTex, lookupTexture);
        float w = float(lookupTexture->width()), h = float(lookupTexture->height());
        // For a 1024x32 strip this is 1/1024, 1/32 and 31, the index of the last tile.
        lutifyParams = Vector4(1 / w, 1 / h, std::sqrt(w) - 1, 0);
    }
    // Both branches rebuild the vector with w at 0, so the blend factor has to be written after
    // them.
    lutifyParams.w = blendFactor;
    props.SetVector(ShaderIDs::LutifyParams, lutifyParams);
    RenderTexture* M = context.GetMRT(eRenderTarget::Main);
    if (M) DrawIntoMain(context, lutifySheet, M->width(), M->height(), {{ShaderIDs::MainTex, M}});
    cmd.EndSample(NameProfilter_ScreenLutify);
}

ScreenLutifyConfig::~ScreenLutifyConfig() = default;

// Copies this component's settings to the host's grading effect. The effect is created on first
// need, so a config that was never enabled adds nothing to the host. Later a false enabledEffect
// only disables the effect. Without force, only values that differ are written.
void ScreenLutifyConfig::UpdateParams(bool force) {
    PostProcessCore* core = PostProcessCore::Instance();
    if (!core) return;
    if (enabledEffect && !screenLutify.get()) {
        ScreenLutify* e = core->GetEffect<ScreenLutify>(true);
        if (!e) return;
        screenLutify = engine::Ref<ScreenLutify>(e);
        e->SetEnabled(true);
    }
    ScreenLutify* e = screenLutify.get();
    if (!e) return;
    if (force || e->Enabled() != enabledEffect) e->SetEnabled(enabledEffect);
    if (force || e->lookupTexture != lookupTexture) e->lookupTexture = lookupTexture;
    if (force || e->blendFactor != blendFactor) e->blendFactor = blendFactor;
}

// The effect belongs to the host, so it is switched off here and not removed.
void ScreenLutifyConfig::OnDestroy() {
    if (ScreenLutify* e = screenLutify.get()) e->SetEnabled(false);
}

// ---- exposure ----

bool AutoExposure::Initilize() {
    autoExposureSheet = Sheet("Hidden/PostProcess/AutoExposure");
    if (!autoExposureSheet) {
        Log::Error("Post Process AutoExposure Load Material Failed");
        return false;
    }
    if (Core()) Core()->AddRenderPass(eCameraRenderEvent::ImageEffects, 0, this);
    return true;
}

// The luminance texture is kept from one frame to the next, so nothing else gives it back when the
// effect goes. The host's pointer is then cleared, so that a later exposure effect starts without
// a previous value.
void AutoExposure::OnRemove() {
    PostProcessCore* core = Core();
    if (core && core->LuminanceTexture) {
        core->GetContext(eCameraRenderEvent::ImageEffects);
        RenderPipelineCore::ReleaseRenderTexture(core->LuminanceTexture);
    }
    if (core) {
        core->RemoveRenderPass(eCameraRenderEvent::ImageEffects, 0, this);
        core->LuminanceTexture = nullptr;
    }
}

// Reduces the picture to a single value: main to 512x512, then 256, 64, 16, 4 and finally 1x1. The
// main target is only read, and the result is left in the host's LuminanceTexture.
void AutoExposure::Render(PostProcessContext& context, int) {
    PostProcessCore* core = Core();
    engine::CommandBuffer& cmd = *context.Command();
    engine::MaterialPropertyBlock& props = autoExposureSheet->Properties();
    constexpr auto kFormat = RenderTextureFormat::RFloat;
    constexpr auto kFilter = engine::FilterMode::Bilinear;
    cmd.BeginSample(kExposureSample);
    RenderTexture* M = context.GetMRT(eRenderTarget::Main);
    props.SetVector(ShaderIDs::MainTexSize, Vector4(1.0f / context.Width(), 1.0f / context.Height(), 0, 0));
    context.AllocTempRT(ShaderIDs::SampleLumTex, 512, 512, kFormat, kFilter);
    context.SetRenderTarget(RenderTargetIdentifier(ShaderIDs::SampleLumTex));
    context.SetTexture(ShaderIDs::MainTex, M);
    context.DrawScreen(autoExposureSheet, 0, false);
    props.SetVector(ShaderIDs::MainTexSize, Vector4(1.0f / 512, 1.0f / 512, 0, 0));
    struct Step {
        int id, size;
    };
    const Step steps[] = {{ShaderIDs::Downsample256x256, 256},
                          {ShaderIDs::Downsample64x64, 64},
                          {ShaderIDs::Downsample16x16, 16},
                          {ShaderIDs::Downsample4x4, 4}};
    int source = ShaderIDs::SampleLumTex;
    for (const Step& s : steps) {
        context.AllocTempRT(s.id, s.size, s.size, kFormat, kFilter);
        context.SetRenderTarget(RenderTargetIdentifier(s.id));
        context.SetTexture(ShaderIDs::MainTex, RenderTargetIdentifier(source));
        context.DrawScreen(autoExposureSheet, 1, false);
        // Prepares the texel size for the next draw, which samples the target just written. After
        // the last step it is 1/4, as the final 1x1 draw needs.
        props.SetVector(ShaderIDs::MainTexSize, Vector4(1.0f / s.size, 1.0f / s.size, 0, 0));
        source = s.id;
    }
    // A new texture is taken each frame because the final draw may read the previous luminance
    // while writing the new one. If none can be had, the host keeps the previous texture, which is
    // then not released below.
    RenderTexture* L = RenderPipelineCore::AllocRenderTexture(1, 1, kFormat);
    RenderTexture* previous = core ? core->LuminanceTexture : nullptr;
    if (L) {
        context.SetRenderTarget(L);
        context.SetTexture(ShaderIDs::MainTex, RenderTargetIdentifier(ShaderIDs::Downsample4x4));
        // On the first run there is no previous value, so LumTex is not bound by this pass.
        if (previous) context.SetTexture(ShaderIDs::LumTex, previous);
        context.DrawScreen(autoExposureSheet, 2, false);
        if (core) core->LuminanceTexture = L;
    }
    context.ReleaseTempRT(ShaderIDs::SampleLumTex);
    for (const Step& s : steps) context.ReleaseTempRT(s.id);
    if (L && previous) RenderPipelineCore::ReleaseRenderTexture(previous);
    cmd.EndSample(kExposureSample);
}

bool HDR::Initilize() {
    if (Core()) Core()->AddRenderPass(eCameraRenderEvent::ImageEffects, 0, this);
    return true;
}

void HDR::Render(PostProcessContext& context, int) {
    context.Command()->BeginSample(kHdrSample);
    context.Command()->EndSample(kHdrSample);
}

void HDR::OnRemove() {
    if (Core()) Core()->RemoveRenderPass(eCameraRenderEvent::ImageEffects, 0, this);
}

// ---- darkening ----

void BlackScene::OnUpdate() {
    // The tint is set again on each update while someone holds a reference. AddRef only counts: it
    // neither sets the tint itself nor enables the effect.
    if (EffectsS().blackSceneRefCount > 0) RenderPipelineCore::SetSceneTintColor(OccColor);
}

void BlackScene::OnDisable() { RenderPipelineCore::SetSceneTintColor(engine::Color(1, 1, 1, 1)); }

// Dropping the last reference disables the effect, if the host has one, and puts the tint back to
// white. The hook is called and the flag written directly, and only an enabled effect resets the
// tint.
void BlackScene::RemoveRef() {
    int& refCount = EffectsS().blackSceneRefCount;
    --refCount;
    if (refCount > 0) return;
    if (PostProcessCore* core = PostProcessCore::Instance())
        if (BlackScene* b = core->GetEffect<BlackScene>(false)) {
            if (b->enabled) b->OnDisable();
            b->enabled = false;
        }
    // Surplus calls are absorbed: from 0 the count goes to -1 and returns to 0 here, so the next
    // AddRef gives 1.
    refCount = 0;
}

// ---- motion blur ----

bool ScreenMotionBlur::Initilize() {
    screenMotionBlur = Sheet("Hidden/PostProcess/ScreenMotionBlur");
    if (!screenMotionBlur) {
        Log::Error("Post Process ScreenMotionBlur Load Material Failed");
        return false;
    }
    if (Core()) Core()->AddRenderPass(eCameraRenderEvent::ImageEffects, 0, this);
    return true;
}

void ScreenMotionBlur::OnRemove() {
    if (Core()) Core()->RemoveRenderPass(eCameraRenderEvent::ImageEffects, 0, this);
}

void ScreenMotionBlur::Render(PostProcessContext& context, int) {
    // Checked before the sample opens, so a blur too weak to matter costs no draw and no texture.
    if (Strength < 0.01f) return;
    engine::CommandBuffer& cmd = *context.Command();
    cmd.BeginSample(kBlurSample);
    RenderTexture* M = context.GetMRT(eRenderTarget::Main);
    const int W = context.Width(), H = context.Height();
    // The squares are taken in 64 bits because a side above 46340 would overflow an int. For
    // 1920x1080 the diagonal D is about 2203, giving W / D = 0.872 and H / D = 0.490; a Strength
    // of 0.5 gives 10 for the third value.
    const float D = float(std::sqrt(double(int64_t(W) * W + int64_t(H) * H)));
    engine::MaterialPropertyBlock& props = screenMotionBlur->Properties();
    if (D > 0) props.SetVector(ShaderIDs::MainTexSize, Vector4(W / D, H / D, Strength * 20, 1 / D));
    props.SetVector(ShaderIDs::Threshold, Vector4(Range, 0, 0, 0));
    if (M && W > 0 && H > 0) DrawIntoMain(context, screenMotionBlur, W, H, {{ShaderIDs::MainTex, M}});
    cmd.EndSample(kBlurSample);
}

// ---- ghost-shadow hook ----

uint64_t GlostShadow::AddRenderAction(RenderAction action) {
    PostProcessEffectsState& s = EffectsS();
    uint64_t token = s.glostNextToken.fetch_add(1);
    std::shared_ptr<const ActionList> old = s.glostActions.load();
    for (;;) {
        auto next = std::make_shared<ActionList>(old ? *old : ActionList{});
        next->emplace_back(token, action);
        // On failure the exchange loads the current list into old, so the next turn copies that
        // list and another thread's change is not lost. The weak form may also fail without a
        // change, which only costs another turn.
        if (s.glostActions.compare_exchange_weak(old, std::shared_ptr<const ActionList>(std::move(next)))) return token;
    }
}

void GlostShadow::RemoveRenderAction(uint64_t token) {
    PostProcessEffectsState& s = EffectsS();
    std::shared_ptr<const ActionList> old = s.glostActions.load();
    for (;;) {
        if (!old) return;
        auto next = std::make_shared<ActionList>(*old);
        std::erase_if(*next, [&](const auto& p) { return p.first == token; });
        // An unknown or already removed token leaves the size unchanged, so nothing is published
        // and removing twice does no harm.
        if (next->size() == old->size()) return;
        if (s.glostActions.compare_exchange_weak(old, std::shared_ptr<const ActionList>(std::move(next)))) return;
    }
}

bool GlostShadow::Initilize() {
    if (Core()) Core()->AddRenderPass(eCameraRenderEvent::ImageEffectsOpaque, 0, this);
    return true;
}

void GlostShadow::OnRemove() {
    if (Core()) Core()->RemoveRenderPass(eCameraRenderEvent::ImageEffectsOpaque, 0, this);
}

std::shared_ptr<const GlostShadow::ActionList> GlostShadow::RenderActions() { return EffectsS().glostActions.load(); }

void GlostShadow::Render(PostProcessContext& context, int) {
    // The loaded pointer keeps this list alive during the walk, so an action may add or remove
    // subscribers from inside its call. Such changes show from the next Render on, and an action
    // removed meanwhile can still run once from this list.
    std::shared_ptr<const ActionList> list = EffectsS().glostActions.load();
    if (!list) return;
    for (const auto& [token, action] : *list)
        if (action) action(context.Camera(), context.Command());
}

}  // namespace vantor::render
