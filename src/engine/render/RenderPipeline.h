#pragma once
#include <memory>
#include <span>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

class Camera;
class ScriptableRenderContext;

// Base of render pipelines: draws the frame's cameras into a context and submits it.
class RenderPipeline : public Object {
    VANTOR_OBJECT(RenderPipeline, Object)
public:
    ~RenderPipeline() override;
    virtual void Render(ScriptableRenderContext& context, std::span<Camera* const> cameras) = 0;
    bool disposed() const { return disposed_; }

protected:
    RenderPipeline() = default;

private:
    friend class RenderPipelineManager;
    friend class GraphicsSettings;
    bool disposed_ = false;
};

// The asset that makes the pipeline; installed as GraphicsSettings::renderPipelineAsset.
class RenderPipelineAsset : public Object {
    VANTOR_OBJECT(RenderPipelineAsset, Object)
public:
    ~RenderPipelineAsset() override;
    virtual std::unique_ptr<RenderPipeline> CreatePipeline() = 0;

protected:
    RenderPipelineAsset() = default;
};

class GraphicsSettings {
public:
    static RenderPipelineAsset* renderPipelineAsset();
    // Replacing the asset disposes the pipeline the old one made; the next frame makes a new one.
    static void set_renderPipelineAsset(RenderPipelineAsset* asset);
    VANTOR_STATIC_LIBRARY()
};

// Frame step 7 and on-demand camera renders.
class RenderPipelineManager {
public:
    // The pipeline of the installed asset (asked for once per installation), or null without
    // an asset or when the asset made none.
    static RenderPipeline* currentPipeline();
    // Step 7: the pipeline renders every enabled camera once (by depth, then enabling order);
    // then the frame's deferred releases happen.
    static void RenderFrame();
    // A camera's own render call: true when a pipeline rendered it (cameras rendering inside a
    // pipeline's Render re-enter it with a context of their own).
    static bool RenderCamera(Camera* camera);
};

}  // namespace vantor::engine
