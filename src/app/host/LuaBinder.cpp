/*
 * Fills the interpreter's global space from fixed name tables and the type registry.
 * LuaBinder::Bind opens and closes a module, then hands the same state to LuaAutoBinder::Bind,
 * which goes through classes with their nested enumerations, libraries, free enumerations,
 * callback constructors and last the preloads. All but the callback names are looked up in
 * TypeRegistry, so types have to be registered before Bind runs. Names that don't resolve are
 * gathered along the way and logged together at the end. RegisterClass binds a single type outside
 * the tables, and GenericName builds underscore names in the style of the callback table.
 */
#include "app/host/LuaBinder.h"

#include "app/host/Lua.h"
#include "framework/log/Log.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::app {

using engine::LuaState;
using engine::TypeInfo;
using engine::TypeKind;
using engine::TypeRegistry;

// With no arguments the result is just the generic name with its dots replaced. ("System.Action",
// {"int", "engine.Vector2"}) is joined to "System.Action_int_engine.Vector2" and comes out as
// "System_Action_int_engine_Vector2", the form used in kCallbacks.
std::string LuaBinder::GenericName(std::string_view generic, std::initializer_list<std::string_view> args) {
    std::string s(generic);
    for (std::string_view a : args) {
        s += '_';
        s += a;
    }
    // Runs after the joining, so one pass covers dots in the generic name as well as those in the
    // arguments.
    for (char& c : s)
        if (c == '.') c = '_';
    return s;
}

// Lua::lua() is dereferenced unchecked, so the interpreter state must exist before this is called.
// The type's base goes along with it, and nothing is added between BeginClass and EndClass.
void LuaBinder::RegisterClass(const TypeInfo& type, bool staticLibrary) {
    LuaState& S = *Lua::lua();
    // A copy, because the suffix is cut off in place below and the registered type must keep its
    // own script name.
    std::string name = type.scriptName;
    // The strict "> 4" keeps a type named exactly "Wrap" from ending up with an empty name, and
    // guards the subtraction for shorter ones. "TransformWrap" has 13 characters, matches at
    // position 9 and is cut to "Transform".
    if (name.size() > 4 && name.compare(name.size() - 4, 4, "Wrap") == 0) name.resize(name.size() - 4);
    // Static libraries are class tables without objects: the same glue serves both.
    (void)staticLibrary;
    S.BeginClass(type, type.base, name);
    S.EndClass();
}

// Has the same precondition as RegisterClass: the state must already exist. `text` is never
// written to, which is why callers get an empty script back.
std::string LuaBinder::Bind() {
    std::string text;
    LuaState& S = *Lua::lua();
    S.BeginModule("");
    // Hand-written binding classes would be registered here with RegisterClass; this system has none.
    S.EndModule();
    // The module above is closed first because LuaAutoBinder::Bind opens and closes one of its own
    // on the same state.
    LuaAutoBinder::Bind(S);
    return text;
}

