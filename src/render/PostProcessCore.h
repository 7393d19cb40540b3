#pragma once
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/TypeInfo.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/Behaviour.h"
#include "render/RenderServices.h"
#include "render/RenderPipelineCore.h"

namespace vantor::engine {
class Camera;
class Shader;
}  // namespace vantor::engine

namespace vantor::render {

enum class ePostProcessEffect : int32_t {
    ScreenGlow = 0,
    ScreenLutify = 1,
    ScreenRefract = 2,
    ScreenMotionBlur = 3,
    GlostShadow = 4,
    BlackScene = 5,
    AutoExposure = 6,
    HDR = 7,
    Count = 8,
};

// Sort ids of the effect passes within their camera event.
struct PostProcessOrder {
    static constexpr int ScreenGlow_Order = 0;
    static constexpr int ScreenRefract_Order = 0;
    static constexpr int ScreenMotionBlur_Order = 2;
    static constexpr int ScreenLutify_Order = 999999;
};

// Markers read by authoring tools only.
struct ACustomTitle : engine::Attribute {
    explicit ACustomTitle(std::string n) : name(std::move(n)) {}
    std::string name;
};
struct AHidePostProcessEffect : engine::Attribute {};
struct ARequirePostProcess : engine::Attribute {
    explicit ARequirePostProcess(const engine::TypeInfo* e0, const engine::TypeInfo* e1 = nullptr,
                                 const engine::TypeInfo* e2 = nullptr)
        : effect0(e0), effect1(e1), effect2(e2) {}
    const engine::TypeInfo* effect0;
    const engine::TypeInfo* effect1;
    const engine::TypeInfo* effect2;
};

class PostProcessCore;
class PostProcessContext;

// A material made from a hidden shader plus the per-draw values applied with each draw.
class PostProcessPropertySheet {
public:
    explicit PostProcessPropertySheet(std::unique_ptr<engine::Material> m) : material_(std::move(m)) {}
    engine::Material* Material() const { return material_.get(); }
    engine::MaterialPropertyBlock& Properties() { return properties_; }

    // ArgumentError "canot find shader (<name>)" when no shader has that name.
    static PostProcessPropertySheet* GetSheet(const std::string& shaderName);
    // ArgumentError "Invalid shader (<name>)" for none; one sheet per shader for the process.
    static PostProcessPropertySheet* GetSheet(engine::Shader* shader);
    void EnableKeyword(const std::string& k);
    void DisableKeyword(const std::string& k);
    void ClearKeywords();
    void Release() { material_.reset(); }
    static void ReleaseAll();
    static size_t cachedCount();

private:
    std::unique_ptr<engine::Material> material_;
    engine::MaterialPropertyBlock properties_;
};

// Base of every effect: an engine data object the host owns, initialised once, with one pass at most.
class PostProcessEffect : public engine::Object {
    VANTOR_OBJECT(PostProcessEffect, engine::Object)
public:
    ~PostProcessEffect() override;

    virtual bool Initilize() = 0;
    virtual int GetSortID(int pass) = 0;
    virtual void Render(PostProcessContext& context, int pass) = 0;
    virtual void OnRemove() = 0;
    virtual ePostProcessEffect GetEffectType() = 0;
    virtual void OnUpdate() {}
    virtual void OnActive() {}
    virtual void OnDisable() {}

    PostProcessCore* Core() const { return core_.get(); }
    void SetCore(PostProcessCore* c);
    bool Enabled() const { return enabled; }
    // The hook runs first, then the flag is stored; the same value calls neither hook.
    void SetEnabled(bool on);

    bool enabled = true;  // stored
    bool init = false;

protected:
    engine::Ref<PostProcessCore> core_;
};

struct PostProcessRenderPass {
    int pass = 0;
    eCameraRenderEvent etype = eCameraRenderEvent::BeforeForwardOpaque;
    PostProcessEffect* renderer = nullptr;
    // A missing other pass sorts first; otherwise by the effects' sort ids.
    int CompareTo(const PostProcessRenderPass* other) const;
};

// The recording state of one camera event, and the shared screen triangle.
class PostProcessContext {
public:
    explicit PostProcessContext(eCameraRenderEvent e) : etype(e) {}
    engine::CommandBuffer* Command() const { return command; }
    eCameraRenderEvent ContextType() const { return etype; }
    engine::Camera* Camera() const { return camera; }
    int Width() const { return rwidth; }
    int Height() const { return rheight; }
    static engine::Mesh* ScreenMesh();

    void Set(engine::Camera* cam, engine::CommandBuffer* buffer);
    engine::RenderTexture* GetMRT(eRenderTarget idx);
    void SwapRenderTexture(eRenderTarget idx, engine::RenderTexture*& target);
    void AllocTempRT(int nameId, int width, int height, engine::RenderTextureFormat format, engine::FilterMode filter);
    void ReleaseTempRT(int nameId);
    void SetRenderTarget(engine::RenderTargetIdentifier target);
    void SetTexture(int nameId, engine::RenderTargetIdentifier target);
    void DrawScreen(PostProcessPropertySheet* sheet, int pass, bool clear);

