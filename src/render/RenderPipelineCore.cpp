/*
 * Holds the base of the render pipeline: the asset that creates and owns a pipeline, the global
 * shader keyword settings, a cache of render targets, and helpers for blits, screen capture and
 * camera events. The asset builds the pipeline, calls Active to make it current, and hands the
 * engine only a forwarding handle. Nearly all settings are static and live in one state slot
 * reached through CoreS(), shared by every pipeline of the runtime. Targets taken with
 * AllocRenderTexture go back through ReleaseRenderTexture, and OnUpdate must be called regularly
 * for idle ones to reach the device again.
 */
#include "render/RenderPipelineCore.h"

#include <nlohmann/json.hpp>

#include "engine/core/RuntimeState.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/RenderContext.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Time.h"
#include "framework/log/Log.h"
#include "render/ForwardRenderPipeline.h"
#include "render/MacroNames.h"
#include "render/RenderServices.h"
#include "render/ShaderIDs.h"
#include "render/Shaders.h"

namespace vantor::render {

using CoreFoundation::Log;

using engine::RenderTexture;
using engine::RenderTextureFormat;

// Writes to the engine console directly, not through Log like the other errors here.
void LogPoolError(const char* what) { engine::Console::Error(what); }

// ---- command buffers ----

namespace {

// Of the pool's two callbacks the first is left empty; the second wipes the recorded commands, so
// a pooled buffer does not carry old work along.
struct CommandBufferPoolState {
    ObjectPool<engine::CommandBuffer> pool{{}, [](engine::CommandBuffer* b) { b->Clear(); }};
};

engine::StateSlot<CommandBufferPoolState> commandBufferPoolState;

}  // namespace

VANTOR_STATE(kCommandBufferPoolState, "CommandBufferPool", commandBufferPoolState);

ObjectPool<engine::CommandBuffer>& CommandBufferPool::pool() {
    return commandBufferPoolState.Get("CommandBufferPool").pool;
}

// Only the name is reset here; for an empty command list this overload relies on the pool's
// callback.
engine::CommandBuffer* CommandBufferPool::Get() {
    engine::CommandBuffer* b = pool().Get();
    b->name.clear();
    return b;
}

// Clears the commands itself before naming the buffer, whatever state the pool hands it over in.
engine::CommandBuffer* CommandBufferPool::Get(const std::string& name) {
    engine::CommandBuffer* b = pool().Get();
    b->Clear();
    b->name = name;
    return b;
}

void CommandBufferPool::Release(engine::CommandBuffer* buffer) { pool().Release(buffer); }

// ---- the asset ----

namespace {

// What the engine owns: a handle forwarding to the pipeline its asset keeps.
class PipelineHandle final : public engine::RenderPipeline {
public:
    explicit PipelineHandle(RenderPipelineCore* core) : core_(core) {}
    void Render(engine::ScriptableRenderContext& context, std::span<engine::Camera* const> cameras) override {
        // The reference reads as null once the asset has dropped its pipeline, and the frame is
        // then skipped instead of reaching a dead object.
        if (RenderPipelineCore* c = core_.get()) c->Render(context, cameras);
    }

private:
    engine::Ref<RenderPipelineCore> core_;
};

}  // namespace

RenderPipelineCoreAsset::RenderPipelineCoreAsset() {
    // Pushes the field's default into the shared setting, so merely constructing an asset can
    // switch the cache for the whole runtime.
    RenderPipelineCore::SetCacheRenderTexturesEnabled(cacheRenderTextures);
}

RenderPipelineCoreAsset::~RenderPipelineCoreAsset() = default;

void RenderPipelineCoreAsset::SetCacheRenderTexturesEnabled(bool on) {
    // Compares with the asset's own field, not with the shared setting, which may have been
    // changed through RenderPipelineCore in the meantime.
    if (on == cacheRenderTextures) return;
    cacheRenderTextures = on;
    RenderPipelineCore::SetCacheRenderTexturesEnabled(on);
}

// Only Forward mode builds a pipeline. In Default mode whatever renderPipelineCore already holds
// is activated again, and with none the result is null. The new pipeline is fully constructed
// before the assignment to owned_ destroys the previous one.
RenderPipelineCore* RenderPipelineCoreAsset::InternalCreatePipeline() {
    RenderPipelineCore::SetEnabledLightMap(true);
    RenderPipelineCore::EnableKeyword(RenderPipelineCore::MacroName().EnableCubeMap);
    if (renderPipelineMode == eRenderPipelineMode::Forward) {
        owned_ = std::make_unique<ForwardRenderPipeline>(this);
        renderPipelineCore = owned_.get();
    }
    // Applied again here because the field can also be written directly, through the plain field
    // binding, without passing the setter.
    RenderPipelineCore::SetCacheRenderTexturesEnabled(cacheRenderTextures);
    if (!renderPipelineCore) return nullptr;
    renderPipelineCore->Active();
    return renderPipelineCore;
}

std::unique_ptr<engine::RenderPipeline> RenderPipelineCoreAsset::CreatePipeline() {
    RenderPipelineCore* core = InternalCreatePipeline();
    if (!core) return nullptr;
    // The engine may destroy the handle at will; the pipeline itself stays with the asset.
    return std::make_unique<PipelineHandle>(core);
}

std::unique_ptr<RenderPipelineCoreAsset> RenderPipelineCoreAsset::FromJson(const std::string& text,
                                                                           const std::string& label) {
    // With exceptions turned off, malformed text gives a discarded value. The checks below run in
    // this order because value() may only be called on an object.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || j.value("format", "") != "vantor-render-pipeline") {
        Log::Error("RenderPipelineCoreAsset: '" + label + "' is not a vantor-render-pipeline file");
        return nullptr;
    }
    auto a = std::make_unique<RenderPipelineCoreAsset>();
    a->set_name("RenderPipelineCore");
    // A missing or non-boolean entry is passed over silently and the default stays.
    if (auto it = j.find("cacheRenderTextures"); it != j.end() && it->is_boolean())
        a->SetCacheRenderTexturesEnabled(it->get<bool>());
    // Accepts the names or the integers 0 and 1. Anything else, such as 2 or "forward" in lower
    // case, is logged, yet the asset is still returned with its default mode.
    if (auto it = j.find("renderPipelineMode"); it != j.end()) {
        if (it->is_string() && *it == "Default") a->renderPipelineMode = eRenderPipelineMode::Default;
        else if (it->is_string() && *it == "Forward") a->renderPipelineMode = eRenderPipelineMode::Forward;
        else if (it->is_number_integer() && (*it == 0 || *it == 1))
            a->renderPipelineMode = eRenderPipelineMode(it->get<int>());
        else Log::Error("RenderPipelineCoreAsset: '" + label + "' names an unknown renderPipelineMode");
    }
    return a;
}

