/*
 * Hosts post-process effects and records their passes into the command buffer of the camera being
 * rendered. StartUp creates the authored and built-in effects, and an effect is found by type only
 * after its Initilize has succeeded. AddRenderPass files a pass under a camera event in sort
 * order, and OnCameraEventRender later walks that event's list with the event's own context. The
 * current host, the material sheets and the screen mesh live in one runtime state slot shared by
 * all hosts, while each host owns its effects.
 */
#include "render/PostProcessCore.h"

#include <algorithm>

#include "assets/CameraManager.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/render/Camera.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Application.h"
#include "engine/scene/GameObject.h"
#include "framework/log/Log.h"
#include "render/PostProcessEffects.h"
#include "render/Shaders.h"

namespace vantor::render {

using CoreFoundation::Log;
using engine::RenderTexture;

// ---- property sheets ----

namespace {

struct PostProcessCoreState {
    engine::Ref<PostProcessCore> instance;
    // Keyed by shader pointer, so two names that resolve to the same shader share one sheet.
    std::map<engine::Shader*, std::unique_ptr<PostProcessPropertySheet>> sheets;
    std::unique_ptr<engine::Mesh> screenMesh;

    // The sheets' materials and the screen mesh go while the engine's shaders are there.
    void Clear() {
        instance = {};
        PostProcessPropertySheet::ReleaseAll();
        screenMesh.reset();
    }
};

engine::StateSlot<PostProcessCoreState> postProcessCoreState;

PostProcessCoreState& PostS() { return postProcessCoreState.Get("PostProcessCore"); }

auto& SheetCache() { return PostS().sheets; }
std::unique_ptr<engine::Mesh>& ScreenMeshSlot() { return PostS().screenMesh; }

}  // namespace

VANTOR_STATE(kPostProcessCoreState, "PostProcessCore", postProcessCoreState);

PostProcessCore* PostProcessCore::Instance() { return PostS().instance.get(); }
void PostProcessCore::SetInstance(PostProcessCore* c) { PostS().instance = engine::Ref<PostProcessCore>(c); }

PostProcessPropertySheet* PostProcessPropertySheet::GetSheet(const std::string& shaderName) {
    engine::Shader* shader = Shaders::Find(shaderName);
    // The name is text, never a format pattern.
    if (!shader) throw ArgumentError("canot find shader (" + shaderName + ")");
    return GetSheet(shader);
}

// Returns the cached sheet or makes one. The cache owns it, so the pointer is valid only until
// ReleaseAll.
PostProcessPropertySheet* PostProcessPropertySheet::GetSheet(engine::Shader* shader) {
    if (!shader) throw ArgumentError("Invalid shader (null)");
    auto& cache = SheetCache();
    if (auto it = cache.find(shader); it != cache.end()) return it->second.get();
    // Built before the cache slot exists, so a throw here leaves no null entry for a later lookup
    // to return.
    auto material = std::make_unique<engine::Material>(shader);
    const std::string& full = shader->name();
    size_t slash = full.rfind('/');
    // Keeps the part after the last slash: "Hidden/Post/Glow" becomes "PostProcess - Glow". A name
    // without a slash is used whole.
    material->set_name("PostProcess - " + (slash == std::string::npos ? full : full.substr(slash + 1)));
    auto& slot = cache[shader];
    slot = std::make_unique<PostProcessPropertySheet>(std::move(material));
    return slot.get();
}

void PostProcessPropertySheet::EnableKeyword(const std::string& k) {
    if (material_) material_->EnableKeyword(k);
}
void PostProcessPropertySheet::DisableKeyword(const std::string& k) {
    if (material_) material_->DisableKeyword(k);
}
void PostProcessPropertySheet::ClearKeywords() {
    if (material_) material_->set_shaderKeywords({});
}
// Each sheet is released before the cache drops it. Pointers handed out by GetSheet dangle
// afterwards.
void PostProcessPropertySheet::ReleaseAll() {
    for (auto& [shader, sheet] : SheetCache()) sheet->Release();
    SheetCache().clear();
}
size_t PostProcessPropertySheet::cachedCount() { return SheetCache().size(); }

// ---- effects ----

PostProcessEffect::~PostProcessEffect() = default;

void PostProcessEffect::SetCore(PostProcessCore* c) { core_ = engine::Ref<PostProcessCore>(c); }

// The hook runs before the flag changes, so OnActive still sees enabled as false, and a hook that
// throws leaves the old value. Setting the current value again runs no hook.
void PostProcessEffect::SetEnabled(bool on) {
    if (on == enabled) return;
    if (on) OnActive();
    else OnDisable();
    enabled = on;
}

// Orders passes by the sort id their effect gives them, lowest first. A pass without an effect
// counts as id 0, and any pass ranks after a null one.
int PostProcessRenderPass::CompareTo(const PostProcessRenderPass* other) const {
    if (!other) return 1;
    int a = renderer ? renderer->GetSortID(pass) : 0;
    int b = other->renderer ? other->renderer->GetSortID(other->pass) : 0;
    return a < b ? -1 : (a > b ? 1 : 0);
}

// ---- context ----

engine::Mesh* PostProcessContext::ScreenMesh() {
    auto& mesh = ScreenMeshSlot();
    if (!mesh) {
        mesh = std::make_unique<engine::Mesh>();
        mesh->set_name("Post Process Screen Mesh");
        // One oversized triangle covers the whole -1 to 1 square: its long edge runs along x + y =
        // 2 and just touches the corner (1, 1).
        const engine::Vector3 v[3] = {{-1, -1, 0}, {-1, 3, 0}, {3, -1, 0}};
        mesh->SetVertices(v);
        bool android = engine::Application::platform() == engine::RuntimePlatform::Android;
        const float uvAndroid[6] = {0, 0, 0, 2, 2, 0};
        // The two sets differ in the direction of v. At the corner (1, 1), halfway along the long
        // edge, the Android set gives (1, 1) and this one (1, 0).
        const float uvOther[6] = {0, 1, 0, -1, 2, 1};
        mesh->SetUVs(0, 2, android ? std::span<const float>(uvAndroid) : std::span<const float>(uvOther));
        // This order runs counter-clockwise with y pointing up.
        const uint32_t idx[3] = {0, 2, 1};
        mesh->SetTriangles(idx);
        mesh->UploadMeshData(false);
    }
    return mesh.get();
}

// Must run before the drawing methods, which use command without a null test. A null camera gives
// a size of 0 by 0.
void PostProcessContext::Set(engine::Camera* cam, engine::CommandBuffer* buffer) {
    camera = cam;
    command = buffer;
    rwidth = cam ? cam->pixelWidth() : 0;
    rheight = cam ? cam->pixelHeight() : 0;
}

engine::RenderTexture* PostProcessContext::GetMRT(eRenderTarget idx) {
    RenderPipelineCore* p = RenderPipelineCore::Instance();
    return p ? p->GetRenderTexture(idx) : nullptr;
}

// Without a pipeline the caller's target stays as it was.
void PostProcessContext::SwapRenderTexture(eRenderTarget idx, engine::RenderTexture*& target) {
    if (RenderPipelineCore* p = RenderPipelineCore::Instance()) p->SwapRenderTexture(idx, target);
}

void PostProcessContext::AllocTempRT(int nameId, int width, int height, engine::RenderTextureFormat format,
                                     engine::FilterMode filter) {
    // Only the Depth format gets a 24-bit depth buffer; colour targets get none.
    command->GetTemporaryRT(nameId, width, height, format == engine::RenderTextureFormat::Depth ? 24 : 0, format,
                            filter);
}

void PostProcessContext::ReleaseTempRT(int nameId) { command->ReleaseTemporaryRT(nameId); }

void PostProcessContext::SetRenderTarget(engine::RenderTargetIdentifier target) { command->SetRenderTarget(target); }

void PostProcessContext::SetTexture(int nameId, engine::RenderTargetIdentifier target) {
    command->SetGlobalTexture(nameId, target);
}

// Draws one shader pass over the whole of the target set beforehand. Without a sheet or material
// nothing happens, not even the clear, which otherwise wipes colour and depth to transparent
// black.
void PostProcessContext::DrawScreen(PostProcessPropertySheet* sheet, int pass, bool clear) {
    if (!sheet || !sheet->Material()) return;
    if (clear) command->ClearRenderTarget(true, true, engine::Color(0, 0, 0, 0));
    command->DrawMesh(ScreenMesh(), engine::Matrix4x4::identity(), sheet->Material(), 0, pass, &sheet->Properties());
}

// ---- host ----

PostProcessCore::PostProcessCore() {
    // A host claims the slot itself only while there is no main camera manager and no other host.
    // Otherwise UpdateInstance settles it from the main camera.
    if (!assets::CameraManager::Main() && !PostS().instance.get())
        PostS().instance = engine::Ref<PostProcessCore>(this);
}

PostProcessCore::~PostProcessCore() {
    // A host the engine drops after this runtime's state is gone has nothing to unregister.
    if (PostProcessCoreState* st = postProcessCoreState.TryGet(); st && st->instance.get() == this) st->instance = {};
    // Effects going with the host run their disable hook (the tint goes back to white).
    for (auto& e : owned_)
        if (e->enabled) e->OnDisable();
    // Releasing goes through the pipeline, so it is skipped when there is none.
    if (LuminanceTexture && RenderPipelineCore::Instance()) RenderPipelineCore::ReleaseRenderTexture(LuminanceTexture);
    LuminanceTexture = nullptr;
}

// Without a main camera the current host stays. With one, the slot takes whatever host that
// camera's object carries.
void PostProcessCore::UpdateInstance() {
    engine::Camera* main = assets::CameraManager::MainCamera();
    if (!main) return;
    PostS().instance = engine::Ref<PostProcessCore>(main->gameObject()->GetComponent<PostProcessCore>());
}

const engine::TypeInfo* PostProcessCore::GetEffectType(ePostProcessEffect kind) {
    switch (kind) {
        case ePostProcessEffect::ScreenGlow: return &ScreenGlow::StaticType();
        case ePostProcessEffect::ScreenLutify: return &ScreenLutify::StaticType();
        case ePostProcessEffect::ScreenRefract: return &ScreenRefract::StaticType();
        case ePostProcessEffect::ScreenMotionBlur: return &ScreenMotionBlur::StaticType();
        case ePostProcessEffect::GlostShadow: return &GlostShadow::StaticType();
        case ePostProcessEffect::BlackScene: return &BlackScene::StaticType();
        // A kind without a type makes GetEffect return null rather than throw.
        default: return nullptr;
    }
}

// Compares type pointers exactly, so a type derived from one of these yields null.
std::unique_ptr<PostProcessEffect> PostProcessCore::CreateEffectByType(const engine::TypeInfo* type) {
    if (!type) return nullptr;
    if (type == &BlackScene::StaticType()) return std::make_unique<BlackScene>();
    if (type == &GlostShadow::StaticType()) return std::make_unique<GlostShadow>();
    if (type == &ScreenGlow::StaticType()) return std::make_unique<ScreenGlow>();
    if (type == &ScreenLutify::StaticType()) return std::make_unique<ScreenLutify>();
    if (type == &ScreenMotionBlur::StaticType()) return std::make_unique<ScreenMotionBlur>();
    if (type == &ScreenRefract::StaticType()) return std::make_unique<ScreenRefract>();
    return nullptr;
}

namespace {
// Must run before the cast to size_t, which would turn -1 into a huge index.
void CheckKind(int kind) {
    if (kind < 0 || kind >= 8)
        throw ArgumentError("post-process effect kind " + std::to_string(kind) + " is outside 0 to 7");
}
}  // namespace

void PostProcessCore::PausedEffect(int kind, bool paused) {
    CheckKind(kind);
    pausedEffects[size_t(kind)] = paused;
}

bool PostProcessCore::IsEffectPaused(int kind) {
    CheckKind(kind);
    return pausedEffects[size_t(kind)];
}

PostProcessEffect* PostProcessCore::GetEffect(const engine::TypeInfo* type, bool add) {
    if (!type) return nullptr;
    if (auto it = teffects.find(type); it != teffects.end()) return it->second;
    return add ? AddEffect(type) : nullptr;
}

PostProcessEffect* PostProcessCore::GetEffect(ePostProcessEffect kind, bool add) {
    const engine::TypeInfo* type = GetEffectType(kind);
    return type ? GetEffect(type, add) : nullptr;
}

// Keeps one effect per type and returns the existing one if there is any. The host is set before
// Initilize so that the effect can reach it there. If Initilize returns false, the new effect is
// destroyed and null comes back.
PostProcessEffect* PostProcessCore::AddEffect(const engine::TypeInfo* type) {
    if (PostProcessEffect* e = GetEffect(type, false)) return e;
    std::unique_ptr<PostProcessEffect> made = CreateEffectByType(type);
    if (!made) return nullptr;
    made->SetCore(this);
    if (!made->init) {
        made->init = made->Initilize();
        if (!made->init) return nullptr;
    }
    PostProcessEffect* e = made.get();
    owned_.push_back(std::move(made));
    effects.push_back(e);
    teffects[type] = e;
    return e;
}

// Matches the exact type. The object stays in owned_, so pointers to it remain valid while the
// host lives. The loop ends right after the erase, which invalidates its iterator.
void PostProcessCore::RemoveEffect(const engine::TypeInfo* type) {
    for (auto it = effects.begin(); it != effects.end(); ++it) {
        PostProcessEffect* e = *it;
        if (!e || &e->GetType() != type) continue;
        e->OnRemove();
        e->SetCore(nullptr);
        effects.erase(it);
        teffects.erase(type);
        return;
    }
}

void PostProcessCore::RemoveAllEffects() {
    for (PostProcessEffect* e : effects)
        if (e) e->OnRemove();
    effects.clear();
    teffects.clear();
}

void PostProcessCore::AddRenderPass(eCameraRenderEvent evt, int pass, PostProcessEffect* effect) {
    auto& list = renderPasses[evt];
    // The same pass of the same effect is listed once per event, however often it is added.
    for (const PostProcessRenderPass& p : list)
        if (p.etype == evt && p.pass == pass && p.renderer == effect) return;
    // Creates the event's context now, because OnCameraEventRender skips an event that has none.
    GetContext(evt);
    list.push_back(PostProcessRenderPass{pass, evt, effect});
    // With ids 10 and 30 listed, a new pass with id 20 lands between them. Passes with equal ids
    // have no guaranteed order.
    std::sort(list.begin(), list.end(),
              [](const PostProcessRenderPass& a, const PostProcessRenderPass& b) { return a.CompareTo(&b) < 0; });
}

// The event's entry stays even when its list runs empty, which is why HasCameraEventRender also
// tests for an empty list.
void PostProcessCore::RemoveRenderPass(eCameraRenderEvent evt, int pass, PostProcessEffect* effect) {
    auto it = renderPasses.find(evt);
    if (it == renderPasses.end()) return;
    auto& list = it->second;
    for (auto p = list.begin(); p != list.end(); ++p)
        if (p->pass == pass && p->renderer == effect) {
            list.erase(p);
            return;
        }
}

PostProcessContext* PostProcessCore::GetContext(eCameraRenderEvent evt) {
    auto it = commandBuffers.find(evt);
    if (it != commandBuffers.end()) return it->second.get();
    return CreateContext(evt);
}

PostProcessContext* PostProcessCore::CreateContext(eCameraRenderEvent evt) {
    auto& slot = commandBuffers[evt];
    slot = std::make_unique<PostProcessContext>(evt);
    return slot.get();
}

// Takes ownership and lists the effect, but neither initialises it nor makes it findable by type.
// StartUp or AutoAddEffects does that.
PostProcessEffect* PostProcessCore::AddAuthoredEffect(std::unique_ptr<PostProcessEffect> effect) {
    PostProcessEffect* e = effect.get();
    owned_.push_back(std::move(effect));
    effects.push_back(e);
    return e;
}

void PostProcessCore::AutoAddEffects() {
    // An index stays usable if an Initilize call appends to the vector, where an iterator might
    // not.
    for (size_t i = 0; i < effects.size(); ++i) {
        PostProcessEffect* e = effects[i];
        if (!e) continue;
        if (!e->Core()) e->SetCore(this);
        if (!e->init) {
            e->init = e->Initilize();
            if (!e->init) continue;
        }
        // emplace keeps the first effect of a type; a later one of the same type stays listed but
        // is not found by type.
        teffects.emplace(&e->GetType(), e);
    }
}

void PostProcessCore::StartUp() {
    UpdateInstance();
    LoadBuiltinPostProcessShaders();
    for (const std::string& name : authoredEffects) {
        const engine::TypeInfo* t = engine::TypeRegistry::Instance().Find(name);
        // The subclass test is what makes the static_cast below valid, and the factory is needed
        // to create the object at all.
        if (!t || !t->IsSubclassOf(PostProcessEffect::StaticType()) || !t->factory) {
            Log::Error("PostProcessCore: \"" + name + "\" is not a post-process effect");
            continue;
        }
        std::unique_ptr<engine::Object> made = t->factory();
        AddAuthoredEffect(std::unique_ptr<PostProcessEffect>(static_cast<PostProcessEffect*>(made.release())));
    }
    // Emptied so that another StartUp does not create the same effects twice.
    authoredEffects.clear();
    // A missing shader loses only its own effect: the rest of the step goes on.
    auto guarded = [](const char* what, auto&& step) {
        // Catches ArgumentError, which GetSheet throws for an unknown shader. Other exceptions
        // leave StartUp.
        try {
            step();
        } catch (const ArgumentError& e) {
            Log::Error(std::string("PostProcessCore: ") + what + ": " + e.what());
        }
    };
    for (size_t i = 0; i < effects.size(); ++i) {
        PostProcessEffect* e = effects[i];
        if (!e) continue;
        if (!e->Core()) e->SetCore(this);
        if (!e->init) guarded(e->GetType().name.c_str(), [&] { e->init = e->Initilize(); });
        // If Initilize threw or returned false, init is still false: the effect stays listed but
        // cannot be found by type, and its passes are not rendered.
        if (e->init) teffects.emplace(&e->GetType(), e);
    }
    guarded("ScreenRefract", [&] { AddEffect<ScreenRefract>(); });
    guarded("ScreenGlow", [&] { AddEffect<ScreenGlow>(); });
    guarded("GlostShadow", [&] { AddEffect<GlostShadow>(); });
}

void PostProcessCore::Start() { StartUp(); }

void PostProcessCore::Update() {
    for (size_t i = 0; i < effects.size(); ++i) {
        PostProcessEffect* e = effects[i];
        // An effect's kind must lie within 0 to 7, or IsEffectPaused throws out of the loop.
        if (e && e->enabled && !IsEffectPaused(e->GetEffectType())) e->OnUpdate();
    }
}

// Gives up the slot first, then lets the host on the main camera take over.
void PostProcessCore::OnDestroy() {
    if (PostS().instance.get() == this) PostS().instance = {};
    UpdateInstance();
    // UpdateInstance may find this host again while its node is going.
    if (PostS().instance.get() == this) PostS().instance = {};
}

void PostProcessCore::OnCameraEventRender(engine::Camera* camera, eCameraRenderEvent evt,
                                          engine::CommandBuffer& commands) {
    if (!Enabled) return;
    auto it = renderPasses.find(evt);
    if (it == renderPasses.end()) return;
    auto ctx = commandBuffers.find(evt);
    if (ctx == commandBuffers.end()) return;
    PostProcessContext& context = *ctx->second;
    // Set on every call, since the context is kept per event while the camera and command buffer
    // belong to this call.
    context.Set(camera, &commands);
    // Indexes: a pass may register or remove passes while it records.
    for (size_t i = 0; i < it->second.size(); ++i) {
        // Copied, because a pass added during Render may reallocate the list.
        PostProcessRenderPass p = it->second[i];
        PostProcessEffect* e = p.renderer;
        if (!e || !e->enabled || IsEffectPaused(e->GetEffectType())) continue;
        if (e->init) e->Render(context, p.pass);
    }
}

// Tells whether passes are registered, not whether they will draw: it is also true when their
// effects are disabled or paused.
bool PostProcessCore::HasCameraEventRender(eCameraRenderEvent evt) {
    if (!Enabled) return false;
    auto it = renderPasses.find(evt);
    return it != renderPasses.end() && !it->second.empty();
}

bool PostProcessCore::ScreenRefractEnabled() { return ScreenRefract::EnabledEffect(); }
int PostProcessCore::ScreenRefractRefCount() { return ScreenRefract::RefCount(); }

// Null means the event never had a pass; after removals the list may be there but empty.
const std::vector<PostProcessRenderPass>* PostProcessCore::Passes(eCameraRenderEvent evt) const {
    auto it = renderPasses.find(evt);
    return it == renderPasses.end() ? nullptr : &it->second;
}

}  // namespace vantor::render
