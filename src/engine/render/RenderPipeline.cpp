/*
 * Holds the installed pipeline asset and the pipeline it made, and sends each render through a
 * context that belongs to its nesting level. RenderFrame() sorts a copy of the camera list and
 * passes it to Run(), while RenderCamera() passes a single camera; both get the pipeline from
 * currentPipeline(), which creates it on first demand. All of them share one PipelineState, so
 * swapping the asset affects whichever render comes next.
 */
#include "engine/render/RenderPipeline.h"

#include <algorithm>

#include "engine/core/RuntimeState.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderContext.h"
#include "engine/render/RenderDevice.h"
#include "engine/runtime/Console.h"

namespace vantor::engine {

namespace {
struct PipelineState {
    Ref<RenderPipelineAsset> asset;
    std::unique_ptr<RenderPipeline> pipeline;
    std::vector<std::unique_ptr<ScriptableRenderContext>> contexts;  // one per nesting level
    int depth = 0;
    bool asked = false;  // the installed asset was asked for its pipeline (it may make none)
    std::vector<Camera*> cameras;
    bool failCulling = false;

    // The pipeline (a script-made one holds script references) goes while they are still there.
    void Clear() {
        pipeline.reset();
        asset = {};
        contexts.clear();
    }
};
StateSlot<PipelineState> pipelineState;
PipelineState& PipelineS() { return pipelineState.Get("RenderPipeline"); }

// Depth counts the renders in progress. An outer render at depth 0 uses contexts[0] and raises
// depth to 1, so a camera rendered from inside it gets contexts[1]; both contexts are kept for
// later renders.
void Run(std::span<Camera* const> cameras) {
    PipelineState& s = PipelineS();
    RenderPipeline* p = RenderPipelineManager::currentPipeline();
    if (!p) return;
    if (int(s.contexts.size()) <= s.depth) s.contexts.push_back(std::make_unique<ScriptableRenderContext>());
    // This reference must survive a nested Run() that grows the vector. Growth moves the
    // unique_ptrs, not the contexts they own.
    ScriptableRenderContext& ctx = *s.contexts[s.depth];
    ++s.depth;
    RenderDevice::trace().BeginIfNewFrame();
    try {
        p->Render(ctx, cameras);
    } catch (const std::exception& e) {
        // A failing pipeline loses this render, not the frame loop.
        Console::Error(std::string("render pipeline failed: ") + e.what());
        // The context is reused by the next render at this level, so what the failed one left in
        // it is dropped.
        ctx.Discard();
    }
    --s.depth;
}
}  // namespace

VANTOR_STATE(kRenderPipelineState, "RenderPipeline", pipelineState);

bool& ScriptableRenderContext::failCulling() { return PipelineS().failCulling; }

RenderPipeline::~RenderPipeline() = default;
RenderPipelineAsset::~RenderPipelineAsset() = default;

RenderPipelineAsset* GraphicsSettings::renderPipelineAsset() { return PipelineS().asset.get(); }
void GraphicsSettings::set_renderPipelineAsset(RenderPipelineAsset* a) {
    PipelineState& s = PipelineS();
    // Setting the same asset again keeps its pipeline. Null over null still goes on when a
    // pipeline is held, so that it is dropped.
    if (s.asset.get() == a && (a || !s.pipeline)) return;
    if (s.pipeline) s.pipeline->disposed_ = true;
    s.pipeline.reset();
    s.asked = false;
    s.asset = Ref<RenderPipelineAsset>(a);
}

RenderPipeline* RenderPipelineManager::currentPipeline() {
    PipelineState& s = PipelineS();
    RenderPipelineAsset* a = s.asset.get();
    if (!a) {
        s.pipeline.reset();
        return nullptr;
    }
    if (!s.pipeline && !s.asked) {
        // Set before the call, so an asset that returns null or throws is not asked again until
        // another asset is installed.
        s.asked = true;
        s.pipeline = a->CreatePipeline();
    }
    return s.pipeline.get();
}

void RenderPipelineManager::RenderFrame() {
    PipelineState& s = PipelineS();
    if (currentPipeline()) {
        // The sort works on a copy, leaving the enabling order in allCameras() alone. Depths 2, 0,
        // 1, 0 become 0, 0, 1, 2, and the strict comparison keeps the two zeros in their original
        // order.
        s.cameras.assign(Camera::allCameras().begin(), Camera::allCameras().end());
        // By depth, keeping the enabling order among equals (an insertion sort: no allocation).
        for (size_t i = 1; i < s.cameras.size(); ++i)
            for (size_t j = i; j > 0 && s.cameras[j]->depth < s.cameras[j - 1]->depth; --j)
                std::swap(s.cameras[j], s.cameras[j - 1]);
        Run(s.cameras);
    }
    // Runs without a pipeline too, so deferred texture releases do not wait for one to be
    // installed.
    RenderDevice::EndFrame();
}

// True means a pipeline was there to run: a Render() that throws a std::exception is logged by
// Run() and still answers true.
bool RenderPipelineManager::RenderCamera(Camera* camera) {
    if (!currentPipeline()) return false;
    Camera* one[1] = {camera};
    Run(one);
    return true;
}

VANTOR_DEFINE_TYPE(RenderPipeline, "RenderPipeline")
void RenderPipeline::Bind(ClassBuilder<RenderPipeline>& b) {
    b.Abstract().Property("disposed", &RenderPipeline::disposed);
}

VANTOR_DEFINE_TYPE(RenderPipelineAsset, "RenderPipelineAsset")
void RenderPipelineAsset::Bind(ClassBuilder<RenderPipelineAsset>& b) { b.Abstract(); }

VANTOR_DEFINE_STATIC_LIBRARY(GraphicsSettings, "GraphicsSettings")
void GraphicsSettings::Bind(ClassBuilder<void>& b) {
    b.StaticProperty<RenderPipelineAsset*>(
        "renderPipelineAsset", [] { return GraphicsSettings::renderPipelineAsset(); },
        [](RenderPipelineAsset* a) { GraphicsSettings::set_renderPipelineAsset(a); });
}

}  // namespace vantor::engine