VANTOR_DEFINE_TYPE(RenderPipelineCoreAsset, "RenderPipelineCoreAsset")
void RenderPipelineCoreAsset::Bind(engine::ClassBuilder<RenderPipelineCoreAsset>& b) {
    // cacheRenderTextures is bound as a bare field, while CacheRenderTexturesEnabled goes through
    // the setter and takes effect at once.
    b.Field("dissolveTexture", &RenderPipelineCoreAsset::dissolveTexture)
        .Field("cacheRenderTextures", &RenderPipelineCoreAsset::cacheRenderTextures)
        .Field("renderPipelineMode", &RenderPipelineCoreAsset::renderPipelineMode)
        .Property("CacheRenderTexturesEnabled", &RenderPipelineCoreAsset::CacheRenderTexturesEnabled,
                  &RenderPipelineCoreAsset::SetCacheRenderTexturesEnabled)
        .Method("SetPipelineMode", &RenderPipelineCoreAsset::SetPipelineMode)
        .Method("GetPipelineMode", &RenderPipelineCoreAsset::GetPipelineMode);
}

// ---- the pipeline base ----

namespace {

// Map key of the target cache. Comparing all three values in turn gives a strict order in which
// only identical size and format count as equal.
struct CacheKey {
    int width, height;
    RenderTextureFormat format;
    bool operator<(const CacheKey& o) const {
        return std::tie(width, height, format) < std::tie(o.width, o.height, o.format);
    }
};
using CacheList = std::vector<std::unique_ptr<RenderPipelineCore::CacheRT>>;

// The pipeline settings of one runtime. The starting values of shadowMapMode and enabledLightMap
// stand for keywords that are off; their setters return early on an unchanged value and so depend
// on that match.
struct RenderPipelineCoreState {
    RenderPipelineCore::MacroNameSet macroNames;
    RenderPipelineCore::CameraCallback emitWorldGeometryForSceneView;
    engine::Ref<RenderPipelineCore> instance;
    engine::Ref<engine::Light> mainLight;
    std::unique_ptr<engine::Material> matScreenBlit, matScreenBlitAlpha;
    int shadowMapSize = 1024;
    eShadowMapMode shadowMapMode = eShadowMapMode::Disable;
    bool shadowCompatibility = false;
    bool supportScreenRefract = true;
    bool enabledLightMap = false;
    bool isCacheRT = true;
    bool isRTDynRelease = true;
    // How long a target must lie unused before it may go; rtDynReleaseCheckTime is the least time
    // between two sweeps. Together they let one stay longer than 20: returned at 101 after a sweep
    // at 100, it is about 19 old at the sweep just after 120, and goes at the one just after 140.
    float rtDynReleaseTime = 20;
    float rtDynReleaseCheckTime = 20;
    float rtDynReleaseLastCheckTime = 0;
    // Head of a singly linked list of spare records, each owning the following one through next.
    std::unique_ptr<RenderPipelineCore::CacheRT> freeCacheRT;
    engine::Color sceneTintColor{1, 1, 1, 1};
    // Lists by exact width, height and format (the numeric mask lets large sizes collide).
    std::map<CacheKey, CacheList> renderTexturesPool;
    // An immediate blit's own context and buffer, made at the first one.
    std::unique_ptr<engine::ScriptableRenderContext> immediate;
    std::unique_ptr<engine::CommandBuffer> once;

