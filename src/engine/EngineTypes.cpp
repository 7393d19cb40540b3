/*
 * Puts the engine layer's types into the type system in three stages: the Lua value types, one
 * TypeRegistration that gathers the classes and enumerations, and then the asset decoders. The
 * order inside the registration carries the dependencies, so a new type goes below its base and
 * below the enumerations its members use. The helpers for rendering, UI, tweening, physics and
 * navigation extend the same registration, and a single Bind call closes it.
 */
#include "engine/EngineTypes.h"

#include "engine/animation/Animation.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/TextAsset.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/video/VideoPlayer.h"
#include "engine/core/TypeRegistry.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/curves/Gradient.h"
#include "engine/curves/WrapMode.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderTypes.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/navmesh/NavMeshSurface.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/AsyncOperation.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/SystemInfo.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TagManager.h"
#include "engine/scene/Transform.h"
#include "engine/script/LuaRef.h"
#include "engine/script/LuaValueTypes.h"
#include "engine/ui/SpriteAsset.h"
#include "engine/ui/SpriteAtlas.h"
#include "engine/tween/TweenTypes.h"
#include "engine/ui/UiTypes.h"

namespace vantor::engine {

void RegisterEngineTypes() {
    LuaValueTypes::RegisterAll();
    TypeRegistration r;
    // Enumerations first: members of the classes below are typed with them.
    r.AddAll<LogType, ScreenOrientation, TouchPhase, KeyCode, RuntimePlatform, ThreadPriority, WrapMode, GradientMode,
             LoadSceneMode, Space, RenderTextureFormat, CameraClearFlags, CameraType>();
    // The Animation bindings depend on these: blendMode of a state, cullingType of the component,
    // and the PlayMode and QueueMode arguments of Play, CrossFade and PlayQueued.
    r.AddAll<AnimationBlendMode, AnimationCullingType, PlayMode, QueueMode>();
    r.AddAll<AudioDataLoadState, VideoRenderMode, VideoAudioOutputMode>();
    // The object model, each base before the types deriving from it.
    r.AddAll<Object, Component, Behaviour, Transform, GameObject, Scene>();
    r.AddAll<AnimatorControllerParameterType, AnimatorController, AnimatorStateInfo>();
    r.AddAll<Animator, StateMachineBehaviour>();
    r.AddAll<TextAsset, AssetBundle, AssetBundleManifest>();
    r.AddAll<AudioClip, AudioMixerGroup, AudioMixer, AudioSource>();
    r.AddAll<VideoPlayer>();
    AddRenderTypes(r);
    AddUiTypes(r);
    AddTweenTypes(r);
    // AnimationState exposes its AnimationClip, and Animation exposes both, so the component comes
    // last of the three.
    r.AddAll<AnimationClip, AnimationState, Animation>();
    r.AddAll<AsyncOperation, Touch, AnimationCurve, Gradient>();
    // Script tables held by reference (members of type std::shared_ptr<LuaTable>).
    r.External<LuaTable, void>("LuaTable", [](ClassBuilder<LuaTable>&) {});
    AddPhysicsTypes(r);
    AddNavMeshTypes(r);
    // Static libraries.
    r.AddAll<Time, Application, Screen, SystemInfo, PlayerPrefs, Input, SceneManager, LayerMask>();
    // Binds what r has gathered so far, so a type has to be added above this call.
    r.Bind();
    // The decoders follow the binding, so that asset types such as AudioClip and AnimationClip are
    // already bound when their decoders are registered.
    RegisterRenderDecoders();
    RegisterNavMeshDecoder();
    RegisterAudioClipDecoder();
    RegisterAudioMixerDecoder();
    RegisterSpriteAtlasDecoder();
    RegisterSpriteAssetDecoder();
    RegisterAnimationClipDecoder();
    RegisterAnimatorControllerDecoder();
}

}  // namespace vantor::engine
