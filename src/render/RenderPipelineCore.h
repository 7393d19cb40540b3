#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Color.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderTexture.h"

namespace vantor::engine {
class Camera;
class ScriptableRenderContext;
class Texture;
}  // namespace vantor::engine

namespace vantor::render {

enum class eRenderPipelineMode : int32_t { Default = 0, Forward = 1 };
enum class eShadowMapMode : int32_t { High = 0, Middle = 1, Low = 2, Disable = 3 };
enum class eCameraRenderEvent : int32_t {
    BeforeForwardOpaque = 0,
    AfterForwardOpaque = 1,
    ImageEffectsOpaque = 2,
    BeforeSkybox = 3,
    AfterSkybox = 4,
    BeforeForwardAlpha = 5,
    AfterForwardAlpha = 6,
    RefractTransparent = 7,
    ImageEffects = 8,
};
enum class eRenderTarget : int32_t { Main = 0, Glow = 1, Depth = 2 };
enum class eClearFlags : int32_t { None = 0, Color = 1, Depth = 2, All = 3 };

// The pipeline's own pool (not the framework's): a stack of free items it made itself.
template <class T>
class ObjectPool {
public:
    using Action = std::function<void(T*)>;
    ObjectPool(Action onGet = {}, Action onRelease = {})
        : m_ActionOnGet(std::move(onGet)), m_ActionOnRelease(std::move(onRelease)) {}

    int countAll() const { return int(owned_.size()); }
    int countInactive() const { return int(m_Stack.size()); }
    int countActive() const { return countAll() - countInactive(); }

    T* Get() {
        T* item;
        if (m_Stack.empty()) {
            owned_.push_back(std::make_unique<T>());
            item = owned_.back().get();
        } else {
            item = m_Stack.back();
            m_Stack.pop_back();
        }
        if (m_ActionOnGet) m_ActionOnGet(item);
        return item;
    }
    // An item already in the pool (anywhere in the stack, not only on top) or one the pool never
    // made is refused, so no item can be handed to two users.
    bool Release(T* item);

private:
    std::vector<T*> m_Stack;
    Action m_ActionOnGet, m_ActionOnRelease;
    std::vector<std::unique_ptr<T>> owned_;
};

void LogPoolError(const char* what);

template <class T>
bool ObjectPool<T>::Release(T* item) {
    if (!item) return false;
    if (std::find(m_Stack.begin(), m_Stack.end(), item) != m_Stack.end()) {
        LogPoolError("Internal error. Trying to destroy object that is already released to pool.");
        return false;
    }
    if (std::none_of(owned_.begin(), owned_.end(), [&](const std::unique_ptr<T>& o) { return o.get() == item; })) {
        LogPoolError("Internal error. Trying to release an object that this pool did not make.");
        return false;
    }
    if (m_ActionOnRelease) m_ActionOnRelease(item);
    m_Stack.push_back(item);
    return true;
}

// Pooled command buffers; a returned buffer is cleared.
class CommandBufferPool {
public:
    static engine::CommandBuffer* Get();  // named "", content as it was left (cleared on release)
    static engine::CommandBuffer* Get(const std::string& name);
    static void Release(engine::CommandBuffer* buffer);
    static ObjectPool<engine::CommandBuffer>& pool();
};

class RenderPipelineCore;

// The pipeline asset the launcher installs; it makes the pipeline of its mode.
class RenderPipelineCoreAsset final : public engine::RenderPipelineAsset {
    VANTOR_OBJECT(RenderPipelineCoreAsset, engine::RenderPipelineAsset)
public:
    RenderPipelineCoreAsset();
    ~RenderPipelineCoreAsset() override;

    engine::Texture* dissolveTexture = nullptr;  // not owned
    bool cacheRenderTextures = true;
    eRenderPipelineMode renderPipelineMode = eRenderPipelineMode::Forward;
    RenderPipelineCore* renderPipelineCore = nullptr;  // the pipeline made last (owned here)

    bool CacheRenderTexturesEnabled() const { return cacheRenderTextures; }
    void SetCacheRenderTexturesEnabled(bool on);
    void SetPipelineMode(eRenderPipelineMode mode) { renderPipelineMode = mode; }
    eRenderPipelineMode GetPipelineMode() const { return renderPipelineMode; }