    // The cached targets go back to the device while it is still there.
    void Clear() { RenderPipelineCore::Shutdown(); }
};

engine::StateSlot<RenderPipelineCoreState> renderPipelineCoreState;

RenderPipelineCoreState& CoreS() { return renderPipelineCoreState.Get("RenderPipelineCore"); }

}  // namespace

VANTOR_STATE(kRenderPipelineCoreState, "RenderPipelineCore", renderPipelineCoreState);

// Hands out the live names, not a copy. Setters read them at the moment of switching, so a name
// should be changed only while its keyword is off; otherwise the later switch-off addresses the
// new name.
RenderPipelineCore::MacroNameSet& RenderPipelineCore::MacroName() { return CoreS().macroNames; }
RenderPipelineCore* RenderPipelineCore::Instance() { return CoreS().instance.get(); }
engine::Light* RenderPipelineCore::MainLight() { return CoreS().mainLight.get(); }
int RenderPipelineCore::ShadowMapSize() { return CoreS().shadowMapSize; }
void RenderPipelineCore::SetShadowMapSize(int size) { CoreS().shadowMapSize = size; }
eShadowMapMode RenderPipelineCore::ShadowMapMode() { return CoreS().shadowMapMode; }
bool RenderPipelineCore::EnabledLightMap() { return CoreS().enabledLightMap; }
bool RenderPipelineCore::ShadowCompatibility() { return CoreS().shadowCompatibility; }
engine::Color RenderPipelineCore::SceneTintColor() { return CoreS().sceneTintColor; }
bool RenderPipelineCore::CacheRenderTexturesEnabled() { return CoreS().isCacheRT; }
bool RenderPipelineCore::supportScreenRefract() { return CoreS().supportScreenRefract; }
float RenderPipelineCore::rtDynReleaseLastCheckTime() { return CoreS().rtDynReleaseLastCheckTime; }
const RenderPipelineCore::CameraCallback& RenderPipelineCore::EmitWorldGeometryForSceneView() {
    return CoreS().emitWorldGeometryForSceneView;
}
void RenderPipelineCore::SetEmitWorldGeometryForSceneView(CameraCallback callback) {
    CoreS().emitWorldGeometryForSceneView = std::move(callback);
}

RenderPipelineCore::RenderPipelineCore(RenderPipelineCoreAsset* asset) : renderAsset(asset) {}

// Gives the refraction target back to the shared cache, which outlives a single pipeline.
RenderPipelineCore::~RenderPipelineCore() { ReleaseRefractTexture(); }

void RenderPipelineCore::Active() {
    CoreS().instance = engine::Ref<RenderPipelineCore>(this);
    // Switched off first, so the result depends on the platform alone and not on what was enabled
    // before.
    DisableKeyword("USE_OPENGLES");
    if (engine::Application::platform() == engine::RuntimePlatform::Android) EnableKeyword("USE_OPENGLES");
    // The scene-view geometry hook serves the editor only; the player has none.
    UpdateEffectStates();
}

// Derives two settings from the device: without RHalf targets shadows fall back to the
// compatibility keyword, and screen refraction needs RGHalf.
void RenderPipelineCore::UpdateEffectStates() {
    SetShadowCompatibility(!engine::RenderDevice::SupportsRenderTextureFormat(RenderTextureFormat::RHalf));
    CoreS().supportScreenRefract = engine::RenderDevice::SupportsRenderTextureFormat(RenderTextureFormat::RGHalf);
}