    engine::CommandBuffer* command = nullptr;
    eCameraRenderEvent etype;
    engine::Camera* camera = nullptr;
    int rwidth = 0, rheight = 0;
};

// The post-process host on the main camera's node: one effect of each type, the pause table and
// the sorted passes of each camera event, recorded when the pipeline raises the event.
class PostProcessCore final : public engine::Behaviour, public IPostProcessHost {
    VANTOR_OBJECT(PostProcessCore, engine::Behaviour)
public:
    PostProcessCore();
    ~PostProcessCore() override;

    static PostProcessCore* Instance();
    static void SetInstance(PostProcessCore* c);
    static void UpdateInstance();
    static const engine::TypeInfo* GetEffectType(ePostProcessEffect kind);
    static PostProcessEffect* CreateEffect(ePostProcessEffect kind);
    // Ownership passes to the caller (the host adopts what it registers).
    static std::unique_ptr<PostProcessEffect> CreateEffectByType(const engine::TypeInfo* type);

    // A kind outside 0 to 7 is an ArgumentError (a script error), never a write out of range.
    void PausedEffect(int kind, bool paused);
    bool IsEffectPaused(int kind) override;
    bool IsEffectPaused(ePostProcessEffect kind) { return IsEffectPaused(int(kind)); }

    PostProcessEffect* GetEffect(const engine::TypeInfo* type, bool add);
    PostProcessEffect* GetEffect(ePostProcessEffect kind, bool add);
    template <class T>
    T* GetEffect(bool add) {
        return static_cast<T*>(GetEffect(&T::StaticType(), add));
    }
    PostProcessEffect* AddEffect(const engine::TypeInfo* type);
    template <class T>
    void AddEffect() {
        AddEffect(&T::StaticType());
    }
    void RemoveEffect(const engine::TypeInfo* type);
    template <class T>
    void RemoveEffect() {
        RemoveEffect(&T::StaticType());
    }
    void RemoveAllEffects();
    void AddRenderPass(eCameraRenderEvent evt, int pass, PostProcessEffect* effect);
    void RemoveRenderPass(eCameraRenderEvent evt, int pass, PostProcessEffect* effect);
    PostProcessContext* GetContext(eCameraRenderEvent evt);
    const std::vector<PostProcessEffect*>& GetEffects() const { return effects; }
    const std::map<const engine::TypeInfo*, PostProcessEffect*>& GetTypeEffects() const { return teffects; }
    void AutoAddEffects();
    // Adopts an authored entry (before the start-up step), appended to the list.
    PostProcessEffect* AddAuthoredEffect(std::unique_ptr<PostProcessEffect> effect);
    // The start-up step (also callable by scripts).
    void StartUp();

    void OnCameraEventRender(engine::Camera* camera, eCameraRenderEvent evt, engine::CommandBuffer& commands) override;
    bool HasCameraEventRender(eCameraRenderEvent evt) override;
    bool ScreenRefractEnabled() override;
    int ScreenRefractRefCount() override;

    bool Enabled = true;
    // The authored entries of a scene file: effect class names, made and appended to the list
    // when the host starts (stored as the field "effects").
    std::vector<std::string> authoredEffects;
    engine::RenderTexture* LuminanceTexture = nullptr;  // a cache target, handed back by the exposure effect

    const std::vector<PostProcessRenderPass>* Passes(eCameraRenderEvent evt) const;

protected:
    PostProcessContext* CreateContext(eCameraRenderEvent evt);
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    std::array<bool, 8> pausedEffects{};
    std::map<eCameraRenderEvent, std::vector<PostProcessRenderPass>> renderPasses;
    std::map<const engine::TypeInfo*, PostProcessEffect*> teffects;
    std::map<eCameraRenderEvent, std::unique_ptr<PostProcessContext>> commandBuffers;
    std::vector<PostProcessEffect*> effects;
    // Every effect the host ever adopted; removed ones stay alive (scripts may still hold them).
    std::vector<std::unique_ptr<PostProcessEffect>> owned_;
};

}  // namespace vantor::render

VANTOR_ENUM_TYPE(vantor::render::ePostProcessEffect, "ePostProcessEffect",
                 {{"ScreenGlow", vantor::render::ePostProcessEffect::ScreenGlow},
                  {"ScreenLutify", vantor::render::ePostProcessEffect::ScreenLutify},
                  {"ScreenRefract", vantor::render::ePostProcessEffect::ScreenRefract},
                  {"ScreenMotionBlur", vantor::render::ePostProcessEffect::ScreenMotionBlur},
                  {"GlostShadow", vantor::render::ePostProcessEffect::GlostShadow},
                  {"BlackScene", vantor::render::ePostProcessEffect::BlackScene},
                  {"AutoExposure", vantor::render::ePostProcessEffect::AutoExposure},
                  {"HDR", vantor::render::ePostProcessEffect::HDR},
                  {"Count", vantor::render::ePostProcessEffect::Count}})