namespace {

// Script names in the generated order. A class or enumeration is bound when its type is registered
// (by registry or script name); the binder logs every name it cannot resolve.
const char* const kClasses[] = {
    // engine
    "Object",
    "Component",
    "Behaviour",
    "GameObject",
    "Transform",
    "Vector2",
    "Vector3",
    "Vector4",
    "Quaternion",
    "Color",
    "Rect",
    "Matrix4x4",
    "Bounds",
    "Ray",
    "Plane",
    "Texture",
    "Texture2D",
    "RenderTexture",
    "SpriteAtlas",
    "Sprite",
    "Material",
    "Light",
    "Camera",
    "Rigidbody",
    "Collider",
    "AudioSource",
    "ParticleSystem",
    "Animation",
    "AnimationState",
    "AnimationClip",
    "Animator",
    "AnimatorStateInfo",
    "TextAsset",
    "Canvas",
    "CanvasGroup",
    "SortingGroup",
    "RectTransform",
    "AudioClip",
    "AudioMixer",
    "AudioMixerGroup",
    "VideoPlayer",
    // pointer events and controls
    "EventSystem",
    "PointerInputModule",
    "BaseRaycaster",
    "GraphicRaycaster",
    "BaseEventData",
    "PointerEventData",
    "ColorBlock",
    "SpriteState",
    "AnimationTriggers",
    "Selectable",
    "Button",
    "Toggle",
    "ToggleGroup",
    "InputField",
    "EventTrigger",
    "ScrollRect",
    "ScriptableObject",
    "RenderPipelineAsset",
    "AsyncOperation",
    // framework
    "Launcher",
    "SingletonComponent_CoreFoundation_Launcher",
    "PlatformSetting",
    "ObjectSpawner",
    "MemoryBuffer",
    "BinaryData",
    // input
    "InputData",
    "List_CoreFoundation_Inputs_InputData",
    "JoystickData",
    "SingleTouchData",
    "KeyData",
    // assets, scene, camera
    "CameraManager",
    "HidePlayerOccParams",
    "CameraController",
    "ImageEffect",
    "NavMeshTriangulation",
    // network and codecs
    "NetLinkBase",
    "NetClientLink",
    "LuaBinaryProtocol",
    "LuaCompactProtocol",
    // rendering
    "RenderPipelineCore",
    "PostProcessCore",
    "PostProcessEffect",
    "DuplicatorElement",
    // world objects
    "GameObjectBase",
    "BaseObject",
    "SimpleObject",
    "BaseComponent",
    "MovementComponent",
    "YingZhiElement",
    "DynamicBlocks",
    "ShowLimitPolicy",
    "ObjectLimitInfo",
    "Coodinate2D",
    "BaseIDPolicy",
    "SceneIDPolicy",
    "NpcIDPolicy",
    "ItemIDPolicy",
    "YingZhiStatu",
    "HurtStatu",
    "DaoDiStatu",
    "JiFeiStatu",
    "WakeupStatu",
    "RollStatu",
    "FloatStatu",
    "WayMover",
    "WayMoveInfo",  // what MovementComponent's GetWayMover and GetWayMoveInfo return
    // avatars and effects
    "SkinComponent",
    "SkinController",  // what SkinComponent's GetController returns
    "PendantComponent",
    "EffectComponent",
    "SimpleAnimation",
    "SimpleObject",
    "MountPointTransform",
    "AutoTrackAnimator",
    "Tween",
    "TweenAnimation",
    "TweenEvent",
    // timeline
    "DirectorPlayer",
    // named variables, as a store's GetVariable and GetVariableList hand them out
    "NamedVariable",
    "NInt",
    "NFloat",
    "NSFloat",
    "NBool",
    "NString",
    "NVector2",
    "NVector3",
    "NVector4",
    "NQuaternion",
    "NRect",
    "NColor",
    "NSColor",
    "NObject",
    "NEnum",
    "NArray",
    // UI
    "UIPanel",
    "UIAudioEx",
    "UIHeadPanel",
    "UIPopText",
    "HUDPoolObjectManager",
    "UIObjectImage",
    "ButtonExtraCom",
    "UIRotateModel",
    "UIVideoImage",
    "RichTextComponent",
    "TextRichData",
    "HrefInfo",
    "SpriteTagInfo",
    "ScrollRectEx",
    "ListItem",
    "UIListView",
    "UIListViewItem",
    "UIListViewItemEventDispatcher",
    "UILineRenderer",
    "UIEventTriggerListener",
    "UIHollowedMask",
    "UIGuideElement",
    "DynamicUIGuideElement",
    "PageCurlEffect",
    "UIDataElement",
    "UITableControl",
    "UITableItem",
    "UICRenderColorEx",
    "UIRollText",
    "UILineRollText",
    "UIFlipText",
    "UIButtonEx",
    "SelectableEx",
    "UIRenderToTexture",
    "UIRenderSort",
    "EmojiManager",
    "RestrictionEmojiInput",
    "ClickEventListener",
    "PageDotManager",
    "PageItem",
    "PageView",
    "PageDotEventTrigger",
    "LoopListViewItemEx",
    "LoopListView",
    "LoopListViewItem",
    "LoopListViewInitParam",
    "LoopListItemSizeGroup",
    "UIElementItem",
    "PointLineTool",
    "TabManager",
    "ToggleEx",
    "ToggleObjects",
    "PassPointerEvent",
    "UIAudioExInfo",
    "ImageWithSheet",
    // script services and platform glue
    "UILuaPanelFL",
    "AudioManagerScript",
    "UILuaListViewItem",
    "VantorLuaBridge",
    "GlidoController",
    "FilterHelper",
    "InputProxy",
    "IapMgr",
};

// Static libraries: script name, then the registered type behind it. The table exists even before
// its type registers, so that native modules can add raw functions to it.
const std::pair<const char*, const char*> kLibraries[] = {
    {"LogEx", "LogEx"},
    {"Profiler", "Profiler"},
    {"InputManager", "InputManager"},
    {"InputHandler", "InputHandler"},
    {"NavMeshHelper", "NavMeshHelper"},
    {"UIRootUtils", "UIRootUtils"},
    {"GuideElementMgr", "GuideElementMgr"},
    {"Asset", "AssetProxy"},
    {"AudioManager", "AudioManagerProxy"},
    {"BGMAuido", "BGMAuidoProxy"},
    {"UIAuido", "UIAuidoProxy"},
    {"CaptureScreen", "CaptureScreenProxy"},
    {"Chat", "ChatProxy"},
    {"CSObjectMgr", "CSObjectMgrProxy"},
    {"Debug", "DebugProxy"},
    {"DropAnimationProxy", "DropAnimationProxy"},
    {"EffectManager", "EffectManagerProxy"},
    {"GameApp", "GameAppProxy"},
    {"GlidoPlayer", "GlidoPlayerProxy"},
    {"HUD", "HUDProxy"},
    {"IDPolicy", "IDPolicyProxy"},
    {"LoginManagerProxy", "LoginManagerProxy"},
    {"Misc", "MiscProxy"},
    {"PooledSimpleObjects", "PooledSimpleObjects"},
    {"NetProxy", "NetProxy"},
    {"PlatformSDK", "PlatformSDKProxy"},
    {"QualitySetting", "QualitySettingProxy"},
    {"Scene", "SceneProxy"},
    {"SensitiveWordInstance", "SensitiveWordInstanceProxy"},
    {"Signal", "SignalProxy"},
    {"Stats", "StatsProxy"},
    {"StoryCameraCtrl", "StoryCameraCtrlProxy"},
    {"StringHelper", "StringHelperProxy"},
    {"UI", "UIProxy"},
    {"Util", "UtilProxy"},
    {"Voice", "VoiceProxy"},
    {"WebProxy", "WebProxy"},
    // engine libraries
    {"Application", "Application"},
    {"Time", "Time"},
    {"Screen", "Screen"},
    {"SleepTimeout", "SleepTimeout"},
    {"QualitySettings", "QualitySettings"},
    {"RenderSettings", "RenderSettings"},
    {"SystemInfo", "SystemInfo"},
    {"Resources", "Resources"},
    {"SceneManager", "SceneManager"},
    {"LayerMask", "LayerMask"},
    {"RectTransformUtility", "RectTransformUtility"},
    {"GlidoHelper", "GlidoHelper"},
    {"Tweens", "Tweens"},
};

// Enumerations that stand on their own. The one string is both the registry key and the script
// name, unlike kClassEnums, where the key is put together from class and name. An entry whose type
// turns out not to be an enumeration is reported and left out.
const char* const kEnums[] = {
    "eShadowMapMode",
    "ePostProcessEffect",
    "ComponentType",
    "BodyPoint",
    "UITableItemStatus",
    "RuntimePlatform",
    "TextAnchor",
    "DisconnectTypes",
    "Space",
    "MoveType",
    "LoadSceneMode",
    "NamedVariableType",
    "DirectorState",
    "DirectorUpdateMethod",
    "DirectorStopMethod",
    "DirectorDeactiveMethod",
    "EventTriggerType",
    "Ease",
    "LoopType",
    "AudioDataLoadState",
};

// Enumerations scripts reach through their class (`UILineRenderer.PositionType`): class, then the
// enumeration registered as "<class>.<name>".
const std::pair<const char*, const char*> kClassEnums[] = {
    {"UILineRenderer", "PositionType"}, {"UILineRenderer", "JoinType"},      {"UILineRenderer", "SegmentType"},
    {"Selectable", "Transition"},       {"Selectable", "SelectionState"},    {"Toggle", "ToggleTransition"},
    {"ScrollRect", "MovementType"},     {"PointerEventData", "InputButton"}, {"TweenAnimation", "Kind"},
    {"RichTextComponent", "ExTemp"},    {"UIListView", "Arrangement"},       {"UIListView", "TweenType"},
    {"LoopListView", "ArrangeType"},    {"UITableControl", "Axis"},          {"ScrollRectEx", "ListViewLayoutType"},
};

// Callback constructors: the system's own callback types, then the general ones named after the
// callback kind and its type arguments.
const char* const kCallbacks[] = {
    "SpawnerRecycler",
    "SDKCommandCallback",
    "PlayUIAudioAction",
    "OnMessageHandler",
    "OnObjectPosChangeHandler",
    "OnWayMoveHandler",
    "RaycastHandler",
    "System_Action",
    "System_Action_int",
    "System_Action_string",
    "System_Action_bool_string",
    "System_Action_ulong",
    "System_Action_ulong_bool",
    "System_Action_ulong_DisconnectTypes",
    "System_Action_ulong_ulong",
    "System_Action_int_int",
    "System_Action_int_float",
    "System_Action_int_engine_Vector2",
    "System_Action_objects",
    "System_Action_YieldHandle",
    "System_Action_YieldHandle_objects",
    "System_Action_engine_Texture",
    "System_Action_engine_Sprite",
    "System_Action_engine_RenderTexture",
    "System_Action_engine_Camera",
    "System_Action_engine_GameObject",
    "System_Action_engine_Vector2",
    "System_Action_engine_Vector3",
    "System_Action_NetLinkBase",
    "System_Action_List_CoreFoundation_Inputs_InputData",
    "System_Action_InputData",
    "System_Action_JoystickData",
    "System_Action_SingleTouchData",
    "System_Action_KeyData",
    "System_Action_BaseObject",
    "System_Action_BaseObject_BodyPoint_engine_Transform",
    "System_Action_IPlayable",
    "System_Action_Launcher",
    "System_Action_UIGuideElement",
    "System_Action_UIListView_UIListViewItem_int",
    "System_Action_UITableItem",
    "System_Action_UITableItem_int",
    "System_Action_PageView_engine_GameObject_int",
    "System_Action_engine_Toggle_string",
    "System_Func_int_int",
    "System_Func_engine_GameObject_bool_bool",
    "System_Func_engine_Camera_bool",
    "System_Func_engine_Vector3_engine_GameObject",
    "System_Func_engine_Toggle_string_bool",
    "System_Func_ToggleEx_bool",
    "System_Func_App",
    "System_Predicate_int",
    "System_Predicate_InputData",
    "System_Comparison_int",
    "System_Comparison_InputData",
    "System_Action_engine_AsyncOperation",
};

// Engine classes registered on first need, under their namespace-qualified names.
const char* const kPreloads[] = {"BoxCollider", "MeshCollider", "SphereCollider", "CapsuleCollider",
                                 "CharacterController"};

}  // namespace