void RenderPipelineCore::SetMainLight(engine::Light* light) { CoreS().mainLight = engine::Ref<engine::Light>(light); }

void RenderPipelineCore::EnableKeyword(const std::string& keyword) { engine::Shader::EnableKeyword(keyword); }
void RenderPipelineCore::DisableKeyword(const std::string& keyword) { engine::Shader::DisableKeyword(keyword); }

// Keeps the keywords in step with the mode. From Middle to Low, ShadowOn is left alone because the
// old mode is not Disable, and the level calls turn Middle off and Low on. Going to Disable drops
// only ShadowOn; the level keywords are set afresh when one of the three levels is chosen next.
void RenderPipelineCore::SetShadowMapMode(eShadowMapMode v) {
    if (v == CoreS().shadowMapMode) return;
    if (v == eShadowMapMode::Disable) {
        DisableKeyword(CoreS().macroNames.ShadowOn);
        CoreS().shadowMapMode = v;
        return;
    }
    if (CoreS().shadowMapMode == eShadowMapMode::Disable) EnableKeyword(CoreS().macroNames.ShadowOn);
    auto level = [](const std::string& k, bool on) { on ? EnableKeyword(k) : DisableKeyword(k); };
    switch (v) {
        case eShadowMapMode::High:
        case eShadowMapMode::Middle:
        case eShadowMapMode::Low:
            // All three are written each time, so the level chosen before is switched off without
            // having to be known.
            level(CoreS().macroNames.UseShadowHigh, v == eShadowMapMode::High);
            level(CoreS().macroNames.UseShadowMiddle, v == eShadowMapMode::Middle);
            level(CoreS().macroNames.UseShadowLow, v == eShadowMapMode::Low);
            break;
        default: break;  // above Disable: no level keyword
    }
    // Stored last, because the test for ShadowOn above needs the old mode.
    CoreS().shadowMapMode = v;
}

void RenderPipelineCore::SetEnabledLightMap(bool on) {
    if (on == CoreS().enabledLightMap) return;
    on ? EnableKeyword(CoreS().macroNames.LightMapOn) : DisableKeyword(CoreS().macroNames.LightMapOn);
    CoreS().enabledLightMap = on;
}

// Has no early return, unlike SetEnabledLightMap: the flag starts as false, and the first call
// must still bring the keyword into a known state.
void RenderPipelineCore::SetShadowCompatibility(bool on) {
    CoreS().shadowCompatibility = on;
    on ? EnableKeyword(CoreS().macroNames.ShadowCompatibilityOn)
       : DisableKeyword(CoreS().macroNames.ShadowCompatibilityOn);
}

void RenderPipelineCore::SetSceneTintColor(engine::Color c) {
    // Kept beside the shader global so that SceneTintColor() can read it back.
    CoreS().sceneTintColor = c;
    engine::Shader::SetGlobalColor(ShaderIDs::SceneTintColor, c);
}

// ---- the render-target cache ----

uint32_t RenderPipelineCore::CalcRenderTextureMask(int width, int height, RenderTextureFormat format) {
    // Width fills the low 13 bits, height starts at bit 13 and format at bit 26. It is unique only
    // below 8192: 8193x1 and 1x2 both give 16385, and a height of 8192 already reaches the format
    // bits.
    uint32_t f = format == RenderTextureFormat::Default ? 0u : uint32_t(format) << 26;
    return uint32_t(width) + uint32_t(height) * 8192u + f;
}

// Reuses a spare record if there is one, to save an allocation for each returned target; otherwise
// makes a new one.
std::unique_ptr<RenderPipelineCore::CacheRT> RenderPipelineCore::PopFreeRecord(RenderTexture* rt, float time) {
    std::unique_ptr<CacheRT> r = std::move(CoreS().freeCacheRT);
    if (!r) return std::make_unique<CacheRT>(rt, time);
    // The rest of the list becomes the new head, which also leaves the record's own next empty
    // before it enters a cache list.
    CoreS().freeCacheRT = std::move(r->next);
    r->rt = engine::Ref<RenderTexture>(rt);
    r->time = time;
    return r;
}

// The record must not be null. Its reference is dropped so that a spare does not point at a
// target, and the old head is hung behind it before it becomes the head itself; the other order
// would lose the list.
void RenderPipelineCore::PushFreeRecord(std::unique_ptr<CacheRT> record) {
    record->rt = {};
    record->next = std::move(CoreS().freeCacheRT);
    CoreS().freeCacheRT = std::move(record);
}

