/*
 * Lets scripts drive pooled effects, scene effects, the main camera and the drop and fly
 * animations, mostly by checking arguments and passing them on. Script objects are first resolved
 * to live nodes, so a destroyed one goes on as null. Script callbacks are wrapped so that their
 * errors are logged and do not unwind into the code that calls back. The pool exists only once the
 * effect controller is initialised; pool calls other than DestroyAll raise before that. The shared
 * state holds the handlers run when a pool build ends and the last scene effect group, which a
 * later query uses.
 */
#include "services/modules/EffectModules.h"

#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "assets/AssetSpawner.h"
#include "assets/CameraManager.h"
#include "avatar/atoms/DropAnimation.h"
#include "avatar/atoms/FlyObject.h"
#include "avatar/effect/EffectController.h"
#include "avatar/scene/SceneEffectInfo.h"
#include "avatar/scene/SceneEffectManager.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/script/LuaRef.h"
#include "engine/script/LuaState.h"
#include "framework/handles/YieldHandle.h"
#include "framework/helpers/UObjectHelper.h"
#include "framework/log/Log.h"
#include "framework/timing/TimerManager.h"
#include "variables/INamedDatabase.h"
#include "variables/NFloat.h"
#include "variables/NamedVariable.h"

namespace vantor::services {

using avatar::EffectController;
using avatar::SceneEffectManager;
using CoreFoundation::Log;
using CoreFoundation::UObjectHelper;
using engine::CallablePtr;
using engine::Variant;

namespace {

struct EffectModulesState {
    std::vector<CallablePtr> completed;  // the scripts' Completed handlers, in the order added
    // A single slot, unlike the list above: setting a new function replaces the old one. It is
    // called after the list.
    CallablePtr luaCompleted;
    // The group of the last SetSceneEffectGroup call, 0 until then.
    int32_t lastSceneEffectGroup = 0;
};
engine::StateSlot<EffectModulesState> effectModulesState;
EffectModulesState& EffectS() { return effectModulesState.Get("EffectModules"); }

// Logs what the function throws and returns normally, so one failing handler cannot keep the next
// from running. A null function is ignored and results are dropped.
void CallEffectScript(const CallablePtr& f, std::initializer_list<Variant> args) {
    if (!f) return;
    std::vector<Variant> results;
    try {
        // The span points into the temporary array behind the caller's braces, which lasts for
        // this call but must not be kept beyond it.
        f->Invoke(std::span<const Variant>(args.begin(), args.size()), results);
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
}

// The argument serves only the error text, so that the script sees which call came too early.
assets::AssetSpawner& Pool(const char* what) {
    assets::AssetSpawner* s = EffectController::Spawner();
    if (!s)
        throw InvalidOperationError(std::string("EffectManager.") + what +
                                    ": the effect pool does not exist before the effect controller is initialised");
    return *s;
}

// A finish callback taking the node concerned.
std::function<void(engine::GameObject*)> NodeCallback(const CallablePtr& f) {
    // An empty function, not a wrapper around nothing, lets the receiver test whether a callback
    // was given.
    if (!f) return {};
    return [f](engine::GameObject* go) { CallEffectScript(f, {Variant(static_cast<const engine::Object*>(go))}); };
}

// A non-null pointer is not enough: the object must also still pass as a live reference before its
// node or transform is read.
bool LiveNode(const engine::Object* o) { return o && engine::ObjectRef(o); }

engine::GameObject* NodeOf(engine::Object* o) { return LiveNode(o) ? UObjectHelper::GetGameObject(o) : nullptr; }

engine::Transform* TransformOf(engine::Object* o) { return LiveNode(o) ? UObjectHelper::GetTransform(o) : nullptr; }

// Gives the shortest text that reads back as the same float: 0.1f becomes 0.1, where
// std::to_string would write 0.100000.
std::string Num(float f) { return fmt::format("{}", f); }

// Nodes are resolved when the flight starts, not when it is requested, so the delayed route can
// pass in references that have emptied meanwhile.
void StartFly(engine::Object* obj, engine::Object* target, const std::string& effectName, const CallablePtr& cb) {
    avatar::PickItems::Instance().AddFly(NodeOf(obj), NodeOf(target), effectName, NodeCallback(cb));
}

}  // namespace

VANTOR_STATE(kEffectModulesState, "EffectModules", effectModulesState);

void EffectManagerProxy::Build() {
    CoreFoundation::YieldHandle::Ptr h = Pool("Build").Build();
    // Without a handle there is no end to wait for, and no handler is called.
    if (!h) return;
    auto done = [](CoreFoundation::YieldHandle*) {
        // Copies: a handler may add or remove handlers.
        std::vector<CallablePtr> handlers = EffectS().completed;
        // The list is taken when the build ends, so handlers added while it was running are called
        // too. One removed by an earlier handler in this round is still called, because the copy
        // holds it.
        for (const auto& f : handlers) CallEffectScript(f, {});
        // Read after the loop, so a function that a handler has just set is the one called.
        CallablePtr lua = EffectS().luaCompleted;
        CallEffectScript(lua, {});
    };
    // A build that is already complete calls the handlers before Build returns to the script.
    if (h->IsCompleted()) done(h.get());
    else h->Listen(CoreFoundation::Delegate<void(CoreFoundation::YieldHandle*)>(done));
}

void EffectManagerProxy::SetEffectFloatVariable(engine::Object* effect, const std::string& name, float value) {
    engine::GameObject* go = NodeOf(effect);
    if (!go) return;
    // The first component offering a named database is used, and the search ends there even if a
    // later one holds the variable.
    CoreFoundation::INamedDatabase* db = nullptr;
    for (engine::Component* c : go->components())
        if ((db = CoreFoundation::AsNamedDatabase(c))) break;
    if (!db) return;
    std::shared_ptr<CoreFoundation::NamedVariable> v = db->GetVariable(name);
    // An unknown variable gives a null pointer and one of another type a failed cast; both leave
    // the effect unchanged without an error.
    if (auto* f = dynamic_cast<CoreFoundation::NFloat*>(v.get())) f->SetValue(Variant(value));
}

bool EffectManagerProxy::SetSceneEffectGroup(int32_t group) {
    SceneEffectManager::SetCurrentGroup(group);
    // Kept for SceneEffectHasCameraCtrl, whose lookup has to name a group. The result is true
    // whatever the group.
    EffectS().lastSceneEffectGroup = group;
    return true;
}

bool EffectManagerProxy::SceneEffectHasCameraCtrl(const std::string& effectID) {
    avatar::SceneEffectInfo* info = SceneEffectManager::GetEffectInfoByID(effectID, EffectS().lastSceneEffectGroup);
    // An effect that is not found gives false, the same as one without camera control.
    return info && info->CameraControl();
}

std::string EffectManagerProxy::DescribeMainCamera() {
    engine::Camera* cam = assets::CameraManager::MainCamera();
    if (!cam) return {};
    engine::Transform* t = cam->transform();
    engine::Vector3 w = t->position(), l = t->localPosition();
    return "*** MainCamera  Ortho: " + std::string(cam->orthographic ? "True" : "False") +
           " , OrthoSize : " + Num(cam->orthographicSize) + " , Aspect : " + Num(cam->aspect()) +
           " , Fov : " + Num(cam->fieldOfView) + " , Near : " + Num(cam->nearClipPlane) +
           " , Far : " + Num(cam->farClipPlane) + " , WorldPos( " + Num(w.x) + " , " + Num(w.y) + " , " + Num(w.z) +
           " ) , LocalPos( " + Num(l.x) + " , " + Num(l.y) + " , " + Num(l.z) + " )";
}

void EffectManagerProxy::ResetCameras() {
    engine::Camera* cam = assets::CameraManager::MainCamera();
    if (!cam) return;
    // Must come before the resets, so that the log shows the values they overwrite.
    Log::Error(DescribeMainCamera());
    cam->ResetAspect();  // back to the screen's
    cam->fieldOfView = 45;
    cam->ResetWorldToCameraMatrix();  // projections are never custom here
}

void DropAnimationProxy::FlyGameObject(engine::Object* obj, engine::Object* target, const std::string& effectName,
                                       double delayed, const CallablePtr& finishCallBack) {
    // Zero, negative and tiny delays start the flight within the script's call. From 0.001 up a
    // timer is used, whose delay loses its fraction: 1500.9 becomes 1500 and 0.5 becomes 0.
    if (delayed < 0.001) {
        StartFly(obj, target, effectName, finishCallBack);
        return;
    }
    // Scaled game time: the delay follows the time scale and pauses with it. A node destroyed
    // meanwhile comes back as none, and the flight then does nothing.
    auto& timers = CoreFoundation::TimerManager::Get(CoreFoundation::eTM_Scale);
    // The timer's function captures these references and copies of the text and the callback,
    // because the parameters themselves are gone when it runs.
    engine::ObjectRef o(obj), t(target);
    CoreFoundation::Timer* timer = timers.CreateTimer(
        int32_t(delayed),
        [o, t, effectName, finishCallBack](CoreFoundation::TimerParams*) {
            StartFly(o.get(), t.get(), effectName, finishCallBack);
        },
        false);
    timers.AddTimer(timer);
}

VANTOR_DEFINE_STATIC_LIBRARY(EffectManagerProxy, "EffectManagerProxy")
void EffectManagerProxy::Bind(engine::ClassBuilder<void>& b) {
    using P = EffectManagerProxy;
    b.StaticMethod("Add", [](const std::string& path, int32_t count) { return Pool("Add").Add(path, count); })
        .StaticMethod("Add", [](const std::string& path, int32_t count,
                                int32_t mode) { return Pool("Add").Add(path, count, mode); })
        .StaticMethod("Remove", [](const std::string& path) { return Pool("Remove").Remove(path); })
        .StaticMethod("DestroyAll",
                      [] {
                          // Without a pool there is nothing to destroy, so this call returns
                          // quietly where the others raise.
                          if (assets::AssetSpawner* s = EffectController::Spawner()) s->DestroyAll();
                      })
        .StaticMethod("Build", &P::Build)
        .StaticMethod("SetEffectFloatVariable", &P::SetEffectFloatVariable)
        .StaticMethod("SetSceneEffectGroup", &P::SetSceneEffectGroup)
        .StaticMethod("ApplySceneEffect",
                      [](const std::string& id, bool ignoreTime, CallablePtr done) {
                          std::function<void()> complete;
                          // Left empty when the script gives no function; otherwise the wrapper
                          // logs the function's errors.
                          if (done) complete = [done] { CallEffectScript(done, {}); };
                          return SceneEffectManager::ApplyEffect(id, ignoreTime, std::move(complete));
                      })
        .StaticMethod("SceneEffectHasCameraCtrl", &P::SceneEffectHasCameraCtrl)
        .StaticMethod("ClearSceneEffect", [] { SceneEffectManager::ClearEffect(); })
        .StaticMethod("ResetCameras", &P::ResetCameras)
        .StaticProperty<bool>(
            "EnabledAsyncSpawn", [] { return EffectController::EnabledAsyncSpawn(); },
            [](bool on) { EffectController::SetEnabledAsyncSpawn(on); })
        .StaticProperty<int32_t>(
            "AsyncSpawnCountPerFrame", [] { return EffectController::AsyncSpawnCountPerFrame(); },
            [](int32_t n) { EffectController::SetAsyncSpawnCountPerFrame(n); })
        .StaticProperty<bool>(
            "EnabledPoolAsyncSpawn", [] { return Pool("EnabledPoolAsyncSpawn").EnabledAsyncSpawn(); },
            [](bool on) { Pool("EnabledPoolAsyncSpawn").SetEnabledAsyncSpawn(on); })
        .StaticProperty<int32_t>(
            "PoolAsyncSpawnCountPerFrame", [] { return Pool("PoolAsyncSpawnCountPerFrame").AsyncSpawnCountPerFrame(); },
            [](int32_t n) { Pool("PoolAsyncSpawnCountPerFrame").SetAsyncSpawnCountPerFrame(n); })
        .StaticProperty<CallablePtr>(
            "LuaCompleted", [] { return EffectS().luaCompleted; }, [](CallablePtr f) { EffectS().luaCompleted = f; })
        .StaticEvent(
            "Completed", [](const CallablePtr& f) { EffectS().completed.push_back(f); },
            [](const CallablePtr& f) {
                // Additions are not checked for duplicates, and a removal takes out only the first
                // equal entry: f, g, f without f leaves g, f. A function that is not listed is
                // ignored.
                auto& list = EffectS().completed;
                for (auto it = list.begin(); it != list.end(); ++it)
                    if (*it && f && (*it)->Equals(*f)) {
                        // Erasing invalidates the iterator, so the loop has to end here.
                        list.erase(it);
                        return;
                    }
            });
}

VANTOR_DEFINE_STATIC_LIBRARY(DropAnimationProxy, "DropAnimationProxy")
void DropAnimationProxy::Bind(engine::ClassBuilder<void>& b) {
    using avatar::DropAnimation;
    using avatar::PickItems;
    b.StaticMethod("PlayDropAnimation",
                   [](const engine::VariantList& objs, float x, float y, float z, CallablePtr finish) {
                       std::vector<engine::GameObject*> nodes;
                       nodes.reserve(objs.size());
                       // An entry that is no object, or a dead one, becomes null instead of being
                       // left out, so the nodes keep the length and order of the script's list.
                       for (const Variant& v : objs)
                           nodes.push_back(v.kind() == engine::VariantKind::Object ? NodeOf(v.AsObject()) : nullptr);
                       DropAnimation::Instance().CreateDropAnimation(nodes, {x, y, z}, NodeCallback(finish));
                   })
        .StaticMethod("FlyGameObject", &DropAnimationProxy::FlyGameObject)
        .StaticMethod("ReplaceFlyingTarget",
                      [](engine::Object* src, engine::Object* dst) {
                          PickItems::Instance().ReplaceFlyingTarget(TransformOf(src), TransformOf(dst));
                      })
        .StaticMethod("TerminationFlying",
                      [](engine::Object* t) { PickItems::Instance().TerminationFlying(TransformOf(t)); })
        .StaticMethod("TerminationAllFlying", [] { PickItems::Instance().TerminationAllFlying(); })
        .StaticMethod("InitDropAnimationPararmeter", [](const engine::LuaTablePtr& table) {
            if (!table) return;
            // Handles one key: an absent key leaves its setting alone, a number or numeric text
            // goes to the setter as a float, and anything else raises with the key's name.
            auto number = [&](const char* key, auto set) {
                Variant v = table->RawGet(key);
                if (v.IsNil()) return;
                double n = 0;
                if (v.IsNumeric()) {
                    n = v.AsNumber();
                } else {
                    // Text converts as the scripts would convert it.
                    const std::string* text = v.kind() == engine::VariantKind::String ? &v.AsString() : nullptr;
                    char* end = nullptr;
                    // strtod leaves end at the first character it could not use: "1.5" ends at the
                    // terminator and passes, "1.5x" stops at the x and raises. For absent or empty
                    // text end stays null, so the test below must check those cases before reading
                    // it.
                    if (text && !text->empty()) n = std::strtod(text->c_str(), &end);
                    if (!text || text->empty() || *end != '\0')
                        throw ArgumentError(std::string("InitDropAnimationPararmeter: \"") + key +
                                            "\" is not a number");
                }
                set(float(n));
            };
            DropAnimation& d = DropAnimation::Instance();
            PickItems& p = PickItems::Instance();
            // Settings take effect one by one, so a bad value raises with the earlier ones already
            // applied and the later ones untouched.
            number("maxCastDistance", [&](float v) { d.SetMaxCastDistance(v); });
            number("dropRange", [&](float v) { d.SetDropRange(v); });
            number("maxHigh", [&](float v) { d.SetMaxHigh(v); });
            number("minHigh", [&](float v) { d.SetMinHigh(v); });
            number("g", [&](float v) { d.SetG(v); });
            number("baseSpeed", [&](float v) { p.SetBaseSpeed(v); });
            number("overlaySpeed", [&](float v) { p.SetOverlaySpeed(v); });
            number("overlaySpeedDamped", [&](float v) { p.SetOverlaySpeedDamped(v); });
            // The offset is read, changed per axis and written once: (1, 0, 3) with only offsetY =
            // 2 becomes (1, 2, 3). A bad axis value raises before the write, so the old offset
            // then stays whole.
            engine::Vector3 offset = p.Offset();
            number("offsetX", [&](float v) { offset.x = v; });
            number("offsetY", [&](float v) { offset.y = v; });
            number("offsetZ", [&](float v) { offset.z = v; });
            p.SetOffset(offset);
        });
}

}  // namespace vantor::services