// Order matters in two places: nested enumerations are bound while their class is still open, and
// the preload section starts only after the module has been closed. A name that fails to resolve
// never stops the run; it is noted and the loop goes on.
void LuaAutoBinder::Bind(LuaState& S) {
    TypeRegistry& reg = TypeRegistry::Instance();
    S.BeginModule("");
    // Start-up registered every library's types before this runs: a name still unknown belongs to
    // a part of the system not built yet. They are reported together, in one line at debug level
    // (a healthy run has many), rather than skipped in silence.
    std::string missing;
    // Doubles as the separator test in `unresolved` and as the total in the log line.
    int missingCount = 0;
    // The post-increment makes the first call see 0 and add no comma; later calls put ", " in
    // front. Two misses give "class 'A', library 'B'" and a count of 2.
    auto unresolved = [&](const char* what, const char* name) {
        missing += missingCount++ ? ", " : "";
        missing += std::string(what) + " '" + name + "'";
    };
    for (const char* name : kClasses) {
        const TypeInfo* t = reg.Find(name);
        // Enumerations are turned away here because they need BeginEnum instead of BeginClass.
        // Other kinds are let through.
        if (!t || t->kind == TypeKind::Enum) {
            // Leaving here also skips the nested loop, so the enumerations of an unresolved class
            // are neither bound nor listed in the log.
            unresolved("class", name);
            continue;
        }
        // Binds under the name from the table, not the type's own script name, so a type found by
        // its registry name still appears to scripts as written in kClasses.
        S.BeginClass(*t, t->base, name);
        // Scans the whole pair table for every bound class, since one class may own several
        // entries: "UILineRenderer" picks up three. It has to stay between BeginClass and EndClass
        // of the owner.
        for (auto [cls, e] : kClassEnums) {
            // The string_view makes this a comparison of text. Both sides are plain character
            // pointers, and comparing those directly would compare addresses.
            if (std::string_view(cls) != name) continue;
            // {"Toggle", "ToggleTransition"} is looked up as "Toggle.ToggleTransition", while
            // scripts see the short name inside the class.
            const TypeInfo* et = reg.Find(std::string(cls) + "." + e);
            if (!et || et->kind != TypeKind::Enum) {
                // Only the short name is logged, so a missing "TweenAnimation.Kind" shows up as
                // "enumeration 'Kind'".
                unresolved("enumeration", e);
                continue;
            }
            // The third argument names the owning class; free enumerations further down use the
            // form without it.
            S.BeginEnum(*et, e, name);
            S.EndEnum();
        }
        S.EndClass();
    }
    // Lookup uses the second string and binding the first: the type "AssetProxy" becomes the
    // script table "Asset".
    for (auto [name, typeName] : kLibraries) {
        // The kind is checked too, so a type of the right name that isn't a static library takes
        // the else branch.
        if (const TypeInfo* t = reg.Find(typeName); t && t->kind == TypeKind::StaticLibrary) {
            // Null base: libraries are bound without a parent, whatever the type information says.
            S.BeginClass(*t, nullptr, name);
            S.EndClass();
        } else {
            // Logs the type name, not the script name, so look for 'AssetProxy' when the "Asset"
            // table has no members.
            unresolved("library", typeName);
            // Unlike a missing class or enumeration, a missing library is counted as unresolved
            // and still gets its table under the script name.
            S.BeginStaticLibs(name);
            S.EndStaticLibs();
        }
    }
    for (const char* name : kEnums) {
        const TypeInfo* t = reg.Find(name);
        // The kind test keeps a class that shares the name from being bound as an enumeration.
        if (!t || t->kind != TypeKind::Enum) {
            unresolved("enumeration", name);
            continue;
        }
        S.BeginEnum(*t, name);
        S.EndEnum();
    }
    // These names go straight to the state with no registry lookup, so a callback name never shows
    // up in the unresolved list.
    for (const char* name : kCallbacks) S.RegCallbackConstructor(name);
    S.EndModule();

    // Preloads have their own section, entered after EndModule. Here an entry is only recorded
    // with the function that opens it and its type.
    S.BeginPreLoad();
    // The type is looked up by its bare name, and the preload module and a dot are put in front to
    // form the key. A missing type is reported like the others and gets no entry.
    for (const char* name : kPreloads) {
        if (const TypeInfo* t = reg.Find(name))
            S.AddPreLoad(std::string(LuaState::kPreloadModule) + "." + name, LuaState::OpenPreloadedClass, *t);
        else unresolved("preloaded class", name);
    }
    S.EndPreLoad();
    // Nothing is logged when every name resolved. The count covers classes, nested and free
    // enumerations, libraries and preloads alike.
    if (missingCount)
        CoreFoundation::Log::InfoWithLevel("LuaAutoBinder: " + std::to_string(missingCount) +
                                               " names are not registered (parts not built yet); not bound: " + missing,
                                           1);
}

}  // namespace vantor::app