// Takes the most recently returned target of exactly this size and format, or asks the engine for
// a temporary one. Null means the size was refused, so callers have to check. A reused target may
// still show its former contents.
RenderTexture* RenderPipelineCore::AllocRenderTexture(int width, int height, RenderTextureFormat format) {
    int limit = engine::RenderDevice::capabilities().maxTextureSize;
    if (width <= 0 || height <= 0 || width > limit || height > limit) {
        Log::Error("RenderPipelineCore.AllocRenderTexture: no target of " + std::to_string(width) + "x" +
                   std::to_string(height) + " (the device makes 1.." + std::to_string(limit) + ")");
        return nullptr;
    }
    if (CoreS().isCacheRT) {
        CacheList& list = CoreS().renderTexturesPool[CacheKey{width, height, format}];
        // Taking from the back leaves the longest unused targets at the front, where OnUpdate
        // looks for those to release.
        while (!list.empty()) {
            std::unique_ptr<CacheRT> r = std::move(list.back());
            list.pop_back();
            RenderTexture* rt = r->rt.get();
            // The record goes to the spare list even if its target is gone; rt was read before,
            // since this call empties the reference.
            PushFreeRecord(std::move(r));
            if (rt) return rt;  // else destroyed meanwhile: try the next one
        }
    }
    // Only the Depth format asks for a 24-bit depth buffer; colour targets come without one.
    return RenderTexture::GetTemporary(width, height, format == RenderTextureFormat::Depth ? 24 : 0, format);
}

// Null is accepted and ignored. With the cache on, the target is parked rather than released, so
// the engine goes on counting it as in use.
void RenderPipelineCore::ReleaseRenderTexture(RenderTexture* rt) {
    if (!rt) return;
    // Turns away targets that are not temporaries in use. A parked one still passes this test,
    // which is why the list is searched below as well.
    if (!rt->isTemporaryInUse()) {
        Log::Error("RenderPipelineCore.ReleaseRenderTexture: '" + rt->name() +
                   "' is not a target taken from the cache (or was given back already)");
        return;
    }
    if (!CoreS().isCacheRT) {
        RenderTexture::ReleaseTemporary(rt);
        return;
    }
    CacheList& list = CoreS().renderTexturesPool[CacheKey{rt->width(), rt->height(), rt->format()}];
    // Without this search a target returned twice would sit in the list twice and be handed to two
    // users at once.
    for (auto& r : list)
        if (r->rt.get() == rt) {
            Log::Error("RenderPipelineCore.ReleaseRenderTexture: '" + rt->name() + "' was given back already");
            return;
        }
    // Appending with the current time keeps each list sorted by age, as the sweep in OnUpdate
    // requires.
    list.push_back(PopFreeRecord(rt, engine::Time::time()));
}

// Sweeps the cache at intervals and releases targets that have been idle too long. It does nothing
// while the cache or the timed release is off.
void RenderPipelineCore::OnUpdate() {
    if (!CoreS().isCacheRT || !CoreS().isRTDynRelease) return;
    float now = engine::Time::time();
    if (!(now - CoreS().rtDynReleaseLastCheckTime > CoreS().rtDynReleaseCheckTime)) return;
    CoreS().rtDynReleaseLastCheckTime = now;
    for (auto& [key, list] : CoreS().renderTexturesPool) {
        // Oldest first: every list is in order of return.
        size_t n = 0;
        while (n < list.size() && now - list[n]->time > CoreS().rtDynReleaseTime) ++n;
        // A target destroyed in the meantime needs no release, but its record is still recycled.
        for (size_t i = 0; i < n; ++i) {
            if (RenderTexture* rt = list[i]->rt.get()) RenderTexture::ReleaseTemporary(rt);
            PushFreeRecord(std::move(list[i]));
        }
        // Removes the emptied front entries in one go. The list itself stays in the map even with
        // nothing left in it.
        list.erase(list.begin(), list.begin() + std::ptrdiff_t(n));
    }
}

// Switching off releases every parked target at once. Targets in use at that moment are not
// touched; ReleaseRenderTexture sends them straight to the engine later.
void RenderPipelineCore::SetCacheRenderTexturesEnabled(bool on) {
    if (on == CoreS().isCacheRT) return;
    if (!on) {
        for (auto& [key, list] : CoreS().renderTexturesPool)
            for (auto& r : list)
                if (RenderTexture* rt = r->rt.get()) RenderTexture::ReleaseTemporary(rt);
        // The records are destroyed along with the lists here and do not move to the spare list.
        CoreS().renderTexturesPool.clear();
    }
    CoreS().isCacheRT = on;
}

