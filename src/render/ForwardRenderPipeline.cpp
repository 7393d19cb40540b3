/*
 * Draws a list of cameras in depth order into shared main, glow and depth targets, then copies the
 * main target to the camera's own texture or the screen. Render sets rcamera and the camera flags,
 * which the pass methods read, so those methods depend on being called from its loop. An ordinary
 * camera goes through frame setup, opaques, sky, transparents and the final copy, with camera
 * events raised between them. The shadow camera takes a separate path that fills a shadow map and
 * publishes it through shader globals. The targets outlive a camera's turn, so a later camera can
 * draw over an earlier one's picture.
 */
#include "render/ForwardRenderPipeline.h"

#include <cmath>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"

#include "assets/CameraManager.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "render/RenderServices.h"
#include "render/ShaderIDs.h"

namespace vantor::render {

namespace {

struct ForwardRenderPipelineState {
    engine::Vector4 shadowTextureSize;
};

engine::StateSlot<ForwardRenderPipelineState> forwardRenderPipelineState;

ForwardRenderPipelineState& ForwardS() { return forwardRenderPipelineState.Get("ForwardRenderPipeline"); }

}  // namespace

VANTOR_STATE(kForwardRenderPipelineState, "ForwardRenderPipeline", forwardRenderPipelineState);

engine::Vector4 ForwardRenderPipeline::ShadowTextureSize() { return ForwardS().shadowTextureSize; }

using engine::Camera;
using engine::CameraClearFlags;
using engine::CommandBuffer;
using engine::RenderTargetIdentifier;
using engine::RenderTexture;
using engine::RenderTextureFormat;
using engine::ScriptableRenderContext;

int RenderCameraComparer::Compare(const Camera* a, const Camera* b) const { return int(a->depth - b->depth); }

// Sorts missing lights to the end and directional lights before other types. Two directional
// lights with equal shadow settings go by intensity, brighter first: 1.5 against 1.0 gives 100 -
// 150 = -50, so the first one leads. The remaining ties go by squared distance from the camera, or
// from the origin when no camera is set, nearer first.
int RenderLightComparer::Compare(const engine::Light* a, const engine::Light* b) const {
    if (!a && !b) return 0;
    if (!a) return 1;
    if (!b) return -1;
    // The engine's lights have no forced per-pixel mode, so the render-mode step never decides.
    if (a->type != b->type) {
        if (a->type == engine::LightType::Directional) return -1;
        if (b->type == engine::LightType::Directional) return 1;
    }
    if (a->shadows != b->shadows) return int(a->shadows) - int(b->shadows);
    if (a->type == engine::LightType::Directional && b->type == engine::LightType::Directional)
        return int(100 * b->intensity) - int(100 * a->intensity);
    engine::Vector3 at = camera ? camera->transform()->position() : engine::Vector3();
    float da = (a->transform()->position() - at).sqrMagnitude();
    float db = (b->transform()->position() - at).sqrMagnitude();
    return int(100 * da) - int(100 * db);
}

ForwardRenderPipeline::ForwardRenderPipeline(RenderPipelineCoreAsset* asset) : RenderPipelineCore(asset) {
    const std::string* passes[] = {&PassNameForwardBase, &PassNameForwardAdd,      &PassNameAlways,
                                   &PassNameVertex,      &PassNameSRPDefaultUnlit, &PassNameBlank};
    // The index is the pass slot in the draw settings. The bound of 6 must match the length of the
    // passes array when a pass is added or removed.
    for (int i = 0; i < 6; ++i) drawSettings_.SetShaderPassName(i, engine::Shader::ShaderTagId(*passes[i]));
    drawSettings_.enableDynamicBatching = true;
}

// The targets stay with the back end: at shutdown they may be gone before the pipeline.
ForwardRenderPipeline::~ForwardRenderPipeline() = default;

void ForwardRenderPipeline::Active() {
    RenderPipelineCore::Active();
    engine::Shader::SetGlobalColor(ShaderIDs::SceneTintColor, engine::Color(1, 1, 1, 1));
}

// Gives null for an index outside 0 to 2 and for a slot that holds no texture, so callers must
// test the result.
RenderTexture* ForwardRenderPipeline::GetRenderTexture(eRenderTarget idx) {
    int i = int(idx);
    return i >= 0 && i < 3 ? rtsMain[i] : nullptr;
}

// Exchanges a target with the caller's texture: the pipeline keeps the one passed in, and target
// comes back holding the old one, which the caller now has to deal with. The identifier in
// rtisMain is rebuilt along with the pointer, because ResetRenderTargets binds from the
// identifiers and would otherwise still draw into the old texture. Depth is refused since it has
// no part in this exchange.
void ForwardRenderPipeline::SwapRenderTexture(eRenderTarget idx, RenderTexture*& target) {
    int i = int(idx);
    if (i != int(eRenderTarget::Main) && i != int(eRenderTarget::Glow)) {
        throw ArgumentError("SwapRenderTexture: only the Main and Glow targets can be swapped");
    }
    RenderTexture* previous = rtsMain[i];
    rtsMain[i] = target;
    rtisMain[i] = RenderTargetIdentifier(target);
    target = previous;
}

// Binds the frame's targets again after something else was bound. The UI camera gets main alone
// because BeginRenderFrame does not prepare a glow identifier for it; other cameras get main and
// glow together.
void ForwardRenderPipeline::ResetRenderTargets(CommandBuffer& commands) {
    RenderTargetIdentifier depth(rtsMain[int(eRenderTarget::Depth)]);
    if (isUICamera) {
        commands.SetRenderTarget(rtisMain[0], depth);
    } else {
        commands.SetRenderTarget(std::span<const RenderTargetIdentifier>(rtisMain, 2), depth);
    }
}

// Allocates on first use at the size of the main target and hands back the same texture until it
// is released. The result is null when there is no main target or the allocation fails.
RenderTexture* ForwardRenderPipeline::AllocRefractTexture() {
    RenderTexture* main = rtsMain[int(eRenderTarget::Main)];
    if (!refractTexture && main)
        refractTexture = AllocRenderTexture(main->width(), main->height(), RenderTextureFormat::RGHalf);
    return refractTexture;
}

void ForwardRenderPipeline::RenderShadow(Camera* camera) {
    if (!camera) return;
    // The camera has to be recorded before it renders, since Render tells the shadow camera apart
    // by comparing with this reference. It stays recorded afterwards.
    shadowCamera = engine::Ref<Camera>(camera);
    camera->Render();
}

void ForwardRenderPipeline::SetupGlobalShaderConstants() {
    engine::Light* light = MainLight();
    if (!light) return;
    engine::Vector3 f = light->transform()->forward();
    // Forward points the way the light travels, so the negated vector points from a surface
    // towards the light. A light shining straight down, (0, -1, 0), is published as (0, 1, 0) with
    // w = 0, which marks a direction and not a position.
    engine::Shader::SetGlobalVector(ShaderIDs::MainLightDir, engine::Vector4(-f.x, -f.y, -f.z, 0));
    engine::Shader::SetGlobalColor(ShaderIDs::MainLightColor, light->color);
    engine::Shader::SetGlobalTexture(ShaderIDs::DissolveTex, renderAsset ? renderAsset->dissolveTexture : nullptr);
}

// Runs one full frame for each camera that can be culled. The shared constants are set once up
// front; the camera flags, instancing switch and targets are worked out again per camera.
void ForwardRenderPipeline::Render(ScriptableRenderContext& context, std::span<Camera* const> cameras) {
    if (disposed()) return;
    SetupGlobalShaderConstants();
    sorted_.assign(cameras.begin(), cameras.end());
    if (sorted_.size() > 1) {
        // Insertion sort: stable, and no allocation.
        for (size_t i = 1; i < sorted_.size(); ++i)
            for (size_t j = i; j > 0 && cameraComparer.Compare(sorted_[j], sorted_[j - 1]) < 0; --j)
                std::swap(sorted_[j], sorted_[j - 1]);
    }
    for (Camera* camera : sorted_) {
        if (!camera) continue;
        isShadowCamera = camera == shadowCamera.get();
        if (isShadowCamera && ShadowMapMode() == eShadowMapMode::Disable) continue;
        // Before the culling planes are taken: a listener may replace the view (camera shake).
        if (!isShadowCamera) Camera::onPreCull().Invoke(camera);
        engine::ScriptableCullingParameters params;
        if (!context.TryGetCullingParameters(camera, params)) continue;
        // The passes read these members instead of taking parameters, so they must be set before
        // the first pass. Each way out of the loop body below puts rcamera back to null, and
        // lightComparer measures its distances from this camera.
        rcamera = camera;
        lightComparer.camera = camera;
        isSceneCamera = camera->cameraType == engine::CameraType::SceneView;
        isPreviewCamera = camera->cameraType == engine::CameraType::Preview;
        isUICamera = camera == assets::CameraManager::UICamera();
        isMainCamera = camera == assets::CameraManager::MainCamera();
        isOffScreenCamera = camera->targetTexture && !isSceneCamera;

        // The shadow path sets up its own camera properties and submits its own work, so it leaves
        // before the main targets are touched.
        if (isShadowCamera) {
            engine::CullingResults& cull = context.Cull(params);
            InternalRenderShadow(context, camera, cull);
            rcamera = nullptr;
            continue;
        }
        context.SetupCameraProperties(camera);
        // The scene-view geometry hook is the editor's; the player never has such cameras.
        engine::CullingResults& cull = context.Cull(params);
        // Asked again for each camera because the instancing core can be absent; without one,
        // renderers are drawn without instancing.
        drawSettings_.enableInstancing = RenderServices::Current().instancing->Core() != nullptr;
        if (!BeginRenderFrame(context)) {
            // No target of that size (an empty viewport): nothing of this camera is drawn.
            context.Discard();
            rcamera = nullptr;
            continue;
        }
        RenderOpaques(context, cull);
        RenderSkyBox(context);
        ExecuteCameraEvent(context, eCameraRenderEvent::ImageEffectsOpaque);
        RenderTransparent(context, cull);
        ExecuteCameraEvent(context, eCameraRenderEvent::ImageEffects);
        EndRenderFrame(context);
        context.Submit();
        rcamera = nullptr;
        // Catches a refract texture still held when RenderTransparent returned before reaching its
        // own release.
        ReleaseRefractTexture();
    }
}

// Makes the three targets fit this camera, clears what must not carry over from the previous one,
// and leaves main bound for the passes, with glow beside it unless this is the UI camera. False
// means nothing may be drawn. An empty size is turned down before onPreRender is raised.
bool ForwardRenderPipeline::BeginRenderFrame(ScriptableRenderContext& context) {
    Camera* camera = rcamera;
    int w = camera->pixelWidth(), h = camera->pixelHeight();
    // The main and UI cameras both take the screen size, so the UI finds targets that already fit
    // and draws over the scene without a reallocation.
    if (isMainCamera || isUICamera) {
        w = engine::Screen::width();
        h = engine::Screen::height();
    }
    if (w <= 0 || h <= 0) return false;
    Camera::onPreRender().Invoke(camera);
    CommandBuffer* commands = CommandBufferPool::Get();
    auto sized = [&](RenderTexture* t) { return t && t->width() == w && t->height() == h; };
    RenderTexture*& mainRT = rtsMain[int(eRenderTarget::Main)];
    RenderTexture*& glowRT = rtsMain[int(eRenderTarget::Glow)];
    RenderTexture*& depthRT = rtsMain[int(eRenderTarget::Depth)];
    auto replace = [&](RenderTexture*& slot, RenderTextureFormat f) {
        if (sized(slot)) return;
        ReleaseRenderTexture(slot);
        slot = AllocRenderTexture(w, h, f);
    };
    if (!mainRT) {
        mainRT = AllocRenderTexture(w, h, RenderTextureFormat::Default);
        if (isUICamera) {
            ReleaseRenderTexture(glowRT);
            glowRT = nullptr;
        } else {
            replace(glowRT, RenderTextureFormat::Default);
        }
        replace(depthRT, RenderTextureFormat::Depth);
    } else if (!sized(mainRT)) {
        // The old textures are kept until after the copy below, which reads the old main target.
        // The UI camera leaves glow alone: if it grows main from 1280x720 to 1920x1080, glow stays
        // at 1280x720 and the next ordinary camera of the new size replaces it in the last branch.
        RenderTexture* oldMain = mainRT;
        RenderTexture* oldGlow = isUICamera ? nullptr : glowRT;
        RenderTexture* oldDepth = depthRT;
        mainRT = AllocRenderTexture(w, h, RenderTextureFormat::Default);
        if (!isUICamera) glowRT = AllocRenderTexture(w, h, RenderTextureFormat::Default);
        depthRT = AllocRenderTexture(w, h, RenderTextureFormat::Depth);
        CameraClearFlags cf = camera->clearFlags;
        // Cameras that clear to a colour or a skybox need no copy, because their background clear
        // overwrites main anyway.
        if (isUICamera || cf == CameraClearFlags::Nothing || cf == CameraClearFlags::Depth)
            ScreenBlit(mainRT, oldMain, nullptr, true);  // what earlier cameras drew survives
        ReleaseRenderTexture(oldMain);
        ReleaseRenderTexture(oldGlow);
        ReleaseRenderTexture(oldDepth);
    } else if (!isUICamera && !sized(glowRT)) {
        // The UI camera drew first and left no glow target: make one rather than bind none.
        replace(glowRT, RenderTextureFormat::Default);
    }
    if (!mainRT) {  // larger than the device makes (logged by the cache)
        CommandBufferPool::Release(commands);
        return false;
    }
    rtisMain[0] = RenderTargetIdentifier(mainRT);
    RenderTargetIdentifier depth(depthRT);
    const engine::Color clear(0, 0, 0, 0);
    if (isUICamera) {
        RenderTexture* scratch =
            mainRT ? AllocRenderTexture(mainRT->width(), mainRT->height(), RenderTextureFormat::Default) : nullptr;
        // The clear covers colour and depth together, so a scratch colour target is bound to take
        // the colour part. Depth is emptied for the UI while main keeps the scene drawn by earlier
        // cameras.
        commands->SetRenderTarget(RenderTargetIdentifier(scratch), depth);
        ClearRenderTarget(*commands, eClearFlags::All, clear);
        commands->SetRenderTarget(rtisMain[0], depth);
        ReleaseRenderTexture(scratch);
    } else {
        rtisMain[1] = RenderTargetIdentifier(glowRT);
        // Glow and depth are wiped for each ordinary camera, whatever its clear flags. Main is not
        // bound here, so a camera that clears nothing or only depth keeps the picture below it.
        commands->SetRenderTarget(rtisMain[1], depth);
        ClearRenderTarget(*commands, eClearFlags::All, clear);
        if (camera->clearFlags == CameraClearFlags::Skybox || camera->clearFlags == CameraClearFlags::SolidColor) {
            engine::Color bg = camera->backgroundColor, tint = SceneTintColor();
            commands->SetRenderTarget(rtisMain[0]);
            // The background is multiplied by the scene tint so that it darkens with the rest: a
            // red of 0.5 under a tint of 0.8 clears to 0.4.
            ClearRenderTarget(*commands, eClearFlags::Color,
                              engine::Color(bg.r * tint.r, bg.g * tint.g, bg.b * tint.b, bg.a * tint.a));
        }
        // Main sits at index 0 and glow at index 1, the same order ResetRenderTargets uses, so a
        // pass can write both in one draw.
        SetRenderTarget(*commands, std::span<const RenderTargetIdentifier>(rtisMain, 2), depth,
                        isPreviewCamera ? eClearFlags::All : eClearFlags::None);
    }
    context.ExecuteCommandBuffer(*commands);
    CommandBufferPool::Release(commands);
    return true;
}

// The order is event handlers, then the command buffers attached to the camera, then the culled
// renderers, then the instanced objects, which need a separate call because they do not come from
// the culling results.
void ForwardRenderPipeline::RenderOpaques(ScriptableRenderContext& context, const engine::CullingResults& cull) {
    // drawSettings_ is shared with RenderTransparent, which leaves its own sorting behind, so the
    // order has to be set here for each camera.
    drawSettings_.sorting = engine::SortingCriteria::OptimizeStateChanges;
    ExecuteCameraEvent(context, eCameraRenderEvent::BeforeForwardOpaque);
    if (rcamera)
        for (CommandBuffer* b : rcamera->GetCommandBuffers(engine::CameraEvent::BeforeForwardOpaque))
            context.ExecuteCommandBuffer(*b);
    context.DrawRenderers(cull, drawSettings_, engine::FilteringSettings::Opaque());
    if (IInstancingCore* instancing = RenderServices::Current().instancing->Core()) {
        CommandBuffer* commands = CommandBufferPool::Get();
        instancing->DoRender(*commands, rcamera, 0, false);
        context.ExecuteCommandBuffer(*commands);
        CommandBufferPool::Release(commands);
    }
    ExecuteCameraEvent(context, eCameraRenderEvent::AfterForwardOpaque);
}

// Runs after the opaques. The two events are raised even when the camera has no skybox to draw;
// for the UI camera neither is.
void ForwardRenderPipeline::RenderSkyBox(ScriptableRenderContext& context) {
    if (isUICamera) return;
    ExecuteCameraEvent(context, eCameraRenderEvent::BeforeSkybox);
    if (rcamera->clearFlags == CameraClearFlags::Skybox) context.DrawSkybox(rcamera);
    ExecuteCameraEvent(context, eCameraRenderEvent::AfterSkybox);
}

// Draws the blended renderers, then, if the screen refraction effect is on and has at least one
// user, draws the same culling results a second time with the refract pass into a texture of its
// own.
void ForwardRenderPipeline::RenderTransparent(ScriptableRenderContext& context, const engine::CullingResults& cull) {
    drawSettings_.sorting = engine::SortingCriteria::CommonTransparent;
    ExecuteCameraEvent(context, eCameraRenderEvent::BeforeForwardAlpha);
    context.DrawRenderers(cull, drawSettings_, engine::FilteringSettings::Transparent());
    ExecuteCameraEvent(context, eCameraRenderEvent::AfterForwardAlpha);
    if (!supportScreenRefract() || isUICamera) return;
    IPostProcessHost* host = RenderServices::Current().postProcess->Host();
    if (!host || host->IsEffectPaused(kScreenRefractEffect) || !host->ScreenRefractEnabled() ||
        host->ScreenRefractRefCount() < 1)
        return;
    if (RenderTexture* refract = AllocRefractTexture()) {
        CommandBuffer* commands = CommandBufferPool::Get();
        // The scene's depth is bound and only colour is cleared, so opaque objects in front can
        // still hide refracting ones.
        commands->SetRenderTarget(RenderTargetIdentifier(refract),
                                  RenderTargetIdentifier(rtsMain[int(eRenderTarget::Depth)]));
        ClearRenderTarget(*commands, eClearFlags::Color, engine::Color(0, 0, 0, 0));
        context.ExecuteCommandBuffer(*commands);
        CommandBufferPool::Release(commands);
        // These settings start fresh with a different pass, so the batching and instancing
        // switches are copied over by hand.
        engine::DrawingSettings refractDraw(engine::Shader::ShaderTagId(PassNameRefractTransparent),
                                            engine::SortingCriteria::CommonTransparent);
        refractDraw.enableDynamicBatching = drawSettings_.enableDynamicBatching;
        refractDraw.enableInstancing = drawSettings_.enableInstancing;
        context.DrawRenderers(cull, refractDraw, engine::FilteringSettings::Transparent());
        // Handlers run while the refract texture still exists; it is released right after, so they
        // must not keep it.
        ExecuteCameraEvent(context, eCameraRenderEvent::RefractTransparent);
    }
    ReleaseRefractTexture();
}

// Copies main to its destination but releases none of the targets, which lets the next camera go
// on from them. Listeners of onPostRender run before Render submits the context and clears
// rcamera.
void ForwardRenderPipeline::EndRenderFrame(ScriptableRenderContext& context) {
    CommandBuffer* commands = CommandBufferPool::Get();
    RenderTexture* mainRT = rtsMain[int(eRenderTarget::Main)];
    // The capture is taken from the main target before the copy, and only for the main camera.
    if (isMainCamera) ServeCapture(*commands, mainRT);
    RenderTargetIdentifier target = rcamera->targetTexture ? RenderTargetIdentifier(rcamera->targetTexture)
                                                           : RenderTargetIdentifier::CameraTarget();
    commands->SetRenderTarget(target);
    if (mainRT) commands->Blit(RenderTargetIdentifier(mainRT), target);
    context.ExecuteCommandBuffer(*commands);
    CommandBufferPool::Release(commands);
    Camera::onPostRender().Invoke(rcamera);
}

void ForwardRenderPipeline::InternalRenderShadow(ScriptableRenderContext& context, Camera* camera,
                                                 const engine::CullingResults& cull) {
    context.SetupCameraProperties(camera);
    engine::Shader::SetGlobalMatrix(ShaderIDs::ShadowMatrix, camera->previousViewProjectionMatrix());
    CommandBuffer* commands = CommandBufferPool::Get();
    // Full size in the High mode, half in the others: 2048 becomes 1024.
    int s = ShadowMapMode() == eShadowMapMode::High ? ShadowMapSize() : ShadowMapSize() >> 1;
    // The map is square, so comparing the width is enough. The textures and the globals naming
    // them stay in place between frames and are renewed when the size changes or the colour
    // texture is missing.
    if (!rtsShadow[0] || rtsShadow[0]->width() != s) {
        if (rtsShadow[0]) {
            ReleaseRenderTexture(rtsShadow[0]);
            ReleaseRenderTexture(rtsShadow[1]);
        }
        rtsShadow[0] =
            AllocRenderTexture(s, s, ShadowCompatibility() ? RenderTextureFormat::Default : RenderTextureFormat::RHalf);
        rtsShadow[1] = AllocRenderTexture(s, s, RenderTextureFormat::Depth);
        if (rtsShadow[0]) {
            float tw = float(rtsShadow[0]->width()), th = float(rtsShadow[0]->height());
            // Holds width, height and the size of one texel: a 1024 map gives (1024, 1024, 1/1024,
            // 1/1024). It is kept in the state so that ShadowTextureSize can return it between
            // shadow passes.
            ForwardS().shadowTextureSize = engine::Vector4(tw, th, 1 / tw, 1 / th);
        }
        engine::Shader::SetGlobalTexture(ShaderIDs::ShadowTexture, rtsShadow[0]);
        engine::Shader::SetGlobalVector(ShaderIDs::ShadowTextureSize, ForwardS().shadowTextureSize);
    }
    commands->SetRenderTarget(RenderTargetIdentifier(rtsShadow[0]), RenderTargetIdentifier(rtsShadow[1]));
    ClearRenderTarget(*commands, eClearFlags::All, engine::Color(0, 0, 0, 0));
    engine::DrawingSettings shadowDraw(engine::Shader::ShaderTagId(PassShadowMap),
                                       engine::SortingCriteria::OptimizeStateChanges);
    bool instancing = RenderServices::Current().instancing->Core() != nullptr;
    shadowDraw.enableDynamicBatching = instancing;
    shadowDraw.enableInstancing = instancing;
    engine::FilteringSettings filter = engine::FilteringSettings::Opaque();
    // Only layers in the shadow camera's own mask cast into the map.
    filter.layerMask = camera->cullingMask;
    context.ExecuteCommandBuffer(*commands);
    CommandBufferPool::Release(commands);
    context.DrawRenderers(cull, shadowDraw, filter);
    CommandBuffer* end = CommandBufferPool::Get();
    // Unbinds the shadow map as a target, so that later cameras can sample it, before this path
    // submits its work itself.
    end->SetRenderTarget(RenderTargetIdentifier::CameraTarget());
    context.ExecuteCommandBuffer(*end);
    context.Submit();
    CommandBufferPool::Release(end);
}

VANTOR_DEFINE_TYPE(ForwardRenderPipeline, "ForwardRenderPipeline")
void ForwardRenderPipeline::Bind(engine::ClassBuilder<ForwardRenderPipeline>&) {}

}  // namespace vantor::render
