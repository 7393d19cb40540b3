/*
 * Gives an avatar's attached object its own scene node, a pooled model and a set of animation
 * clips that follow the owner's animation component. Alloc registers the object in the shared
 * state and ties it to its owner, and Free releases it and keeps its memory until the next Update.
 * Model and clip loads finish in callbacks, which compare a counter taken at the start with the
 * current one, so results that outlive a Release or ClearClip are handed back to their pools. A
 * play that has to wait is kept in the delay fields and tried again by OnUpdate. Scripts supply
 * missing clips through a callback, usually by way of AddClip.
 */
#include "avatar/animation/SimpleObject.h"

#include <algorithm>
#include <vector>

#include "avatar/animation/AnimationHandOns.h"
#include "avatar/skin/SkinController.h"
#include "engine/animation/AnimationClip.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/Collider.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"
#include "framework/helpers/UObjectHelper.h"
#include "framework/log/Log.h"
#include "render/RenderInstancing.h"
#include "render/RenderInstancingCore.h"
#include "world/CSObjectPools.h"
#include "world/PooledAssets.h"
#include "world/PooledTemplateAssets.h"

namespace vantor::avatar {

using CoreFoundation::Log;
using engine::Variant;
using GameWorld::PooledAssets;
using GameWorld::PooledTemplateAssets;

namespace {

constexpr int kEquipLayer = 20;

// Class-wide: the objects alive (owned here until freed), the update list and the node numbers.
struct SimpleObjectState {
    // The raw pointer is the key, so Free can tell an object it still owns from a pointer that was
    // freed before, without reading through that pointer.
    std::unordered_map<SimpleObject*, std::unique_ptr<SimpleObject>> live;
    // Initilize adds an entry and Release takes it out; the object's addUpdate flag mirrors its
    // membership and prevents a second entry.
    std::vector<engine::Ref<SimpleObject>> objects;
    // Freed objects live on until the next step: a script callback may free the object whose
    // call is still running.
    std::vector<std::unique_ptr<SimpleObject>> freed;
    int32_t allocId = 1;
    // The update list is emptied first, so the search that Release makes in it finds nothing to
    // remove while this loop runs.
    void Clear() {
        objects.clear();
        for (auto& [p, o] : live) o->Release();
    }
};

engine::StateSlot<SimpleObjectState> simpleObjectState;
SimpleObjectState& ObjS() { return simpleObjectState.Get("SimpleObject"); }

// A null table becomes an empty Variant, so the arguments after it keep their positions in the
// script call.
Variant EquipTableArg(const GameWorld::LuaTablePtr& t) {
    return t ? engine::VariantTraits<GameWorld::LuaTablePtr>::To(t) : Variant();
}

// Writes an enum property through reflection by the name of its constant. A null component, an
// unknown or read-only property, or a name that no constant has gives false and leaves the
// component as it was.
bool SetEquipEnumByName(engine::Component* c, std::string_view prop, std::string_view value) {
    const engine::PropertyInfo* p = c ? c->GetType().FindProperty(prop) : nullptr;
    if (!p || !p->set || !p->valueType) return false;
    for (const engine::ConstantInfo& k : p->valueType->constants) {
        if (k.name != value) continue;
        p->set(c, engine::Variant(engine::EnumValue{p->valueType, k.value.AsInt()}));
        return true;
    }
    return false;
}

}  // namespace

VANTOR_STATE(kSimpleObjectState, "SimpleObject", simpleObjectState);

// The object keeps just the Transform; gameObject() reaches the node through it. The shared
// counter gives the first node the name simpleobject_1, the next simpleobject_2.
SimpleObject::SimpleObject() {
    SimpleObjectState& s = ObjS();
    engine::GameObject* node = engine::GameObject::Create("simpleobject_" + std::to_string(s.allocId++));
    node->set_layer(kEquipLayer);
    transform = engine::Ref<engine::Transform>(node->transform());
}

SimpleObject::~SimpleObject() = default;

// ---- allocation ----

SimpleObject* PooledSimpleObjects::Alloc(GameWorld::BaseObject* obj) {
    auto o = std::make_unique<SimpleObject>();
    SimpleObject* p = o.get();
    // The map takes ownership before Initilize runs, so a Free reached from the owner's attach
    // code would already find the object.
    ObjS().live.emplace(p, std::move(o));
    p->Initilize(obj);
    return p;
}

void PooledSimpleObjects::Free(SimpleObject* obj) {
    if (!obj) return;
    SimpleObjectState& s = ObjS();
    auto it = s.live.find(obj);
    if (it == s.live.end()) return;  // freed already
    // Release comes before the node is destroyed, because it still has to shut down the skin
    // controller, return the model to its pool and take clips off the node's Animation.
    obj->Release();
    // From here LoadSkin, AddClip, PlayAnimation and Initilize refuse to work, which matters
    // because a script call may still be running on this object.
    obj->freed = true;
    if (engine::GameObject* node = obj->gameObject()) engine::Destroy(node);
    // Ownership moves out before the map entry is erased; erasing first would destroy the object
    // at once, perhaps below one of its own methods.
    s.freed.push_back(std::move(it->second));
    s.live.erase(it);
}

// The component is looked up through baseObject on each call and not cached, so the answer changes
// as soon as baseObject does.
SimpleAnimation* SimpleObject::OwnerAnimation() const {
    GameWorld::BaseObject* o = baseObject.get();
    return o ? dynamic_cast<SimpleAnimation*>(o->GetComponent(GameWorld::ComponentType::ANIMATION)) : nullptr;
}

// Joins the update list if needed, then moves the object to a new owner. Passing the present owner
// again changes nothing more, so no second attach takes place. After a Release this call puts the
// object back into service.
void SimpleObject::Initilize(GameWorld::BaseObject* obj) {
    if (freed) return;
    if (!addUpdate) {
        addUpdate = true;
        ObjS().objects.emplace_back(this);
    }
    if (obj == baseObject.get()) return;
    // The old owner's component must be told before baseObject is replaced, since OwnerAnimation
    // finds it through that field.
    if (SimpleAnimation* a = OwnerAnimation()) a->RemoveEquipAnimation(this);
    baseObject = engine::Ref<GameWorld::BaseObject>(obj);
    if (SimpleAnimation* a = OwnerAnimation()) a->AttachEquipAnimation(this);
}

// Returns the object to an idle state but leaves its node and memory alone; Free adds those steps.
// ClearClip goes first because it needs the animation reference that is dropped further down.
void SimpleObject::Release() {
    ClearClip();
    // A model load remembers this count when it starts. If it was 4 then and is 5 when the copy
    // arrives, the callback returns the copy to the pool and touches nothing else.
    ++releases;
    if (skinController) {
        // The subscription is removed before the shutdown, so changes raised while the controller
        // closes do not reach this object.
        skinController->RemoveSkinChanged(skinChangedSubscription);
        skinController->Shutdown();
        skinController.reset();
    }
    if (engine::GameObject* copy = curSkinRoot.get()) PooledAssets::Free(copy);
    curSkinRoot = nullptr;
    if (render::RenderInstancing* ri = renderInstancing.get()) ri->set_enabled(false);
    renderInstancing = nullptr;
    skinLoading = false;
    // This has to stay above the reset of baseObject, or the owner's component could no longer be
    // found and would keep this object attached.
    if (SimpleAnimation* a = OwnerAnimation()) a->RemoveEquipAnimation(this);
    if (addUpdate) {
        addUpdate = false;
        std::erase_if(ObjS().objects, [&](const auto& r) { return r.get() == this; });
    }
    haveDelayLoadSkin = false;
    delayLoadSkinPath.clear();
    luaDelayLoadSkinCallback.reset();
    luaOnAnimNotExistFunc.reset();
    luaOnBaseObjSkinChangedFunc.reset();
    luaOnAnimNotExistComponent.reset();
    luaOnBaseObjSkinChangedComponent.reset();
    luaOnAnimNotExistParams.reset();
    luaOnBaseObjSkinChangedParams.reset();
    baseObject = nullptr;
    animation = nullptr;
    animState.reset();
    delayAnimSpeed = curAnimSpeed = 1;
    delayAutoToIdle = false;
    // -1 stands for no group chosen and no play waiting; OnUpdate tests both values before it
    // tries to play.
    animationGroupId = delayAnimId = -1;
}

// ---- the model ----

void SimpleObject::LoadSkin(const std::string& skinPath, engine::CallablePtr callback) {
    // Starts a model load, with at most one running per object. The controller, its subscription
    // and the link to the owner's skin controller are made on the first call after construction or
    // Release and are reused by later ones.
    engine::GameObject* node = gameObject();
    if (!node || freed) return;
    if (!skinController) {
        skinController = CoreFoundation::VantorController::AttachController<SkinController>(node);
        // The handler holds a Ref and checks it, so a change raised after the object is destroyed
        // does nothing.
        engine::Ref<SimpleObject> self(this);
        skinChangedSubscription = skinController->AddSkinChanged([self] {
            if (SimpleObject* o = self.get()) o->OnSkinChanged();
        });
        if (GameWorld::BaseObject* owner = baseObject.get())
            if (auto* skin =
                    dynamic_cast<GameWorld::ISkinComponent*>(owner->GetComponent(GameWorld::ComponentType::SKIN)))
                skinController->SetParent(dynamic_cast<SkinController*>(skin->GetController()));
    }
    // While a load runs, the newest request overwrites an earlier parked one. The raised flag also
    // makes OnSkinLoaded reject the copy that is on its way.
    if (skinLoading) {
        delayLoadSkinPath = skinPath;
        luaDelayLoadSkinCallback = std::move(callback);
        haveDelayLoadSkin = true;
        return;
    }
    // Set before Load is called: if the callback ran inside that call, setting it afterwards would
    // leave the object marked as loading for good.
    skinLoading = true;
    // Read before the flag is cleared on the next line, so it tells whether a request had been
    // parked.
    const bool immediate = haveDelayLoadSkin;
    haveDelayLoadSkin = false;
    delayLoadSkinPath.clear();
    luaDelayLoadSkinCallback.reset();
    engine::Ref<SimpleObject> self(this);
    const uint64_t release = releases;
    PooledAssets::Load(skinPath, immediate, [self, release, callback](engine::GameObject* copy) {
        SimpleObject* o = self.get();
        // Freed or released since: the copy goes back to the pool and nothing else happens.
        if (!o || o->releases != release) {
            if (copy) PooledAssets::Free(copy);
            return;
        }
        if (!o->OnSkinLoaded(copy)) {
            o->skinLoading = false;  // the waiting model starts at the next step
            return;
        }
        // This check and the one after the script callback leave skinLoading alone. Release has
        // already cleared it, and a newer load may have raised it again.
        if (o->releases != release) return;
        // The callback may release or free the object: it stays alive until the next step.
        if (callback) o->ExecuteLuaCallBack(nullptr, callback);
        if (o->releases != release) return;
        // The new model picks up the owner's last animation from its start, without a fade; -1
        // means the owner has no last animation to follow.
        if (SimpleAnimation* a = o->OwnerAnimation(); a && a->LastAnimId() != -1)
            o->PlayAnimation(a->LastAnimId(), a->LastAutoIdle(), a->LastAnimSpeed(), 0, false, false, 0);
        // Cleared last, so a LoadSkin made from the script callback is parked instead of starting
        // inside this one.
        o->skinLoading = false;
    });
}

// Returns false if the copy was turned away. A null copy still gives true: the present model
// stays, its components are taken over again, and the script callback of the load runs.
bool SimpleObject::OnSkinLoaded(engine::GameObject* copy) {
    // A newer model waiting, or no owner or node any more: this copy is never shown.
    if (haveDelayLoadSkin || !baseObject || !gameObject()) {
        if (copy) PooledAssets::Free(copy);
        return false;
    }
    if (copy) {
        engine::GameObject* previous = curSkinRoot.get();
        curSkinRoot = engine::Ref<engine::GameObject>(copy);
        // Must come before Skin, which is handed the renderInstancing that this call sets or
        // clears.
        TakeInstancing(copy);
        skinController->Skin(copy, renderInstancing.get(), true);
        // The old model goes back once the controller has been given the new one. The comparison
        // keeps the model on show from being freed if the pool returned the same object.
        if (previous && previous != copy) PooledAssets::Free(previous);
    } else {
        OnSkinChanged();
    }
    // The parent is set again because Initilize can change the owner during a load without raising
    // the release count.
    if (GameWorld::BaseObject* owner = baseObject.get())
        if (auto* skin = dynamic_cast<GameWorld::ISkinComponent*>(owner->GetComponent(GameWorld::ComponentType::SKIN)))
            if (skinController) skinController->SetParent(dynamic_cast<SkinController*>(skin->GetController()));
    return true;
}

// Moves instanced rendering from the model to the object's own node. The model's component is
// taken out of the core, so the two are not registered side by side. A model without such a
// component switches off the one left by its predecessor.
void SimpleObject::TakeInstancing(engine::GameObject* copy) {
    engine::GameObject* node = gameObject();
    auto* copied = copy->GetComponent<render::RenderInstancing>();
    if (node && copied &&
        CoreFoundation::UObjectHelper::CopyComponent(render::RenderInstancing::StaticType(), copy, node)) {
        auto* own = node->GetComponent<render::RenderInstancing>();
        renderInstancing = engine::Ref<render::RenderInstancing>(own);
        if (render::RenderInstancingCore* core = render::RenderInstancingCore::Instance()) {
            core->RemoveRenderInstancing(copied);
            // The new one registered itself when it was added, before it had the copy's values:
            // it registers again with them below.
            core->RemoveRenderInstancing(own);
        }
        // The enabled flag follows the model's component, and only an enabled one is registered
        // through Initilize.
        own->set_enabled(copied->enabled());
        if (own->enabled()) own->Initilize(false);
    } else if (render::RenderInstancing* ri = renderInstancing.get()) {
        ri->set_enabled(false);
        renderInstancing = nullptr;
    }
}

void SimpleObject::OnSkinChanged() {
    // The cached component and state belong to the earlier setup. AllocAnimationComponent looks
    // the component up again on next use, and until a new play a speed change goes to
    // delayAnimSpeed.
    animation = nullptr;
    animState.reset();
    engine::GameObject* root = curSkinRoot.get();
    engine::GameObject* node = gameObject();
    if (!root || !node) return;
    std::vector<engine::Component*> comps;
    // Collects by the base type and filters afterwards, so colliders of any derived type are
    // carried over to the node.
    root->GetComponents(engine::Component::StaticType(), comps);
    for (engine::Component* c : comps)
        if (c->GetType().IsSubclassOf(engine::Collider::StaticType()))
            CoreFoundation::UObjectHelper::CopyComponent(c->GetType(), root, node);
    if (root->GetComponent<engine::Animation>())
        CoreFoundation::UObjectHelper::CopyComponent(engine::Animation::StaticType(), root, node);
    // The type is known here just by its registered name. If it is not registered, or the model
    // has no such component, the step is skipped.
    if (const engine::TypeInfo* fx = engine::TypeRegistry::Instance().Find("EffectPlayer");
        fx && root->GetComponent(*fx) && CoreFoundation::UObjectHelper::CopyComponent(*fx, root, node)) {
        engine::Component* player = node->GetComponent(*fx);
        SetEquipEnumByName(player, "StopMethod", "Nothing");
        SetEquipEnumByName(player, "DeactiveMethod", "Restart");
    }
}

void SimpleObject::OnBaseObjSkinChanged() {
    // The function and both tables must be set, otherwise the event is dropped. An exception from
    // the script is logged here and does not reach the owner's component.
    if (!gameObject() || !luaOnBaseObjSkinChangedFunc || !luaOnBaseObjSkinChangedComponent ||
        !luaOnBaseObjSkinChangedParams)
        return;
    if (!IsValidCallback(luaOnBaseObjSkinChangedFunc)) return;
    Variant args[] = {EquipTableArg(luaOnBaseObjSkinChangedComponent), EquipTableArg(luaOnBaseObjSkinChangedParams)};
    std::vector<Variant> results;
    try {
        luaOnBaseObjSkinChangedFunc->Invoke(args, results);
    } catch (const std::exception& e) {
        Log::Error(std::string("SimpleObject skin-changed callback: ") + e.what());
    }
}

// ---- clips ----

void SimpleObject::AllocAnimationComponent() {
    // Uses an Animation the node already has, such as one copied from the model, before adding a
    // new one. The result is cached until OnSkinChanged or Release drops it.
    if (animation) return;
    engine::GameObject* node = gameObject();
    if (!node) return;
    engine::Animation* anim = node->GetComponent<engine::Animation>();
    if (!anim) anim = node->AddComponent<engine::Animation>();
    animation = engine::Ref<engine::Animation>(anim);
}

std::shared_ptr<AnimInfo> SimpleObject::GetAnimationClipInfo(uint64_t key) const {
    auto it = animationsSet.find(key);
    return it == animationsSet.end() ? nullptr : it->second;
}

void SimpleObject::SetAnimGroupId(int32_t gid) {
    // Zero and negative ids are ignored, so this method cannot bring back the -1 state: with group
    // 12 set, a call with 0 leaves 12.
    if (gid > 0 && gid != animationGroupId) animationGroupId = gid;
}

void SimpleObject::AddClip(int32_t gid, const std::string& animName, int32_t animId, bool playAfterLoaded) {
    if (freed) return;
    if (animName.empty()) {
        Log::Error("指定ID的动画名或动画路径错误: " + animName);
        return;
    }
    AllocAnimationComponent();
    const uint64_t key = SimpleAnimation::MakeAnimationCode(gid, animId);
    // One record per group and animation id. A second call is ignored while the first is loading,
    // and also after it failed, until ClearClip removes the record.
    if (animationsSet.count(key)) return;
    // A pooled record can carry the values of an earlier clip, so it is overwritten with a fresh
    // one before use.
    std::shared_ptr<AnimInfo> info = GameWorld::CSObjectPools::Instance().Get<AnimInfo>();
    *info = AnimInfo{};
    info->pathHash = PooledTemplateAssets::HashOf(animName);
    info->isLoading = true;
    // Stored before the load starts, so repeated requests are caught and a callback that ran at
    // once would find its record in place.
    animationsSet[key] = info;
    // A path known to have failed is not requested again; its record stays without a clip.
    if (PooledTemplateAssets::IsFailedAssets(info->pathHash)) {
        info->isLoading = false;
        return;
    }
    engine::Ref<SimpleObject> self(this);
    // ClearClip raises this count, which tells the callback that its record is no longer in
    // animationsSet.
    const uint64_t generation = clipGeneration;
    const int32_t pathHash = info->pathHash;
    // Instanced equipment preloads the baked texture under the path its plays switch by.
    if (renderInstancing) render::RenderInstancing::LoadAnimTexture(animName);
    PooledTemplateAssets::Load(animName, playAfterLoaded,
                               [self, info, animName, playAfterLoaded, generation, pathHash](engine::Object* o) {
                                   SimpleObject* so = self.get();
                                   auto* clip = dynamic_cast<engine::AnimationClip*>(o);
                                   if (so && so->clipGeneration == generation && clip) {
                                       so->OnClipLoaded(info, animName, playAfterLoaded, clip);
                                       return;
                                   }
                                   // Released or cleared since: the record may be someone
                                   // else's by now.
                                   if (!so || so->clipGeneration != generation) {
                                       if (clip) PooledTemplateAssets::Remove(pathHash);
                                       return;
                                   }
                                   info->isLoading = false;
                                   Log::Error("SimpleObject Add Clip Faild : " + animName);
                               });
}

void SimpleObject::OnClipLoaded(const std::shared_ptr<AnimInfo>& info, const std::string& name, bool playAfterLoaded,
                                engine::AnimationClip* clip) {
    info->isLoading = false;
    // Set before the early return below, so ClearClip gives the asset back even if no Animation
    // component was there to take the clip.
    info->go = engine::Ref<engine::AnimationClip>(clip);
    info->name = clip->name();
    info->nameHash = PooledTemplateAssets::HashOf(info->name);
    // The path too: instanced equipment switches its baked animation by it.
    info->path = name;
    engine::Animation* anim = animation.get();
    if (!anim) return;
    // Two ids can lead to clips of the same name. The first is added to the component, and later
    // records play through that same state because PlayAnimation looks it up by name.
    if (!animationClips.count(info->name)) {
        animationClips[info->name] = info;
        anim->AddClip(clip, info->name);
    }
    // Despite its name the flag starts no playback here; it makes the new state take its layer
    // from the record and its wrap mode from the clip.
    if (!playAfterLoaded) return;
    if (engine::AnimationState* s = anim->GetState(info->name)) {
        s->layer = info->layer;
        s->wrapMode = clip->wrapMode;
    } else {
        Log::Error("*** SimpleObject Add Clip Failed : " + info->name);
    }
}

// Takes the clips off the component before their assets are given back. Assets are counted over
// animationsSet, not animationClips, since several records may share one clip name.
void SimpleObject::ClearClip() {
    if (engine::Animation* anim = animation.get())
        for (auto& [name, info] : animationClips) anim->RemoveClip(name);
    animationClips.clear();
    for (auto& [key, info] : animationsSet) {
        // A record still loading has no clip to give back yet. Say its load began at generation 3:
        // the count becomes 4 below, and the callback sees the difference and calls Remove itself.
        if (info->go) {
            PooledTemplateAssets::Remove(info->pathHash);
            info->go = nullptr;
        }
        GameWorld::CSObjectPools::Instance().Free(info);
    }
    animationsSet.clear();
    ++clipGeneration;
}

// Writes the stored placement to the node again after a play. Rotation is kept as Euler angles and
// scale as one number used for the three axes.
void SimpleObject::ApplyPlacement() {
    engine::Transform* t = transform.get();
    if (!t) return;
    t->set_localPosition(_localPosition);
    t->set_localRotation(engine::Quaternion::Euler(_localRotation));
    t->set_localScale(engine::Vector3(_localScale, _localScale, _localScale));
}

// True means the request is settled, either playing or declined by the script side; false means it
// did not start. The script is asked for a clip when the key has no record, and the record is then
// looked up a second time.
bool SimpleObject::PlayAnimation(int32_t animId, bool autoToIdle, float speed, float startTime, bool forceSample,
                                 bool crossFade, float fadeLength) {
    engine::GameObject* node = freed ? nullptr : gameObject();
    if (node && animationGroupId != -1 && node->activeSelf()) {
        AllocAnimationComponent();
        std::shared_ptr<AnimInfo> info =
            GetAnimationClipInfo(SimpleAnimation::MakeAnimationCode(animationGroupId, animId));
        if (!info) {
            if (!OnAnimNotExist(animationGroupId, animId)) return true;  // nothing to wait for
            if (freed || animationGroupId == -1) return false;  // the callback let go of the object
            info = GetAnimationClipInfo(SimpleAnimation::MakeAnimationCode(animationGroupId, animId));
        }
        if (info) {
            engine::Animation* anim = animation.get();
            std::shared_ptr<engine::AnimationState> state = anim && info->go ? anim->SharedState(info->name) : nullptr;
            if (!state) return false;
            animState = state;
            // A negative start time keeps the state's present position: 0 restarts the clip, 0.5
            // begins half a second in, -1 carries on from where it was.
            if (startTime >= 0) state->time = startTime;
            if (crossFade) {
                anim->CrossFade(info->name, fadeLength);
            } else if (!anim->Play(info->name)) {
                return false;
            }
            // Needs animState to be set already, otherwise the speed would land in delayAnimSpeed
            // and not on the state.
            set_animSpeed(speed);
            ApplyPlacement();
            delayAutoToIdle = autoToIdle;
            if (forceSample) anim->Sample();
            // By the clip's path: the key its texture was preloaded under (the clip's name would
            // miss it).
            if (render::RenderInstancing* ri = renderInstancing.get()) ri->PlayAnimation(info->path, state);
            delayAnimId = -1;
            return true;
        }
    }
    // Reached with no usable node, an inactive one, no group, or no record even after the script
    // was asked. Start time and fade are not kept, so the later attempt starts at 0 without a
    // fade.
    delayAnimId = animId;
    delayAutoToIdle = autoToIdle;
    delayAnimSpeed = speed;
    return false;
}

// Asks the script for a clip that has no record and ignores the answer; nothing is played. An
// inactive node skips the request.
void SimpleObject::PreloadAnimClip(int32_t groupId, int32_t animId) {
    engine::GameObject* node = freed ? nullptr : gameObject();
    if (!node || !node->activeInHierarchy()) return;
    AllocAnimationComponent();
    if (!animationsSet.count(SimpleAnimation::MakeAnimationCode(groupId, animId))) OnAnimNotExist(groupId, animId);
}

// The three values work as a set: if one is null, OnAnimNotExist answers false without calling the
// script.
void SimpleObject::SetAnimNotExistCallback(engine::CallablePtr func, LuaTablePtr component, LuaTablePtr edata) {
    luaOnAnimNotExistFunc = std::move(func);
    luaOnAnimNotExistComponent = std::move(component);
    luaOnAnimNotExistParams = std::move(edata);
}

void SimpleObject::SetBaseObjSkinChangedCallback(engine::CallablePtr func, LuaTablePtr component, LuaTablePtr edata) {
    luaOnBaseObjSkinChangedFunc = std::move(func);
    luaOnBaseObjSkinChangedComponent = std::move(component);
    luaOnBaseObjSkinChangedParams = std::move(edata);
}

// Hands the script its two tables, the group and the animation id. True tells PlayAnimation to
// look for the record again. A missing or invalid callback, an exception or an empty result counts
// as false.
bool SimpleObject::OnAnimNotExist(int32_t gid, int32_t animId) {
    if (!luaOnAnimNotExistFunc || !luaOnAnimNotExistComponent || !luaOnAnimNotExistParams) return false;
    if (!IsValidCallback(luaOnAnimNotExistFunc)) return false;
    engine::CallablePtr f = luaOnAnimNotExistFunc;  // the call may set another
    Variant args[] = {EquipTableArg(luaOnAnimNotExistComponent), EquipTableArg(luaOnAnimNotExistParams), Variant(gid),
                      Variant(animId)};
    std::vector<Variant> results;
    try {
        f->Invoke(args, results);
    } catch (const std::exception& e) {
        Log::Error(std::string("SimpleObject not-exist callback: ") + e.what());
        return false;
    }
    return !results.empty() && results[0].AsBool();
}

void SimpleObject::OnHideEnter() {
    // Stores the moment at which the clip would have stood at 0. Hidden at 10 s with the clip at 2
    // s gives 8; shown again at 15 s, OnHideExit sets 15 - 8 = 7, so the 5 hidden seconds count as
    // played.
    if (animation && animState) hideTime = engine::Time::time() - animState->time;
}

void SimpleObject::OnHideExit() {
    engine::Animation* anim = animation.get();
    if (!anim || !animState) return;
    animState->time = engine::Time::time() - hideTime;
    animState->enabled = true;
    anim->set_enabled(true);
}

void SimpleObject::SetAnimTime(float t) {
    if (animState) animState->time = t;
}

float SimpleObject::GetAnimTime() const { return animState ? animState->time : 0; }

// ---- properties ----

engine::GameObject* SimpleObject::gameObject() const {
    engine::Transform* t = transform.get();
    return t ? t->gameObject() : nullptr;
}

// This is the layer number itself, not a bit mask: 20 on a new object, and 0 if there is no node.
int32_t SimpleObject::LayerMask() const {
    engine::GameObject* g = gameObject();
    return g ? g->layer() : 0;
}

void SimpleObject::SetLayerMask(int32_t layer) {
    if (engine::GameObject* g = gameObject()) g->set_layer(layer);
}

// Parents count here, while set_active changes the node's own flag, so an object switched on below
// an inactive parent still reads as inactive.
bool SimpleObject::active() const {
    engine::GameObject* g = gameObject();
    return g && g->activeInHierarchy();
}

void SimpleObject::set_active(bool on) {
    if (engine::GameObject* g = gameObject()) g->SetActive(on);
}

void SimpleObject::set_animSpeed(float v) {
    // Keeps the unscaled value for reading back. The state gets it times the global time scale, so
    // 1.5 at a scale of 0.5 runs at 0.75. Without a state, the value is kept for a waiting play.
    curAnimSpeed = v;
    if (animState) animState->speed = v * SimpleAnimation::GlobalTimeScale();
    else delayAnimSpeed = v;
}

void SimpleObject::set_localScale(float v) {
    // This setter and the two below store the value even without a transform; ApplyPlacement
    // writes the stored values after a play.
    _localScale = v;
    if (engine::Transform* t = transform.get()) t->set_localScale(engine::Vector3(v, v, v));
}

void SimpleObject::set_localPosition(engine::Vector3 v) {
    _localPosition = v;
    if (engine::Transform* t = transform.get()) t->set_localPosition(v);
}

void SimpleObject::set_localRotation(engine::Vector3 v) {
    _localRotation = v;
    if (engine::Transform* t = transform.get()) t->set_localRotation(engine::Quaternion::Euler(v));
}

// ---- the frame ----

void SimpleObject::OnUpdate() {
    if (haveDelayLoadSkin && !skinLoading) LoadSkin(delayLoadSkinPath, luaDelayLoadSkinCallback);
    engine::GameObject* node = gameObject();
    // PlayAnimation clears delayAnimId itself when it starts the clip. The reset here covers its
    // other true result, where the script has nothing to offer; without it the script would be
    // asked again at each step.
    if (node && node->activeInHierarchy() && animationGroupId != -1 && delayAnimId != -1)
        if (PlayAnimation(delayAnimId, delayAutoToIdle, delayAnimSpeed, 0, false, false, 0)) delayAnimId = -1;
}

void SimpleObject::Update(float) {
    // Destroys what was freed since the last call. Objects freed during the walk below enter the
    // list afresh and last until the next call.
    ObjS().freed.clear();
    // A step may free objects or make new ones: walk a copy.
    std::vector<engine::Ref<SimpleObject>> list = ObjS().objects;
    // The addUpdate test skips objects released earlier in this same walk; objects added during it
    // get their first update at the next step.
    for (auto& r : list)
        if (SimpleObject* o = r.get(); o && o->addUpdate) o->OnUpdate();
}

// Counts the update list, not the objects alive: a released object leaves this list but stays
// owned until Free.
size_t SimpleObject::UpdateListSize() { return ObjS().objects.size(); }

// ---- the hand-ons from the owner's animation component ----

namespace {
// Gives null for a null pointer or another kind of object, which the functions below take as
// nothing to do.
SimpleObject* EquipOf(GameWorld::GameObjectBase* o) { return dynamic_cast<SimpleObject*>(o); }
}  // namespace

void AnimationHandOns::EquipSkinChanged(GameWorld::GameObjectBase* e) {
    if (SimpleObject* o = EquipOf(e)) o->OnBaseObjSkinChanged();
}
void AnimationHandOns::EquipPreload(GameWorld::GameObjectBase* e, int32_t groupId, int32_t animId) {
    if (SimpleObject* o = EquipOf(e)) o->PreloadAnimClip(groupId, animId);
}
void AnimationHandOns::EquipClearClip(GameWorld::GameObjectBase* e) {
    if (SimpleObject* o = EquipOf(e)) o->ClearClip();
}
void AnimationHandOns::EquipPlay(GameWorld::GameObjectBase* e, int32_t animId, bool autoIdle, float speed,
                                 float startTime, bool forceSample, bool crossFade, float fadeLength) {
    // The result is dropped because a play that was put into the delay fields is taken up by
    // OnUpdate.
    if (SimpleObject* o = EquipOf(e))
        o->PlayAnimation(animId, autoIdle, speed, startTime, forceSample, crossFade, fadeLength);
}
void AnimationHandOns::EquipSpeed(GameWorld::GameObjectBase* e, float speed) {
    if (SimpleObject* o = EquipOf(e)) o->set_animSpeed(speed);
}
void AnimationHandOns::EquipTime(GameWorld::GameObjectBase* e, float time) {
    if (SimpleObject* o = EquipOf(e)) o->SetAnimTime(time);
}
void AnimationHandOns::EquipHide(GameWorld::GameObjectBase* e, bool hidden) {
    if (SimpleObject* o = EquipOf(e)) hidden ? o->OnHideEnter() : o->OnHideExit();
}
void AnimationHandOns::EquipFree(GameWorld::GameObjectBase* e) { PooledSimpleObjects::Free(EquipOf(e)); }

// ---- script surface ----

VANTOR_DEFINE_TYPE(SimpleObject, "avatar::SimpleObject")
void SimpleObject::Bind(engine::ClassBuilder<SimpleObject>& b) {
    using C = SimpleObject;
    // Properties registered with a getter alone are read-only to scripts; the group, for instance,
    // is changed through SetAnimGroupId and its check. MakeAnimationCode gives scripts the same
    // key that AddClip stores records under.
    b.Property("LayerMask", &C::LayerMask, [](C& c, int32_t v) { c.SetLayerMask(v); })
        .Property("Graph", &C::Graph)
        .Property("gameObject", &C::gameObject)
        .Property("active", &C::active, [](C& c, bool v) { c.set_active(v); })
        .Property("animSpeed", &C::animSpeed, [](C& c, float v) { c.set_animSpeed(v); })
        .Property("animGroupId", &C::animGroupId)
        .Property("localScale", &C::localScale, [](C& c, float v) { c.set_localScale(v); })
        .Property("localPosition", &C::localPosition, [](C& c, engine::Vector3 v) { c.set_localPosition(v); })
        .Property("localRotation", &C::localRotation, [](C& c, engine::Vector3 v) { c.set_localRotation(v); })
        .Method("LoadSkin", &C::LoadSkin)
        .Method("SetAnimGroupId", &C::SetAnimGroupId)
        .Method("AddClip", &C::AddClip)
        .Method("PlayAnimation", &C::PlayAnimation)
        .Method("PreloadAnimClip", &C::PreloadAnimClip)
        .Method("SetAnimNotExistCallback", &C::SetAnimNotExistCallback)
        .Method("SetBaseObjSkinChangedCallback", &C::SetBaseObjSkinChangedCallback)
        .Method("OnBaseObjSkinChanged", &C::OnBaseObjSkinChanged)
        .Method("ClearClip", &C::ClearClip)
        .Method("OnHideEnter", &C::OnHideEnter)
        .Method("OnHideExit", &C::OnHideExit)
        .Method("SetAnimTime", &C::SetAnimTime)
        .Method("GetAnimTime", &C::GetAnimTime)
        .StaticMethod("MakeAnimationCode", &SimpleAnimation::MakeAnimationCode);
}

VANTOR_DEFINE_STATIC_LIBRARY(PooledSimpleObjects, "PooledSimpleObjects")
void PooledSimpleObjects::Bind(engine::ClassBuilder<void>& b) {
    // Scripts must pair Alloc with Free: the shared state owns the object, so dropping the
    // script's reference does not end it.
    b.StaticMethod("Alloc", &PooledSimpleObjects::Alloc).StaticMethod("Free", &PooledSimpleObjects::Free);
}

}  // namespace vantor::avatar