size_t RenderPipelineCore::cachedCount() {
    size_t n = 0;
    for (auto& [key, list] : CoreS().renderTexturesPool) n += list.size();
    return n;
}
// Includes lists that are currently empty, so it can be above zero while cachedCount() is 0.
size_t RenderPipelineCore::cacheListCount() { return CoreS().renderTexturesPool.size(); }
size_t RenderPipelineCore::freeRecordCount() {
    size_t n = 0;
    for (CacheRT* r = CoreS().freeCacheRT.get(); r; r = r->next.get()) ++n;
    return n;
}

// ---- blits, capture, refraction ----

void RenderPipelineCore::ScreenBlit(RenderTexture* destination, RenderTexture* source, engine::CommandBuffer* commands,
                                    bool alpha) {
    if (!destination || !source) return;
    // Two materials, because the alpha keyword is set on the material itself: one shared material
    // would have to be switched between blits.
    std::unique_ptr<engine::Material>& mat = alpha ? CoreS().matScreenBlitAlpha : CoreS().matScreenBlit;
    if (!mat) {
        engine::Shader* shader = Shaders::Find("Hidden/Game/S_Core_ScreenBlit");
        if (!shader) return;  // looked up again on the next blit
        mat = std::make_unique<engine::Material>(shader);
        if (alpha) mat->EnableKeyword(MacroNames::ALPHA_ON);
    }
    // With a buffer the copy is only recorded, and happens when the caller has that buffer
    // executed.
    if (commands) {
        commands->Blit(source, destination, mat.get());
        return;
    }
    // At once: a context of its own plays the copy now.
    RenderPipelineCoreState& s = CoreS();
    // Created on the first immediate blit and kept for the following ones.
    if (!s.immediate) {
        s.immediate = std::make_unique<engine::ScriptableRenderContext>();
        s.once = std::make_unique<engine::CommandBuffer>();
    }
    s.once->Clear();
    s.once->Blit(source, destination, mat.get());
    s.immediate->ExecuteCommandBuffer(*s.once);
    s.once->Clear();
    s.immediate->Submit();
}

// Serves a pending capture request by copying the main target into one from the cache and passing
// that to the callback. After a normal return the target belongs to the receiver and is not
// released here. If no target can be had, the request is dropped without calling back.
void RenderPipelineCore::ServeCapture(engine::CommandBuffer& commands, RenderTexture* mainTarget) {
    if (!captureScreenCallback || !mainTarget) return;
    CaptureCallback callback = std::move(captureScreenCallback);
    // A moved-from function has no defined content, so it is emptied by hand. As this happens
    // before the call, a request the callback makes for another capture is kept.
    captureScreenCallback = nullptr;
    RenderTexture* rt = AllocRenderTexture(mainTarget->width(), mainTarget->height(), RenderTextureFormat::Default);
    if (!rt) return;
    // Recorded only: the receiver gets the target before commands has played, so the pixels are
    // there only after that.
    ScreenBlit(rt, mainTarget, &commands, false);
    try {
        callback(rt);
    } catch (const std::exception& e) {
        // The receiver never got to keep it: back to the cache.
        Log::Error(std::string("RenderPipelineCore.CaptureScreen: the callback failed: ") + e.what());
        ReleaseRenderTexture(rt);
    }
}

void RenderPipelineCore::ReleaseRefractTexture() {
    if (!refractTexture) return;
    RenderTexture* rt = refractTexture;
    // The member is cleared before the target is given back, so a second call finds nothing to
    // release.
    refractTexture = nullptr;
    ReleaseRenderTexture(rt);
}

// ---- camera events and target binding ----

namespace {
const std::string& EventBufferName(eCameraRenderEvent e) {
    // Indexed by the numeric value of the event, so the order must follow the enum; entry 7 is
    // blank on purpose of position, which keeps ImageEffects at 8.
    static const std::string names[9] = {"PostProcess BeforeForwardOpaque", "PostProcess AfterForwardOpaque",
                                         "PostProcess ImageEffectsOpaque",  "PostProcess BeforeSkybox",
                                         "PostProcess AfterSkybox",         "PostProcess BeforeForwardAlpha",
                                         "PostProcess AfterForwardAlpha",   "",
                                         "PostProcess ImageEffects"};
    static const std::string none;
    int i = int(e);
    return i >= 0 && i < 9 ? names[i] : none;
}
}  // namespace

