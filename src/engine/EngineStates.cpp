#include "engine/EngineStates.h"

namespace vantor::engine {

// Each entry is defined beside its module's state (VANTOR_STATE).
extern const StateType kTimeState, kMainThreadState, kApplicationState, kSystemInfoState, kScreenState, kInputState,
    kPlayerPrefsState, kRandomState, kScriptState, kLuaFileUtilsState, kRenderDeviceState, kShaderState,
    kRenderTextureState, kRenderSettingsState, kLightState, kRendererState, kCameraState, kRenderPipelineState,
    kCanvasState, kGraphicState, kSpriteAtlasState, kTextState, kCanvasUpdateState, kEventSystemState, kAudioState,
    kColliderState, kDebugDrawState, kNavMeshState, kGuiState, kFramePointsState, kTweenState, kTagState, kRoutineState,
    kLifecycleState, kSceneState, kResourcesState, kAssetBundleState, kContentFolderState, kHttpWorkerState;
extern const StateType kAnimationState, kSceneFileState;
extern const StateType kColliderMouseState;
extern const StateType kParticleState, kTrailState, kAudioSourceState;
extern const StateType kVideoState;
extern const StateType kZipState;

// Made in this order, dropped in reverse; every Clear() runs (in reverse) before the first drop.
// So the later a state, the earlier it lets go: the HTTP worker stops first (nothing arrives
// meanwhile); the loaded assets go next, then every scene object (OnDisable/OnDestroy still reach
// the routines, the render lists, physics and the script state); the routines left end; then the
// callback lists (script references) and the render pipeline; the main-thread queue drops what
// was posted last, after anything that could post. Plain values come first: everything may read them.
StateList EngineStates() {
    // clang-format off
    static const StateType* const list[] = {
        &kTimeState,
        &kMainThreadState,
        &kApplicationState,
        &kSystemInfoState,
        &kScreenState,
        &kInputState,
        &kPlayerPrefsState,
        &kRandomState,
        &kZipState,
        &kScriptState,
        &kLuaFileUtilsState,
        &kRenderDeviceState,  // before the render textures, whose end it counts
        &kShaderState,
        &kRenderTextureState,
        &kRenderSettingsState,
        &kLightState,
        &kRendererState,
        &kAnimationState,  // the animating components, which leave it as the scenes go
        &kParticleState,  // the lists of live systems, trails and playing sources
        &kTrailState,
        &kAudioSourceState,
        &kVideoState,  // the playing video players
        &kCameraState,
        &kRenderPipelineState,
        &kCanvasState,
        &kGraphicState,  // the built-in UI textures and material
        &kSpriteAtlasState,
        &kTextState,
        &kCanvasUpdateState,
        &kEventSystemState,
        &kAudioState,
        &kColliderState,
        &kDebugDrawState,
        &kNavMeshState,
        &kGuiState,
        &kColliderMouseState,  // a weak handle to the pressed node
        &kFramePointsState,
        &kTweenState,  // cleared after the scenes (components kill their tweens), before the script state
        &kTagState,
        &kRoutineState,  // cleared after the scenes: behaviours stop their routines as they go
        &kLifecycleState,
        &kSceneFileState,
        &kSceneState,  // Clear destroys every scene object
        &kResourcesState,  // Clear frees loaded assets before the scenes go
        &kAssetBundleState,
        &kContentFolderState,
        &kHttpWorkerState,  // Clear stops the transfer thread before anything else
    };
    // clang-format on
    return list;
}

}  // namespace vantor::engine
