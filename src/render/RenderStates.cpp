#include "render/RenderStates.h"

namespace vantor::render {

// Each entry is defined beside its module's state (VANTOR_STATE).
extern const engine::StateType kShadersState;
extern const engine::StateType kCommandBufferPoolState;
extern const engine::StateType kRenderPipelineCoreState;
extern const engine::StateType kForwardRenderPipelineState;
extern const engine::StateType kPostProcessEffectsState;
extern const engine::StateType kPostProcessCoreState;
extern const engine::StateType kPostProcessTypesState;
extern const engine::StateType kRenderInstancingState;
extern const engine::StateType kRenderInstancingCoreState;
extern const engine::StateType kUIRootUtilsState;

// What others stand on first: the shader lookup, the pooled buffers, the pipeline core (its
// Clear gives the cached targets back, after the post-process host has let go of its sheets and
// the effects their subscribers), then the post-process and instancing modules over them.
engine::StateList RenderStates() {
    static const engine::StateType* const list[] = {
        &kShadersState,
        &kCommandBufferPoolState,
        &kRenderPipelineCoreState,
        &kForwardRenderPipelineState,
        &kPostProcessEffectsState,
        &kPostProcessCoreState,
        &kPostProcessTypesState,
        &kRenderInstancingState,
        &kRenderInstancingCoreState,
        &kUIRootUtilsState,
    };
    return list;
}

}  // namespace vantor::render