// Lets the post-process host record its work for one point of the camera's frame. UI cameras are
// left out, and no buffer is taken unless the host has something for the event. The postProcess
// service must be set by then, as it is used without a check.
void RenderPipelineCore::ExecuteCameraEvent(engine::ScriptableRenderContext& context, eCameraRenderEvent evt) {
    if (isUICamera) return;
    IPostProcessHost* host = RenderServices::Current().postProcess->Host();
    if (!host || !host->HasCameraEventRender(evt)) return;
    engine::CommandBuffer* commands = CommandBufferPool::Get(EventBufferName(evt));
    host->OnCameraEventRender(rcamera, evt, *commands);
    // Recorded after the host's commands, which may have bound targets of their own.
    ResetRenderTargets(*commands);
    context.ExecuteCommandBuffer(*commands);
    // Only after execution, because the pool's callback wipes the buffer's commands.
    CommandBufferPool::Release(commands);
}

void RenderPipelineCore::SetRenderTarget(engine::CommandBuffer& commands, engine::RenderTargetIdentifier color,
                                         eClearFlags clear) {
    // Bound before clearing, since a clear acts on the targets bound at that point. With None no
    // clear is recorded, and without a current camera the colour is a default one.
    commands.SetRenderTarget(color);
    if (clear != eClearFlags::None)
        ClearRenderTarget(commands, clear, rcamera ? rcamera->backgroundColor : engine::Color());
}

void RenderPipelineCore::SetRenderTarget(engine::CommandBuffer& commands, engine::RenderTargetIdentifier color,
                                         engine::RenderTargetIdentifier depth, eClearFlags clear) {
    // Same order as in the overload above, with a separate depth target.
    commands.SetRenderTarget(color, depth);
    if (clear != eClearFlags::None)
        ClearRenderTarget(commands, clear, rcamera ? rcamera->backgroundColor : engine::Color());
}

void RenderPipelineCore::SetRenderTarget(engine::CommandBuffer& commands,
                                         std::span<const engine::RenderTargetIdentifier> colors,
                                         engine::RenderTargetIdentifier depth, eClearFlags clear) {
    // Binds several colour targets at once; a colour clear uses the same background colour for
    // them.
    commands.SetRenderTarget(colors, depth);
    if (clear != eClearFlags::None)
        ClearRenderTarget(commands, clear, rcamera ? rcamera->backgroundColor : engine::Color());
}

void RenderPipelineCore::ClearRenderTarget(engine::CommandBuffer& commands, eClearFlags clear, engine::Color color) {
    // The engine call takes the depth flag first and the colour flag second.
    commands.ClearRenderTarget(HasFlags(clear, eClearFlags::Depth), HasFlags(clear, eClearFlags::Color), color);
}

// Gives up what needs the device or points at live objects: parked targets, spare records, blit
// materials, current pipeline, main light and the scene-view callback. Settings such as the shadow
// mode and the cache flag keep their values. The targets are released before the lists that hold
// their references are cleared.
void RenderPipelineCore::Shutdown() {
    for (auto& [key, list] : CoreS().renderTexturesPool)
        for (auto& r : list)
            if (RenderTexture* rt = r->rt.get()) RenderTexture::ReleaseTemporary(rt);
    CoreS().renderTexturesPool.clear();
    CoreS().freeCacheRT.reset();
    CoreS().matScreenBlit.reset();
    CoreS().matScreenBlitAlpha.reset();
    CoreS().instance = {};
    CoreS().mainLight = {};
    CoreS().emitWorldGeometryForSceneView = nullptr;
}

