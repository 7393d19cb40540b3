/*
 * Collects the timeline's types in one registration object and binds them together at the end. The
 * AddAll calls group related types, from the node tree and item bases through the players and
 * trace items to the authored clips. A new timeline type joins one of these lists, and its header
 * joins the includes above.
 */
#include "director/DirectorTypes.h"

#include "engine/core/TypeRegistry.h"

#include "director/DirectorAction.h"
#include "director/DirectorClip.h"
#include "director/DirectorEventClip.h"
#include "director/DirectorGroup.h"
#include "director/DirectorPlayer.h"
#include "director/DirectorTrace.h"
#include "director/DirectorTrack.h"
#include "director/EffectPlayer.h"
#include "director/items/AnimationTracks.h"
#include "director/items/HideGameObject.h"
#include "director/items/PlayerControlActions.h"
#include "director/items/StatixTracks.h"
#include "director/items/StoreVariableClip.h"
#include "director/items/TransformMotionClips.h"
#include "director/library/CameraShake.h"
#include "director/library/ScreenEffectClips.h"
#include "director/clips/MaterialBase.h"
#include "director/clips/PlayAudio.h"
#include "director/clips/PlayParticle.h"
#include "director/clips/TextureSheet.h"
#include "director/clips/PlayEffectChain.h"
#include "director/clips/PlayerDissolve.h"
#include "director/clips/PlayerGhostShadow.h"
#include "director/clips/PlayerTintColor.h"
#include "director/path/CurvePath.h"

namespace vantor::director {

void RegisterDirectorTypes() {
    engine::TypeRegistration r;
    // Types nested in a class are listed in their own right; adding DirectorGraph or DirectorClip
    // further down does not name them.
    r.AddAll<DirectorGraph::EventType, DirectorClip::DisablePoint, DirectorAction::DisablePoint, DirectorLoopType>();
    r.AddAll<DirectorState, DirectorUpdateMethod, DirectorStopMethod, DirectorDeactiveMethod>();
    // Bases stand ahead of the types built on them, for example DirectorContainer, then
    // DirectorTrack, then DirectorActorTrack.
    r.AddAll<DirectorObject, DirectorContainer, DirectorGroup, DirectorFolderGroup, DirectorGlobalGroup,
             DirectorActorGroup, DirectorTrack, DirectorGlobalTrack, DirectorActorTrack>();
    r.AddAll<DirectorGraph, DirectorClip, DirectorBlendClip, DirectorScaleableClip, DirectorKeyframe>();
    r.AddAll<DirectorAction, DirectorBatchAction, DirectorDetachBindNode, DirectorEventClip, DirectorEventAction>();
    r.AddAll<DirectorPlayer, EffectPlayer>();
    // DirectorTraceKeyframeClip derives in C++ from a DirectorKeyframeClip template, but declares
    // DirectorScaleableClip as its registered parent, so the template needs no entry of its own.
    r.AddAll<DirectorTraceClip, DirectorTraceAction, DirectorTraceKeyframeClip>();
    // PropertyData has a field of type PropertyType and MaterialModifier a list of PropertyData,
    // so the three belong together.
    r.AddAll<MaterialModifier::PropertyType, MaterialModifier::PropertyData, MaterialBase, MaterialModifier>();
    r.AddAll<PlayerDissolve, PlayerHighlightEdge, PlayerColorClip, PlayerTintColor, PlayerAddColor>();
    r.AddAll<GlostShadowMaterial, MatGlostShadowBase, MatGlostShadowHighlightFadeout, PlayerGhostShadow,
             PlayEffectChain>();
    // PlayAudio names AudioTrack as the track that takes it, so the item and its track are
    // registered as a pair.
    r.AddAll<AudioTrack, PlayAudio, ParticleTrack, PlayParticle, ClearTrailRenderer, LineRendererController,
             TextureSheet::PlayMode, TextureSheet>();
    r.AddAll<PathType, SpeedType, PointType, RunForwardType, PathPointData, CurvePath, PathClip, PathTrack>();
    r.AddAll<StopPlayer, PausePlayer, GotoTime, ConditionActive, SetActive, SetGameObjectActive, HideGameObject,
             TimeScaleCurve, RandomSeed, DebugLog>();
    // Only the nested TimeType is added here; StoreTime itself follows in the next call.
    r.AddAll<StoreTime::TimeType, StoreInt, StoreBool, StoreString, StoreVector2, StoreVector3, StoreVector4,
             StoreQuaternion, StoreRect, StoreObject, StoreEnum, StoreFloat, StoreColor>();
    r.AddAll<StoreTime, StoreDistance, StoreCondition, StoreAgentObject, StoreValue>();
    r.AddAll<MoveClip, MoveToTarget, RotateClip, RotateToTarget, ScaleClip, LookAtPoint, LookAtTarget, SyncTransform>();
    r.AddAll<CameraShake, BlackSceneEffect, ScreenMotionBlurEffect, ScreenImageEffectClip, ScreenGray,
             CameraCentreBlur>();
    r.AddAll<AnimationTrack, PlayAnimation, PropertyAnimation::CurveAnimationData, PropertyAnimation>();
    r.AddAll<StatixTrack, StatixEvent, StatixParameter, SetStatixBoolean, SetStatixFloat, SetStatixInteger>();
    // Must stay after the last AddAll, since a type added later would miss this bind. Bind
    // functions also refer to each other's types: MaterialModifier names DirectorActorTrack, and
    // the tracks name their groups.
    r.Bind();
}

}  // namespace vantor::director
