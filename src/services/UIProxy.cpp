/*
 * Turns static script calls into work on the UI manager, the cameras, scene nodes and the sprite
 * loader. The calls share one runtime state slot, which holds the cached UI camera, a working list
 * of bones and a batcher made by the first sprite request. Calls that finish later carry the
 * script table and function in a closure and hand the result back through Invoke. Bad input is met
 * differently from call to call: some log and return a fallback, some return quietly and some
 * throw, so check the one at hand before relying on it.
 */
#include "services/UIProxy.h"

#include <memory>
#include <vector>

#include "assets/AssetBatcher.h"
#include "assets/CameraManager.h"
#include "engine/core/Error.h"
#include "engine/core/Ref.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/SpriteAtlas.h"
#include "framework/application/VantorController.h"
#include "framework/boot/Launcher.h"
#include "framework/helpers/IOHelper.h"
#include "framework/helpers/UObjectHelper.h"
#include "framework/log/Log.h"
#include "framework/tools/IPlayable.h"
#include "render/bones/DynamicBone.h"
#include "services/components/ScriptUi.h"
#include "ui/panels/UIManager.h"

namespace vantor::services {

using CoreFoundation::IPlayable;
using CoreFoundation::Log;
using engine::Variant;
using engine::Vector2;
using engine::Vector3;

namespace {

struct UIProxyState {
    engine::Ref<engine::Camera> uiCamera;
    std::vector<render::DynamicBone*> components;  // refilled by each bone call
    std::unique_ptr<assets::AssetBatcher> assetLoader;
    // The batcher's listeners hold script references: let go while the interpreter lives.
    void Clear() {
        assetLoader.reset();
        components.clear();
    }
};

engine::StateSlot<UIProxyState> uiProxyState;
UIProxyState& ProxyS() { return uiProxyState.Get("UIProxy"); }

// Turns a missing UI camera into an error that names the script call, for example
// "UI.UIWorldToScreenPos: no UICamera below the launcher".
engine::Camera& RequireUICamera(const char* what) {
    engine::Camera* c = UIProxy::FindUICamera();
    if (!c) throw InvalidOperationError(std::string("UI.") + what + ": no UICamera below the launcher");
    return *c;
}

// A null function is accepted, so callers need no check of their own. Whatever the script function
// returns lands in a local list and is dropped. The span only views the argument list, which lives
// until the caller's full expression ends, so it must not be kept.
void Invoke(const engine::CallablePtr& fn, std::initializer_list<Variant> args) {
    if (!fn) return;
    std::vector<Variant> results;
    fn->Invoke(std::span<const Variant>(args.begin(), args.size()), results);
}

// Builds the completion step shared by LoadUI and LoadUIAsync. The table and the function are
// captured by value, because an asynchronous load can finish after the caller's own references are
// gone.
ui::UIManager::PanelAsynCallback PanelDone(const engine::LuaTablePtr& table, const engine::CallablePtr& func) {
    return [table, func](ui::UIPanel* panel, const engine::VariantList&) {
        Variant t = table ? engine::VariantTraits<engine::LuaTablePtr>::To(table) : Variant();
        if (!panel) return Invoke(func, {t, Variant(), Variant()});
        // Init runs before the function, so the script finds transform, gameObject and _self in
        // its table when it is called. Init can throw over the table's ignoreSafeArea, and then
        // the function is not reached.
        if (auto* lua = dynamic_cast<UILuaPanelFL*>(panel)) lua->Init(table);
        Invoke(func, {t, Variant(static_cast<const engine::Object*>(panel)), Variant()});
    };
}

// The node's playable components, in component order (the node itself only).
std::vector<IPlayable*>& Playables(engine::Transform* trans, std::vector<IPlayable*>& out) {
    // Cleared first, so a list used before ends up with this node's components only. The returned
    // reference is the caller's own list, which lets the call stand inside a condition.
    out.clear();
    for (engine::Component* c : trans->gameObject()->components())
        if (auto* p = dynamic_cast<IPlayable*>(c)) out.push_back(p);
    return out;
}

// A node whose destruction has been requested counts as gone, just like a null one, so the calls
// below do not start work on a node that is on its way out.
bool Missing(engine::Transform* t) { return !t || t->destroyRequested(); }

// Mode texts come as script strings; anything else counts as an unknown mode.
std::string ModeText(const Variant& mode) { return mode.kind() == engine::VariantKind::String ? mode.AsString() : ""; }

void NoEffect(engine::Transform* t) { Log::Error(t->gameObject()->name() + " have no component of EffectPlayer"); }

// The test looks at the state in the hierarchy, but only this node is switched on; its parents are
// left as they are.
void Activate(engine::Transform* t) {
    if (!t->gameObject()->activeInHierarchy()) t->gameObject()->SetActive(true);
}

// Returns the list it was given, so the call can stand in a range-for. The list must outlive the
// loop, since nothing is copied.
template <class T>
std::vector<T*>& Below(engine::Transform* tr, std::vector<T*>& out) {
    tr->gameObject()->GetComponentsInChildren<T>(false, out);
    return out;
}

}  // namespace

VANTOR_STATE(kUIProxyState, "UIProxy", uiProxyState);

engine::Camera* UIProxy::FindUICamera() {
    UIProxyState& s = ProxyS();
    if (s.uiCamera) return s.uiCamera.get();
    CoreFoundation::Launcher* launcher = CoreFoundation::Launcher::Instance();
    if (!launcher) return nullptr;
    engine::Transform* t = CoreFoundation::UObjectHelper::FindInChildren(launcher->transform(), "UICamera");
    // The result is stored even when it is null. The test at the top then fails on the next call
    // and the search runs again, so a camera that appears later is still found.
    s.uiCamera = engine::Ref<engine::Camera>(t ? t->gameObject()->GetComponent<engine::Camera>() : nullptr);
    return s.uiCamera.get();
}

void UIProxy::LoadUI(const std::string& name, const std::string& res, const engine::LuaTablePtr& table,
                     const engine::CallablePtr& func) {
    // UILuaPanelFL is asked for because it is the class that can hold a script table; PanelDone
    // casts to it to bind the table.
    ui::UIManager::LoadUI(UILuaPanelFL::StaticType(), name, res, {}, PanelDone(table, func));
}

void UIProxy::LoadUIAsync(const std::string& name, const std::string& res, const engine::LuaTablePtr& table,
                          const engine::CallablePtr& func) {
    ui::UIManager::LoadUIAsync(UILuaPanelFL::StaticType(), name, res, {}, PanelDone(table, func));
}

bool UIProxy::IsThroughUI(Vector3 point) { return ui::UIManager::IsThroughUI(point); }

Vector2 UIProxy::WorldToUIPoint(Vector3 point) {
    assets::CameraManager* main = assets::CameraManager::Main();
    if (!main) throw InvalidOperationError("UI.WorldToUIPoint: no main camera manager");
    // The point is projected with the camera of the main camera manager, not with the one
    // FindUICamera keeps.
    return ui::UIManager::WorldToUIPoint(main->Camera(), point);
}

Vector2 UIProxy::GetTouchPoint() {
    using engine::RuntimePlatform;
    // In the Windows player and editor the mouse stands in for a finger, and its position is
    // returned whether or not a button is down. On other platforms the first touch counts; without
    // one a default Vector2 comes back, so the result alone does not say whether there is a touch.
    RuntimePlatform p = engine::Application::platform();
    if (p == RuntimePlatform::WindowsPlayer || p == RuntimePlatform::WindowsEditor) {
        Vector3 m = engine::Input::mousePosition();
        return Vector2(m.x, m.y);
    }
    return engine::Input::touchCount() > 0 ? engine::Input::GetTouch(0).position : Vector2();
}

void UIProxy::UIFollowWorldTransform(engine::Transform* source, engine::Transform* target) {
    engine::Camera* ui = FindUICamera();
    assets::CameraManager* main = assets::CameraManager::Main();
    engine::Camera* cam = main ? main->Camera() : nullptr;
    // This runs later as the step of a follow controller, when a camera or node may be missing.
    // The move is then skipped and the source stays where it was.
    if (!ui || !cam || !source || !target) return;
    // Viewport space is the common ground between the two cameras: the world camera maps the
    // target into it and the UI camera maps it back out. A target in the middle of the main view
    // therefore lands in the middle of the UI view, even when the two cameras stand in different
    // places.
    Vector3 vp = cam->WorldToViewportPoint(target->position());
    Vector3 w = ui->ViewportToWorldPoint(Vector3(vp.x, vp.y, 0));
    source->set_position(Vector3(w.x, w.y, source->position().z));
}

bool UIProxy::FollowTransform(engine::RectTransform* source, engine::Transform* target) {
    if (!source || !target) return false;
    using CoreFoundation::FollowController;
    engine::GameObject* node = source->gameObject();
    // A controller already on the node is used again, so a second call only changes the target and
    // does not stack another follower on the same node.
    auto c = CoreFoundation::VantorController::GetController<FollowController>(node);
    if (!c) c = CoreFoundation::VantorController::AttachController<FollowController>(node);
    // The controller goes on after this call returns, so it gets a Ref to the target and not the
    // bare pointer. The step it is given handles the change from the world camera to the UI
    // camera.
    c->Target = engine::Ref<engine::Transform>(target);
    c->Custom = &UIProxy::UIFollowWorldTransform;
    return true;
}

// The counterpart of FollowTransform. It takes the node, not its transform, and ignores null.
void UIProxy::DetachFollowController(engine::GameObject* node) {
    if (node) CoreFoundation::VantorController::DetachController<CoreFoundation::FollowController>(node);
}

Vector2 UIProxy::UIGetScreenResolution() {
    return Vector2(float(engine::Screen::width()), float(engine::Screen::height()));
}

Vector3 UIProxy::UIWorldToScreenPos(Vector3 pos) {
    return RequireUICamera("UIWorldToScreenPos").WorldToScreenPoint(pos);
}
Vector3 UIProxy::UIScreenToWorldPos(Vector3 pos) {
    return RequireUICamera("UIScreenToWorldPos").ScreenToWorldPoint(pos);
}

// Drives the first playable component only, whereas SetUIEffectFloatParam reaches them all. It
// returns false, with a log entry, for a missing node, a nil mode, a node without playable
// components or an unknown mode.
bool UIProxy::ChangeUIEffect(engine::Transform* trans, const Variant& mode) {
    if (Missing(trans) || mode.IsNil()) {
        Log::Error("Some param is needed,but you forget!");
        return false;
    }
    std::vector<IPlayable*> list;
    if (Playables(trans, list).empty()) {
        NoEffect(trans);
        return false;
    }
    IPlayable* e = list.front();
    // The comparison is exact, so "play" is as unknown as a mode that is not a string; both end in
    // the last branch.
    std::string m = ModeText(mode);
    if (m == "Play") {
        // Play and Resume switch the node on first, so the effect is not started on a node that is
        // itself off. Stop, Pause and Skip leave the active state alone.
        Activate(trans);
        e->Play();
    } else if (m == "Stop") {
        e->Stop();
    } else if (m == "Pause") {
        e->Pause();
    } else if (m == "Resume") {
        Activate(trans);
        e->Resume();
    } else if (m == "Skip") {
        e->Skip();
    } else {
        Log::Error("The mode is Invalid");
        return false;
    }
    return true;
}

// Returns -1 for every failure, so scripts must not take that value for a duration.
float UIProxy::GetUIEffectFloatParam(engine::Transform* trans, const Variant& mode) {
    if (Missing(trans) || mode.IsNil()) {
        Log::Error("Some param is needed,but you forget!");
        return -1;
    }
    std::vector<IPlayable*> list;
    if (Playables(trans, list).empty()) {
        NoEffect(trans);
        return -1;
    }
    bool duration = ModeText(mode) == "Duration";
    // With "Duration" the first component answers and the loop ends there. With another mode
    // nothing returns inside the loop: a node with three playable components logs three errors and
    // then gives -1.
    for (IPlayable* p : list) {
        if (duration) return p->Duration();
        Log::Error("The mode is Invalid");
    }
    return -1;
}

void UIProxy::SetUIEffectFloatParam(engine::Transform* trans, const Variant& mode, float param1) {
    if (Missing(trans) || mode.IsNil()) {
        Log::Error("Some param is Invalid!");
        return;
    }
    std::vector<IPlayable*> list;
    if (Playables(trans, list).empty()) return NoEffect(trans);
    bool duration = ModeText(mode) == "Duration";
    // Every playable component on the node gets the value, while GetUIEffectFloatParam reads back
    // only the first. An unknown mode changes nothing and logs once for each component.
    for (IPlayable* p : list) {
        if (duration) p->SetDuration(param1);
        else Log::Error("The mode is Invalid");
    }
}

// False can mean that the effect is not in the asked state or that the call failed; only the log
// tells the two apart.
bool UIProxy::GetUIEffectBoolParam(engine::Transform* trans, const Variant& mode) {
    if (Missing(trans) || mode.IsNil()) {
        Log::Error("Some param is Invalid!");
        return false;
    }
    std::vector<IPlayable*> list;
    if (Playables(trans, list).empty()) {
        NoEffect(trans);
        return false;
    }
    std::string m = ModeText(mode);
    if (m == "IsPlaying") return list.front()->IsPlaying();
    if (m == "IsPaused") return list.front()->IsPaused();
    Log::Error("The mode is Invalid");
    return false;
}

// One number is cast to two enums, so it has to be a fitting value in both of them. Only skinned
// mesh renderers are touched, and the result is true even when none is found.
bool UIProxy::SetRenderLight(engine::Transform* tr, int mode) {
    if (Missing(tr)) return false;
    std::vector<engine::SkinnedMeshRenderer*> list;
    for (engine::SkinnedMeshRenderer* r : Below(tr, list)) {
        r->set_lightProbeUsage(engine::LightProbeUsage(mode));
        r->set_reflectionProbeUsage(engine::ReflectionProbeUsage(mode));
    }
    return true;
}

bool UIProxy::SetRenderFilterMode(engine::Texture* tex, int mode) {
    if (!tex) return false;
    // The cast does not check the range, so the caller has to pass a valid FilterMode value.
    tex->filterMode = engine::FilterMode(mode);
    return true;
}

// With bones at distances 5, 5 and 8 and a request for 8, the first two are set and the walk ends
// at the third. This shortcut relies on the bones of a node being set together: a differing bone
// behind a matching one is not reached.
bool UIProxy::SetBoneObjDistance(engine::Transform* tr, int distance) {
    if (Missing(tr)) return false;
    // The list lives in the shared state, so its storage can be used again by later calls. Its
    // pointers are meant for this walk only and must not be read afterwards, when the bones may be
    // gone.
    UIProxyState& s = ProxyS();
    for (render::DynamicBone* b : Below(tr, s.components)) {
        // The bones below share one setting: the first that has it already ends the walk.
        if (b->DistanceToObject() == float(distance)) break;
        b->SetDistanceToObject(float(distance));
    }
    return true;
}

void UIProxy::SetBoneDistantDisable(engine::Transform* tr, bool able) {
    if (Missing(tr)) return;
    // Unlike SetBoneObjDistance, this walk has no early end and sets each bone it finds.
    for (render::DynamicBone* b : Below(tr, ProxyS().components)) b->SetDistantDisable(able);
}

void UIProxy::SetRawImageUVRect(engine::RawImage* image, float x, float y, float width, float height) {
    if (!image) throw ArgumentError("UI.SetRawImageUVRect: no raw image");
    image->set_uvRect(engine::Rect(x, y, width, height));
}

// Hides the node by scale and leaves its active flag alone, so hiding does not deactivate it.
// Showing sets the scale to exactly 1 on each axis, which replaces any other scale the node had
// before.
void UIProxy::SetActiveByScale(engine::Transform* tran, bool active) {
    if (!tran) throw ArgumentError("UI.SetActiveByScale: no transform");
    tran->set_localScale(active ? Vector3(1, 1, 1) : Vector3(0, 0, 0));
}

void UIProxy::RequestLoadSprite(const std::string& assetPath, const engine::LuaTablePtr& table,
                                const engine::CallablePtr& func) {
    // An empty path ends the call without the function being called, so a script must not wait for
    // an answer to it.
    if (assetPath.empty()) return;
    std::string path =
        engine::Application::isEditor() ? assetPath : CoreFoundation::IOHelper::GetPathWithoutExt(assetPath);
    UIProxyState& s = ProxyS();
    // Made on first use and kept for later requests. After the state's Clear the next request
    // makes a new one.
    if (!s.assetLoader) s.assetLoader = std::make_unique<assets::AssetBatcher>();
    assets::AssetHandle::Ptr h = s.assetLoader->Request(path, &engine::Sprite::StaticType());
    // The listener captures the handle, so the handle is still there to be asked for its asset
    // when the listener runs.
    h->Listen([h, table, func](CoreFoundation::YieldHandle*) {
        engine::Object* a = h->Asset();
        // An asset that is not a sprite is passed on as a null object, the same as no asset at
        // all. The function is called in each of these cases.
        Variant sprite(static_cast<const engine::Object*>(a && a->IsA(engine::Sprite::StaticType()) ? a : nullptr));
        Invoke(func, {table ? engine::VariantTraits<engine::LuaTablePtr>::To(table) : Variant(), sprite});
    });
    // Begin comes after Listen, so the listener is in place before the batch is set going.
    s.assetLoader->Begin();
}

void UIProxy::ForceRebuildLayoutImmediate(engine::RectTransform* rect) {
    if (rect) engine::CanvasUpdate::ForceRebuildLayoutImmediate(rect);
}

// "LayoutGroup" is the only type name understood; another name, or a null node, gives nil. With it
// the answer is the converted list, even when nothing was found.
Variant UIProxy::GetComponentsInChildren(engine::GameObject* go, const std::string& componentType) {
    if (!go || componentType != "LayoutGroup") return Variant();
    std::vector<engine::LayoutGroup*> list;
    go->GetComponentsInChildren<engine::LayoutGroup>(false, list);
    return engine::VariantTraits<std::vector<engine::LayoutGroup*>>::To(list);
}

VANTOR_DEFINE_STATIC_LIBRARY(UIProxy, "UIProxy")
void UIProxy::Bind(engine::ClassBuilder<void>& b) {
    using P = UIProxy;
    // Scripts reach the calls by these quoted names, so changing one breaks scripts while the C++
    // still compiles. FindUICamera and UIFollowWorldTransform are not bound and serve C++ callers
    // only.
    b.StaticMethod("LoadUI", &P::LoadUI)
        .StaticMethod("LoadUIAsync", &P::LoadUIAsync)
        .StaticMethod("IsThroughUI", &P::IsThroughUI)
        .StaticMethod("WorldToUIPoint", &P::WorldToUIPoint)
        .StaticMethod("GetTouchPoint", &P::GetTouchPoint)
        .StaticMethod("FollowTransform", &P::FollowTransform)
        .StaticMethod("DetachFollowController", &P::DetachFollowController)
        .StaticMethod("UIGetScreenResolution", &P::UIGetScreenResolution)
        .StaticMethod("UIWorldToScreenPos", &P::UIWorldToScreenPos)
        .StaticMethod("UIScreenToWorldPos", &P::UIScreenToWorldPos)
        .StaticMethod("ChangeUIEffect", &P::ChangeUIEffect)
        .StaticMethod("GetUIEffectFloatParam", &P::GetUIEffectFloatParam)
        .StaticMethod("SetUIEffectFloatParam", &P::SetUIEffectFloatParam)
        .StaticMethod("GetUIEffectBoolParam", &P::GetUIEffectBoolParam)
        .StaticMethod("SetRenderLight", &P::SetRenderLight)
        .StaticMethod("SetRenderFilterMode", &P::SetRenderFilterMode)
        .StaticMethod("SetBoneObjDistance", &P::SetBoneObjDistance)
        .StaticMethod("SetBoneDistantDisable", &P::SetBoneDistantDisable)
        .StaticMethod("SetRawImageUVRect", &P::SetRawImageUVRect)
        .StaticMethod("SetActiveByScale", &P::SetActiveByScale)
        .StaticMethod("RequestLoadSprite", &P::RequestLoadSprite)
        .StaticMethod("ForceRebuildLayoutImmediate", &P::ForceRebuildLayoutImmediate)
        .StaticMethod("GetComponentsInChildren", &P::GetComponentsInChildren);
}

}  // namespace vantor::services