VANTOR_DEFINE_TYPE(RenderPipelineCore, "RenderPipelineCore")
void RenderPipelineCore::Bind(engine::ClassBuilder<RenderPipelineCore>& b) {
    using RT = RenderTexture;
    // Binds one keyword name as a static property that can be read and written. The member pointer
    // is captured by value, because the accessors are still called after this function has
    // returned.
    auto macro = [&](const char* name, std::string MacroNameSet::*field) {
        b.StaticProperty<std::string>(
            name, [field] { return MacroName().*field; },
            [field](std::string v) { MacroName().*field = std::move(v); });
    };
    // The static settings are bound to their setters, so a change from a script switches the
    // keywords just as one from C++ does. Setting CacheRenderTexturesEnabled here does not touch
    // the asset's field, whose value is applied again when it next creates a pipeline.
    b.Abstract()
        .Method("Active", [](RenderPipelineCore& p) { p.Active(); })
        .Method("GetRenderTexture", [](RenderPipelineCore& p, eRenderTarget i) { return p.GetRenderTexture(i); })
        .Method("AllocRefractTexture", [](RenderPipelineCore& p) { return p.AllocRefractTexture(); })
        // The previous target comes back as the call's result.
        .Method("SwapRenderTexture",
                [](RenderPipelineCore& p, eRenderTarget i, RT* target) -> RT* {
                    p.SwapRenderTexture(i, target);
                    return target;
                })
        // Command buffers are not script values: scripts can pass none, so this only says so.
        .Method("ResetRenderTargets",
                [](RenderPipelineCore&, engine::Variant) {
                    Log::Error("RenderPipelineCore.ResetRenderTargets: scripts have no command buffer to record into");
                })
        .Method("RenderShadow", [](RenderPipelineCore& p, engine::Camera* c) { p.RenderShadow(c); })
        .Method("CaptureScreen", [](RenderPipelineCore& p, CaptureCallback cb) { p.CaptureScreen(std::move(cb)); })
        .Method("ReleaseCaptureTexture", &RenderPipelineCore::ReleaseCaptureTexture)
        .Method("ReleaseRefractTexture", &RenderPipelineCore::ReleaseRefractTexture)
        .Method("OnUpdate", [](RenderPipelineCore& p) { p.OnUpdate(); })
        .Property("RefractTexture", &RenderPipelineCore::RefractTexture)
        .StaticMethod("SetEmitWorldGeometryForSceneView",
                      [](CameraCallback cb) { RenderPipelineCore::SetEmitWorldGeometryForSceneView(std::move(cb)); })
        // The buffer argument is always none from scripts: the copy happens at once.
        .StaticMethod("ScreenBlit", [](RT* dst, RT* src, engine::Variant,
                                       bool alpha) { RenderPipelineCore::ScreenBlit(dst, src, nullptr, alpha); })
        .StaticMethod("EnableKeyword", [](const std::string& k) { RenderPipelineCore::EnableKeyword(k); })
        .StaticMethod("DisableKeyword", [](const std::string& k) { RenderPipelineCore::DisableKeyword(k); })
        .StaticMethod(
            "AllocRenderTexture",
            [](int w, int h, RenderTextureFormat f) { return RenderPipelineCore::AllocRenderTexture(w, h, f); })
        .StaticMethod("ReleaseRenderTexture", [](RT* t) { RenderPipelineCore::ReleaseRenderTexture(t); })
        .StaticProperty<engine::Object*>("Instance",
                                         [] { return static_cast<engine::Object*>(RenderPipelineCore::Instance()); })
        .StaticProperty<engine::Light*>(
            "MainLight", [] { return RenderPipelineCore::MainLight(); },
            [](engine::Light* l) { RenderPipelineCore::SetMainLight(l); })
        .StaticProperty<int>(
            "ShadowMapSize", [] { return RenderPipelineCore::ShadowMapSize(); },
            [](int v) { RenderPipelineCore::SetShadowMapSize(v); })
        .StaticProperty<eShadowMapMode>(
            "ShadowMapMode", [] { return RenderPipelineCore::ShadowMapMode(); },
            [](eShadowMapMode v) { RenderPipelineCore::SetShadowMapMode(v); })
        .StaticProperty<bool>(
            "EnabledLightMap", [] { return RenderPipelineCore::EnabledLightMap(); },
            [](bool v) { RenderPipelineCore::SetEnabledLightMap(v); })
        .StaticProperty<bool>(
            "ShadowCompatibility", [] { return RenderPipelineCore::ShadowCompatibility(); },
            [](bool v) { RenderPipelineCore::SetShadowCompatibility(v); })
        .StaticProperty<engine::Color>(
            "SceneTintColor", [] { return RenderPipelineCore::SceneTintColor(); },
            [](engine::Color c) { RenderPipelineCore::SetSceneTintColor(c); })
        .StaticProperty<bool>(
            "CacheRenderTexturesEnabled", [] { return RenderPipelineCore::CacheRenderTexturesEnabled(); },
            [](bool v) { RenderPipelineCore::SetCacheRenderTexturesEnabled(v); });
    // Writing one of these changes only the stored name and switches no keyword.
    macro("MacroName_UseShadowHigh", &MacroNameSet::UseShadowHigh);
    macro("MacroName_UseShadowMiddle", &MacroNameSet::UseShadowMiddle);
    macro("MacroName_UseShadowLow", &MacroNameSet::UseShadowLow);
    macro("MacroName_ShadowOn", &MacroNameSet::ShadowOn);
    macro("MacroName_LightMapOn", &MacroNameSet::LightMapOn);
    macro("MacroName_ShadowCompatibilityOn", &MacroNameSet::ShadowCompatibilityOn);
    macro("MacroName_EnableCubeMap", &MacroNameSet::EnableCubeMap);
}

}  // namespace vantor::render