    // The back end asks for the pipeline when the asset is installed; it gets a handle that
    // forwards to the pipeline this asset keeps (so Default mode can hand the same one out again).
    std::unique_ptr<engine::RenderPipeline> CreatePipeline() override;
    RenderPipelineCore* InternalCreatePipeline();

    // The asset's stored form ("vantor-render-pipeline" JSON); null and a log line when unreadable.
    static std::unique_ptr<RenderPipelineCoreAsset> FromJson(const std::string& text, const std::string& label);

private:
    std::unique_ptr<RenderPipelineCore> owned_;
};

// What the forward pipeline stands on: per-camera flags, the process-wide render state and its
// global keywords, the render-target cache, blits, screen capture and camera events.
class RenderPipelineCore : public engine::RenderPipeline {
    VANTOR_OBJECT(RenderPipelineCore, engine::RenderPipeline)
public:
    using CaptureCallback = std::function<void(engine::RenderTexture*)>;
    using CameraCallback = std::function<void(engine::Camera*)>;

    // One cache record: a target and the game time it came back at.
    struct CacheRT {
        CacheRT(engine::RenderTexture* t, float at) : rt(t), time(at) {}
        engine::Ref<engine::RenderTexture> rt;
        float time = 0;
        std::unique_ptr<CacheRT> next;
    };

    ~RenderPipelineCore() override;

    bool isShadowCamera = false;
    bool isSceneCamera = false;
    bool isPreviewCamera = false;
    bool isOffScreenCamera = false;
    bool isMainCamera = false;
    bool isUICamera = false;
    RenderPipelineCoreAsset* renderAsset = nullptr;
    engine::Camera* rcamera = nullptr;
    CaptureCallback captureScreenCallback;
    engine::RenderTexture* refractTexture = nullptr;

    // The global keywords the pipeline switches; scripts may rename them (MacroName_<field>).
    struct MacroNameSet {
        std::string UseShadowHigh = "USE_SHADOW_HIGH";
        std::string UseShadowMiddle = "USE_SHADOW_MIDDLE";
        std::string UseShadowLow = "USE_SHADOW_LOW";
        std::string ShadowOn = "SHADOW_ON";
        std::string LightMapOn = "LIGHTMAP_ON";
        std::string ShadowCompatibilityOn = "SHADOW_COMPATIBILITY_ON";
        std::string EnableCubeMap = "ENABLE_CUBEMAP";
    };
    static MacroNameSet& MacroName();

    virtual void Active();
    virtual engine::RenderTexture* GetRenderTexture(eRenderTarget idx) = 0;
    virtual engine::RenderTexture* AllocRefractTexture() = 0;
    virtual void SwapRenderTexture(eRenderTarget idx, engine::RenderTexture*& target) = 0;
    virtual void ResetRenderTargets(engine::CommandBuffer& commands) = 0;
    virtual void RenderShadow(engine::Camera* camera) = 0;
    virtual void OnUpdate();

    void CaptureScreen(CaptureCallback callback) { captureScreenCallback = std::move(callback); }
    void ReleaseCaptureTexture(engine::RenderTexture* target) { ReleaseRenderTexture(target); }
    engine::RenderTexture* RefractTexture() const { return refractTexture; }
    void ReleaseRefractTexture();

    static RenderPipelineCore* Instance();
    static engine::Light* MainLight();
    static void SetMainLight(engine::Light* light);
    static int ShadowMapSize();
    static void SetShadowMapSize(int size);
    static eShadowMapMode ShadowMapMode();
    static void SetShadowMapMode(eShadowMapMode mode);
    static bool EnabledLightMap();
    static void SetEnabledLightMap(bool on);
    static bool ShadowCompatibility();
    static void SetShadowCompatibility(bool on);
    static engine::Color SceneTintColor();
    static void SetSceneTintColor(engine::Color c);
    static bool CacheRenderTexturesEnabled();
    static void SetCacheRenderTexturesEnabled(bool on);
    static bool supportScreenRefract();

