#pragma once
#include <span>
#include <string>
#include <vector>

#include "engine/math/Vector4.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderContext.h"
#include "render/RenderPipelineCore.h"

namespace vantor::engine {
class Light;
}

namespace vantor::render {

// Draw order of cameras: by depth, the difference truncated to an integer (depths less than 1
// apart compare equal).
struct RenderCameraComparer {
    int Compare(const engine::Camera* a, const engine::Camera* b) const;
};

// Order of visible lights (no stage sorts with it yet; its camera follows the camera rendered).
struct RenderLightComparer {
    engine::Camera* camera = nullptr;
    int Compare(const engine::Light* a, const engine::Light* b) const;
};

// The game's forward pipeline: per camera, shared main, glow and depth targets, the opaque,
// instanced, sky, transparent and refraction stages with the post-process events, then a copy of
// the main target to the camera's own target; the shadow camera draws the shadow map.
class ForwardRenderPipeline final : public RenderPipelineCore {
    VANTOR_OBJECT(ForwardRenderPipeline, RenderPipelineCore)
public:
    static inline const std::string PassNameAlways = "Always";
    static inline const std::string PassNameVertex = "Vertex";
    static inline const std::string PassNameForwardBase = "ForwardBase";
    static inline const std::string PassNameForwardAdd = "ForwardAdd";
    static inline const std::string PassNameVertexLM = "VertexLM";
    static inline const std::string PassNameSRPDefaultUnlit = "SRPDefaultUnlit";
    static inline const std::string PassNameRefractTransparent = "RefractTransparent";
    static inline const std::string PassNameBlank = "";
    static inline const std::string PassShadowMap = "CastShadow";
    // The shadow map's size (w, h, 1/w, 1/h) as the last allocation set it.
    static engine::Vector4 ShadowTextureSize();

    explicit ForwardRenderPipeline(RenderPipelineCoreAsset* asset = nullptr);
    ~ForwardRenderPipeline() override;

    void Render(engine::ScriptableRenderContext& context, std::span<engine::Camera* const> cameras) override;
    void Active() override;
    engine::RenderTexture* GetRenderTexture(eRenderTarget idx) override;
    engine::RenderTexture* AllocRefractTexture() override;
    void SwapRenderTexture(eRenderTarget idx, engine::RenderTexture*& target) override;
    void ResetRenderTargets(engine::CommandBuffer& commands) override;
    void RenderShadow(engine::Camera* camera) override;

    engine::RenderTexture* shadowTarget(int i) const { return rtsShadow[i]; }
    engine::Camera* shadowCameraInUse() const { return shadowCamera.get(); }
    RenderLightComparer lightComparer;

private:
    void SetupGlobalShaderConstants();
    // False when the camera's frame has no main target (nothing of it is drawn then).
    bool BeginRenderFrame(engine::ScriptableRenderContext& context);
    void RenderOpaques(engine::ScriptableRenderContext& context, const engine::CullingResults& cull);
    void RenderSkyBox(engine::ScriptableRenderContext& context);
    void RenderTransparent(engine::ScriptableRenderContext& context, const engine::CullingResults& cull);
    void EndRenderFrame(engine::ScriptableRenderContext& context);
    void InternalRenderShadow(engine::ScriptableRenderContext& context, engine::Camera* camera,
                              const engine::CullingResults& cull);

    engine::RenderTexture* rtsMain[3] = {};
    engine::RenderTexture* rtsShadow[2] = {};
    engine::RenderTargetIdentifier rtisMain[2];
    engine::Ref<engine::Camera> shadowCamera;
    RenderCameraComparer cameraComparer;
    std::vector<engine::Camera*> sorted_;  // reused
    engine::DrawingSettings drawSettings_;
};

}  // namespace vantor::render