    // The render-target cache. A size <= 0 or above the device's limit answers none (logged).
    static engine::RenderTexture* AllocRenderTexture(int width, int height, engine::RenderTextureFormat format);
    // A target that is not a temporary in use, or that the cache holds already, is refused (logged).
    static void ReleaseRenderTexture(engine::RenderTexture* target);
    static uint32_t CalcRenderTextureMask(int width, int height, engine::RenderTextureFormat format);
    static void ScreenBlit(engine::RenderTexture* destination, engine::RenderTexture* source,
                           engine::CommandBuffer* commands, bool alpha);
    static void EnableKeyword(const std::string& keyword);
    static void DisableKeyword(const std::string& keyword);
    static void SetEmitWorldGeometryForSceneView(CameraCallback callback);
    static const CameraCallback& EmitWorldGeometryForSceneView();

    // The cache as tests and the benchmark read it.
    static size_t cachedCount();
    static size_t cacheListCount();
    static size_t freeRecordCount();
    static float rtDynReleaseLastCheckTime();
    // The end of a run: cached targets go back to the device, the blit materials and the
    // cache records are freed (before the engine's own state goes). The runtime's drop runs it.
    static void Shutdown();

    static bool HasFlags(eClearFlags mask, eClearFlags flags) { return (int(mask) & int(flags)) != 0; }

protected:
    explicit RenderPipelineCore(RenderPipelineCoreAsset* asset);
    static void UpdateEffectStates();

    // Camera events: the post-process host's passes of that event, then the targets bound again.
    void ExecuteCameraEvent(engine::ScriptableRenderContext& context, eCameraRenderEvent evt);
    void SetRenderTarget(engine::CommandBuffer& commands, engine::RenderTargetIdentifier color, eClearFlags clear);
    void SetRenderTarget(engine::CommandBuffer& commands, engine::RenderTargetIdentifier color,
                         engine::RenderTargetIdentifier depth, eClearFlags clear);
    void SetRenderTarget(engine::CommandBuffer& commands, std::span<const engine::RenderTargetIdentifier> colors,
                         engine::RenderTargetIdentifier depth, eClearFlags clear);
    static void ClearRenderTarget(engine::CommandBuffer& commands, eClearFlags clear, engine::Color color);
    // The capture request served at the end of a main camera's frame, recorded into `commands`.
    void ServeCapture(engine::CommandBuffer& commands, engine::RenderTexture* mainTarget);

private:
    static std::unique_ptr<CacheRT> PopFreeRecord(engine::RenderTexture* rt, float time);
    static void PushFreeRecord(std::unique_ptr<CacheRT> record);
};

}  // namespace vantor::render

VANTOR_ENUM_TYPE(vantor::render::eRenderPipelineMode, "eRenderPipelineMode",
                 {{"Default", vantor::render::eRenderPipelineMode::Default},
                  {"Forward", vantor::render::eRenderPipelineMode::Forward}})
VANTOR_ENUM_TYPE(vantor::render::eShadowMapMode, "eShadowMapMode",
                 {{"High", vantor::render::eShadowMapMode::High},
                  {"Middle", vantor::render::eShadowMapMode::Middle},
                  {"Low", vantor::render::eShadowMapMode::Low},
                  {"Disable", vantor::render::eShadowMapMode::Disable}})
VANTOR_ENUM_TYPE(vantor::render::eRenderTarget, "eRenderTarget",
                 {{"Main", vantor::render::eRenderTarget::Main},
                  {"Glow", vantor::render::eRenderTarget::Glow},
                  {"Depth", vantor::render::eRenderTarget::Depth}})
VANTOR_ENUM_TYPE(vantor::render::eCameraRenderEvent, "eCameraRenderEvent",
                 {{"BeforeForwardOpaque", vantor::render::eCameraRenderEvent::BeforeForwardOpaque},
                  {"AfterForwardOpaque", vantor::render::eCameraRenderEvent::AfterForwardOpaque},
                  {"ImageEffectsOpaque", vantor::render::eCameraRenderEvent::ImageEffectsOpaque},
                  {"BeforeSkybox", vantor::render::eCameraRenderEvent::BeforeSkybox},
                  {"AfterSkybox", vantor::render::eCameraRenderEvent::AfterSkybox},
                  {"BeforeForwardAlpha", vantor::render::eCameraRenderEvent::BeforeForwardAlpha},
                  {"AfterForwardAlpha", vantor::render::eCameraRenderEvent::AfterForwardAlpha},
                  {"RefractTransparent", vantor::render::eCameraRenderEvent::RefractTransparent},
                  {"ImageEffects", vantor::render::eCameraRenderEvent::ImageEffects}})
