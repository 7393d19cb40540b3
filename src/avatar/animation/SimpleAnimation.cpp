/*
 * Plays the animation clips of one world object and reports their start, stop and completion to
 * scripts. AddClip registers clips and loads them asynchronously; once the loads are answered, or
 * SetReady cuts the wait short, and OnSkinChanged has reported a model, MakeReadyImmediately binds
 * the clips to the model's Animation and the idle clip starts. Update then drives the rest frame
 * by frame: preloads, a clip waiting to be shown, completion and the return to idle. Plays pass
 * through PreparePlay, which answers at once, parks the request in the wait fields or lets the
 * start go on. Script functions, global speed and hand-ons are shared by all instances.
 */
#include "avatar/animation/SimpleAnimation.h"

#include <optional>

#include <algorithm>
#include <span>

#include "app/host/Lua.h"
#include "app/host/LuaHelper.h"
#include "avatar/animation/AnimationHandOns.h"
#include "engine/animation/AnimationClip.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "framework/application/AppServices.h"
#include "framework/log/Log.h"
#include "render/RenderInstancing.h"
#include "world/BaseObject.h"
#include "world/CSObjectPools.h"
#include "world/PooledTemplateAssets.h"

namespace vantor::avatar {

using CoreFoundation::Log;
using engine::Variant;
using GameWorld::PooledTemplateAssets;

namespace {

// Class-wide: the script functions (found once, kept for the runtime), the global speed factor
// and the hand-ons the client installed.
struct SimpleAnimationState {
    engine::LuaFunctionPtr onAnimationEvents;
    engine::LuaFunctionPtr onAnimationNotExist;
    // Set once the lookup ran with scripts up, so a missing OnAnimationNotExist is not searched
    // for again on each request.
    bool notExistLooked = false;
    float globalTimeScale = 1;
    // Held as a plain pointer and not deleted here: the installer keeps it alive while components
    // use it.
    IAnimationHandOns* handOns = nullptr;
};

engine::StateSlot<SimpleAnimationState> simpleAnimationState;
SimpleAnimationState& AnimS() { return simpleAnimationState.Get("SimpleAnimation"); }

bool ScriptsUp() { return app::Lua::lua() && !app::Lua::lua()->disposed(); }

// Null stands for scripts not running as well as for a failed lookup, so callers need a single
// test.
engine::LuaFunctionPtr ObjectInterfaceFunc(const char* name) {
    if (!ScriptsUp()) return nullptr;
    try {
        return app::LuaHelper::GetFunc("ObjectInterface", name);
    } catch (const std::exception&) {
        return nullptr;  // no such table or function
    }
}

// A null table becomes an empty Variant, so the script function still receives its argument in the
// same position.
Variant TableArg(const GameWorld::LuaTablePtr& t) {
    return t ? engine::VariantTraits<GameWorld::LuaTablePtr>::To(t) : Variant();
}

// A script error is logged and goes no further: the callers are in the middle of readiness or a
// frame and must finish their own state changes. Results are thrown away.
void CallBack(const engine::CallablePtr& f, std::span<const Variant> args, const char* what) {
    if (!GameWorld::GameObjectBase::IsValidCallback(f)) return;
    std::vector<Variant> results;
    try {
        f->Invoke(args, results);
    } catch (const std::exception& e) {
        Log::Error(std::string("SimpleAnimation ") + what + ": " + e.what());
    }
}

// Takes the wrap mode as a number. The -1 that SetController stores for "no clip yet" counts as
// one-shot too.
bool OneShot(int32_t wrap) { return wrap <= 1; }

}  // namespace

VANTOR_STATE(kSimpleAnimationState, "SimpleAnimation", simpleAnimationState);

// The object is not ready after construction: it still needs its clips and a model, reported
// through OnSkinChanged. The class is final, so DoInit resolves to its own empty override.
SimpleAnimation::SimpleAnimation(GameWorld::BaseObject* obj, float animationSpeed) : BaseComponent(obj) {
    type = GameWorld::ComponentType::ANIMATION;
    animSpeed = animationSpeed;
    isReady = false;
    DoInit();
}

SimpleAnimation::~SimpleAnimation() = default;

void SimpleAnimation::InstallHandOns(IAnimationHandOns* handOns) { AnimS().handOns = handOns; }

// Throws when nothing was installed, so InstallHandOns must run before an attach point is asked
// for or a live equipment object is attached and driven.
IAnimationHandOns& SimpleAnimation::HandOns() {
    IAnimationHandOns* h = AnimS().handOns;
    if (!h) throw CoreFoundation::MissingServiceError("the animation hand-ons are not installed");
    return *h;
}

// Packs the group into the high 32 bits and the id into the low 32: group 2, id 5 gives
// 0x0000000200000005. With id -1 the sum is 0x00000001FFFFFFFF, so the high half then reads 1, not
// 2.
uint64_t SimpleAnimation::MakeAnimationCode(int32_t groupId, int32_t animId) {
    // The id is sign-extended first: a negative id borrows from the group half.
    return (uint64_t(uint32_t(groupId)) << 32) + uint64_t(int64_t(animId));
}

float SimpleAnimation::GlobalTimeScale() { return AnimS().globalTimeScale; }
// Clips already playing keep their speed; the new factor is read at the next Play, PlayWithoutFade
// or SetAnimSpeed.
void SimpleAnimation::SetGlobalTimeScale(float v) { AnimS().globalTimeScale = v; }

// ---- clip set ----

std::shared_ptr<AnimInfo> SimpleAnimation::GetAnimationClipInfo(uint64_t code) const {
    auto it = animationsSet.find(code);
    return it == animationsSet.end() ? nullptr : it->second;
}

// Replaces a record already held under the code, unlike AddClip, which keeps the first. It starts
// no load and leaves the load counters alone.
void SimpleAnimation::AddAnimationClipInfo(uint64_t code, std::shared_ptr<AnimInfo> info) {
    animationsSet[code] = std::move(info);
}

// Registers the record first and loads second, so a play or preload made meanwhile finds it marked
// as loading. A second call with the same group and id is ignored, even with another path or
// layer.
void SimpleAnimation::AddClip(int32_t groupId, const std::string& path, int32_t id, int32_t layer,
                              bool playAfterLoaded) {
    if (!serviceObject) return;
    if (path.empty()) {
        serviceObject->LogWarning("指定ID的动画名或动画路径错误: {0}", {path});
        return;
    }
    const uint64_t key = MakeAnimationCode(groupId, id);
    if (animationsSet.count(key)) return;
    // The record comes from a shared pool and may carry an earlier user's values, hence the full
    // reset on the next line.
    std::shared_ptr<AnimInfo> info = GameWorld::CSObjectPools::Instance().Get<AnimInfo>();
    *info = AnimInfo{};
    info->pathHash = PooledTemplateAssets::HashOf(path);
    info->layer = layer;
    info->isLoading = true;
    animationsSet[key] = info;
    // A path already known to fail is not loaded again. The record stays as a placeholder with
    // layer -1, which plays treat as a clip that completes at once, and it is not counted as a
    // load to wait for.
    if (PooledTemplateAssets::IsFailedAssets(info->pathHash)) {
        info->isLoading = false;
        info->layer = -1;
        return;
    }
    // Counted before Load, so an answer given inside that call still finds the two counters in
    // step. Update waits while loadingCount is above loadedCount.
    ++loadingCount;
    engine::Ref<SimpleAnimation> self(this);
    // The generation and the path hash are copied now, because by the time the answer comes
    // ClearClip may have handed the record back to the pool.
    const uint64_t generation = clipSetGeneration;
    const int32_t pathHash = info->pathHash;
    PooledTemplateAssets::Load(
        path, playAfterLoaded, [self, info, path, playAfterLoaded, generation, pathHash](engine::Object* o) {
            SimpleAnimation* c = self.get();
            // A component shut down, or a clip set cleared since: count the answer and let go of the
            // clip, leaving the record alone (it is back in the shared pool, maybe someone else's).
            if (!c || !c->serviceObject || c->clipSetGeneration != generation) {
                if (c) ++c->loadedCount;
                PooledTemplateAssets::Remove(pathHash);
                return;
            }
            c->OnClipLoaded(info, path, playAfterLoaded, dynamic_cast<engine::AnimationClip*>(o));
        });
    if (attachPointAnimation) attachPointAnimation->Load(path);
    if (dynamic_cast<render::RenderInstancing*>(serviceObject->RenderInstancing()))
        render::RenderInstancing::LoadAnimTexture(path);
}

// Counts the answer whether it succeeded or not, so one failed clip cannot hold up readiness. A
// failure turns the record into a layer -1 placeholder. A clip that arrives after readiness is
// added at once only with playAfterLoaded; otherwise it joins at the next MakeReadyImmediately.
void SimpleAnimation::OnClipLoaded(const std::shared_ptr<AnimInfo>& info, const std::string& path, bool playAfterLoaded,
                                   engine::AnimationClip* clip) {
    ++loadedCount;
    info->isLoading = false;
    if (!clip) {
        Log::Error("*** PooledTemplateAssets.Load failed : " + path);
        info->layer = -1;
        return;
    }
    info->go = engine::Ref<engine::AnimationClip>(clip);
    info->name = clip->name();
    info->nameHash = PooledTemplateAssets::HashOf(info->name);
    info->path = path;
    if (playAfterLoaded && isReady) AddToAnimation(info, "*** PooledTemplateAssets Add Clip Failed : ");
}

// Clips are added under their own name, so two records whose clips share a name share one
// AnimationState. The first adds the clip; the second just overwrites the layer and wrap mode, so
// with layers 1 and then 3 the state ends on 3.
void SimpleAnimation::AddToAnimation(const std::shared_ptr<AnimInfo>& info, const char* failText) {
    engine::Animation* anim = animation.get();
    engine::AnimationClip* clip = info->go.get();
    if (!anim || !clip) return;
    if (!animationClips.count(info->name)) {
        animationClips[info->name] = info;
        anim->AddClip(clip, info->name);
    }
    if (engine::AnimationState* s = anim->GetState(info->name)) {
        s->layer = info->layer;
        s->wrapMode = clip->wrapMode;
    } else {
        Log::Error(failText + info->name);
    }
}

// Must run while animation still points to the component the clips were added to. Clearing the map
// is what lets AddToAnimation add the same names to the next model.
void SimpleAnimation::RemoveAddedClips() {
    if (engine::Animation* anim = animation.get())
        for (auto& [name, info] : animationClips) anim->RemoveClip(name);
    animationClips.clear();
}

// Declares the clip set complete without waiting for loads still under way. Readiness then depends
// on the model alone, and late clips come in through OnClipLoaded.
void SimpleAnimation::SetReady(int32_t groupId) {
    currGroupId = groupId;
    isClipsloaded = true;
    TryMakeReady();
}

// Switches the group that ids are looked up in. Length and wrap mode of the old clip are
// forgotten; when the component is ready, OnReady then starts a waiting clip or the idle clip from
// the new group.
void SimpleAnimation::SetController(int32_t groupId) {
    if (groupId != currGroupId) {
        currGroupId = groupId;
        currAnimWrapMode = -1;
        currAnimLength = -1;
    }
    if (isReady) OnReady();
}

// Group 0 stands for the current group. The answer is 0 when not ready, when the clip is unknown
// or not loaded, and when it has not been added to the Animation, so 0 does not prove an empty
// clip.
float SimpleAnimation::GetLength(int32_t groupId, int32_t id) const {
    if (!isReady) return 0;
    if (groupId == 0) groupId = currGroupId;
    std::shared_ptr<AnimInfo> info = GetAnimationClipInfo(groupId, id);
    if (!info || !info->go || !animation) return 0;
    engine::AnimationState* s = animation->GetState(info->name);
    return s ? s->length : 0;
}

// The choice is remembered as well as applied, so MakeReadyImmediately can give it to the next
// model's Animation. Reset drops the memory but leaves the current component as it is.
void SimpleAnimation::SetCullingType(int32_t t) {
    haveRegularCullingType = true;
    regularCullingType = t;
    if (engine::Animation* anim = animation.get()) {
        anim->cullingType = engine::AnimationCullingType(t == 0 ? 0 : 1);
        cullingType = anim->cullingType;
    }
}

// The flag is tested rather than the pointer, so a null from MakeAttachPoint is not asked for
// again on later calls.
void SimpleAnimation::ActiveWeaponAttachPoint() {
    if (attachPointMade) return;
    attachPointMade = true;
    attachPointAnimation = HandOns().MakeAttachPoint(serviceObject);
}

// An object is listed once, however often it is attached; a duplicate would receive each play,
// speed and hide twice.
void SimpleAnimation::AttachEquipAnimation(GameWorld::GameObjectBase* obj) {
    if (!obj) return;
    for (auto& e : equipObjects)
        if (e.get() == obj) return;
    equipObjects.emplace_back(obj);
}

void SimpleAnimation::RemoveEquipAnimation(GameWorld::GameObjectBase* obj) {
    std::erase_if(equipObjects, [&](const auto& e) { return e.get() == obj; });
}

// ---- readiness ----

void SimpleAnimation::OnSkinChanged() {
    isSkinloaded = true;
    RemoveAddedClips();
    if (attachPointAnimation) attachPointAnimation->InitAttachPoints();
    for (auto& e : equipObjects)
        if (auto* o = e.get()) HandOns().EquipSkinChanged(o);
    TryMakeReady();
}

// Drops readiness first, so plays are refused until the clips are bound again. Whichever of clips
// and model arrives second gets past the test.
void SimpleAnimation::TryMakeReady() {
    isReady = false;
    if (isClipsloaded && isSkinloaded) MakeReadyImmediately();
}

// Binds the component to the current model: finds or adds its Animation, finds the renderer, adds
// the loaded clips, then tells the script. Without a graph node it returns early and the component
// stays not ready.
void SimpleAnimation::MakeReadyImmediately() {
    engine::GameObject* node = serviceObject ? serviceObject->Graph() : nullptr;
    if (!node) return;
    engine::Animation* anim = node->GetComponent<engine::Animation>();
    if (!anim) anim = node->AddComponent<engine::Animation>();
    animation = engine::Ref<engine::Animation>(anim);
    // A new model: the clips bind its bones afresh.
    anim->Rebind();
    if (haveRegularCullingType) anim->cullingType = engine::AnimationCullingType(regularCullingType == 0 ? 0 : 1);
    cullingType = anim->cullingType;
    // The renderer may be missing. The component still becomes ready, but Play, Blend and the
    // preloads refuse while render is null.
    auto* smr = node->GetComponentInChildren<engine::SkinnedMeshRenderer>(true);
    render = engine::Ref<engine::SkinnedMeshRenderer>(smr);
    renderFound = smr != nullptr;
    if (smr) smr->updateWhenOffscreen = true;
    for (auto& [key, info] : animationsSet)
        if (info->go) AddToAnimation(info, "*** MakeReadyImmediately Add Clip Failed : ");
    // Fires once per SetClipLoadCallBack. Both fields are emptied before the call, so a callback
    // that installs a successor does not lose it. It runs before isReady is set, so a play
    // requested inside it returns false.
    if (luaOnClipLoaded) {
        engine::CallablePtr f = std::move(luaOnClipLoaded);
        LuaTablePtr t = std::move(luaOnClipLoadedParams);
        luaOnClipLoaded.reset();
        luaOnClipLoadedParams.reset();
        Variant arg = TableArg(t);
        CallBack(f, std::span<const Variant>(&arg, 1), "clip-loaded callback");
    }
    isReady = true;
    // Without a group there is nothing to look an idle clip up in; SetController starts it later
    // through its own OnReady.
    if (currGroupId != -1) OnReady();
}

// ---- preloading ----

bool SimpleAnimation::PreloadAnimClip(int32_t id) { return PreloadAnimClipEx(currGroupId, id); }

bool SimpleAnimation::PreloadAnimClipEx(int32_t groupId, int32_t id) {
    if (!isReady || !render) return false;
    return DoPreloadAnimClip(MakeAnimationCode(groupId, id));
}

void SimpleAnimation::SetPreloadAnimClipCallback(engine::CallablePtr func) {
    luaOnPreloadClipCallback = std::move(func);
}

void SimpleAnimation::SetClipLoadCallBack(engine::CallablePtr func, LuaTablePtr table) {
    luaOnClipLoaded = std::move(func);
    luaOnClipLoadedParams = std::move(table);
}

// Tracks one clip until it counts as settled. True means the key is settled or queued; false means
// the component cannot preload now, or the key is 0, that is group 0 with id 0. A failed clip
// settles as well, so the batch can end, but is not sent to the attach point.
bool SimpleAnimation::DoPreloadAnimClip(uint64_t key) {
    if (!isReady || key == 0 || !render) return false;
    auto pit = preloadClips.find(key);
    if (pit != preloadClips.end() && pit->second.valid) return true;
    if (pit == preloadClips.end()) pit = preloadClips.emplace(key, PreloadClip{}).first;
    const int32_t groupId = int32_t(key >> 32), id = int32_t(uint32_t(key));
    std::shared_ptr<AnimInfo> info = GetAnimationClipInfo(key);
    if (info && !info->isLoading) {
        pit->second.valid = true;
        if (attachPointAnimation && info->layer != -1) attachPointAnimation->Load(info->path);
        for (auto& e : equipObjects)
            if (auto* o = e.get()) HandOns().EquipPreload(o, groupId, id);
        return true;
    }
    // Still loading: the key goes to the current delay list and is tried again by a later
    // UpdatePreloads.
    if (info) {
        pit->second.valid = false;
        delayPreloadClipsSet[size_t(delayPreloadClipsIndex)].push_back(key);
        return true;
    }
    pit->second.valid = false;
    // No record at all, so the script is asked. A true answer means the clip is worth waiting for
    // and the key is queued; a false one settles it.
    if (!AskNotExist(groupId, id)) {
        // Nothing to wait for. The answer may have changed the set: look the record up again.
        if (auto again = preloadClips.find(key); again != preloadClips.end()) again->second.valid = true;
        return true;
    }
    delayPreloadClipsSet[size_t(delayPreloadClipsIndex)].push_back(key);
    return true;
}

// Works with two lists so that a key put back during the pass is not retried in the same pass.
// With keys A and B in list 0, the index moves to 1 and list 0 is drained; if A is still loading
// it lands in list 1 and waits for the next pass. The finished batch is reported on a later call
// that finds the current list empty.
void SimpleAnimation::UpdatePreloads() {
    std::deque<uint64_t>& current = delayPreloadClipsSet[size_t(delayPreloadClipsIndex)];
    if (!current.empty()) {
        delayPreloadClipsIndex = 1 - delayPreloadClipsIndex;
        std::deque<uint64_t>& next = delayPreloadClipsSet[size_t(delayPreloadClipsIndex)];
        next.clear();
        std::deque<uint64_t>& previous = delayPreloadClipsSet[size_t(1 - delayPreloadClipsIndex)];
        while (!previous.empty()) {
            uint64_t key = previous.front();
            previous.pop_front();
            DoPreloadAnimClip(key);
        }
        return;
    }
    if (preloadClips.empty()) return;
    for (auto& [key, p] : preloadClips)
        if (!p.valid) return;
    // Emptied before the callback, so preloads the script starts in it form a new batch and are
    // not wiped. The callback itself is kept and serves later batches too.
    preloadClips.clear();
    CallBack(luaOnPreloadClipCallback, {}, "preload callback");
}

// Returns true when the script wants the request kept alive. Negative ids, a missing function and
// a script error all give false, which callers take as "do not wait".
bool SimpleAnimation::AskNotExist(int32_t groupId, int32_t id) {
    if (groupId < 0 || id < 0 || !serviceObject) return false;
    SimpleAnimationState& s = AnimS();
    if (!s.notExistLooked) {
        s.onAnimationNotExist = ObjectInterfaceFunc("OnAnimationNotExist");
        // Looked up before the scripts are running, a null proves nothing, so the lookup is
        // repeated next time.
        s.notExistLooked = ScriptsUp();
    }
    engine::LuaFunctionPtr f = s.onAnimationNotExist;
    if (!f || !f->IsAlive()) return false;
    Variant args[] = {Variant(serviceObject->InstanceID()), Variant(groupId), Variant(id)};
    std::vector<Variant> results;
    try {
        f->Call(args, &results);
    } catch (const std::exception& e) {
        Log::Error(std::string("ObjectInterface.OnAnimationNotExist: ") + e.what());
        return false;
    }
    return !results.empty() && results[0].AsBool();
}

// ---- lifecycle ----

void SimpleAnimation::ClearClip() {
    Reset();
    RemoveAddedClips();
    for (auto& [key, info] : animationsSet) {
        if (info->go) {
            PooledTemplateAssets::Remove(info->pathHash);
            info->go = nullptr;
        }
        GameWorld::CSObjectPools::Instance().Free(info);
    }
    animationsSet.clear();
    // Makes answers to loads started before this point miss the generation test in AddClip, so
    // they do not touch freed records.
    ++clipSetGeneration;
    for (auto& e : equipObjects)
        if (auto* o = e.get()) HandOns().EquipClearClip(o);
    preloadClips.clear();
    isReady = false;
    animId = -1;
    waitAnimId = -1;
    waitLuaEventsParams.reset();
    // Update will wait for the next clip set; it takes the set as complete once no more answers
    // are due, which holds at once if nothing is registered or loading.
    isClipsloaded = false;
}

void SimpleAnimation::Reset() {
    blendId = 0;
    currBlendState.reset();
    moveSpeed = 0;
    luaEventsParams.reset();
    waitLuaEventsParams.reset();
    haveRegularCullingType = false;
}

// ClearClip comes first because it still has to reach the equipment. The service object is cleared
// last; from then on Update and AddClip return at once and late load answers just release their
// clip.
void SimpleAnimation::ShutDown() {
    haveRegularCullingType = false;
    ClearClip();
    if (!equipObjects.empty()) {
        // The list is moved out before the loop, so an EquipFree that leads back into
        // RemoveEquipAnimation does not change the list being walked.
        auto former = std::move(equipObjects);
        equipObjects = {};
        for (auto& e : former)
            if (auto* o = e.get()) HandOns().EquipFree(o);
    }
    luaOnPreloadClipCallback.reset();
    luaOnFirstAnimationPlayFunc.reset();
    luaOnClipLoaded.reset();
    luaOnClipLoadedParams.reset();
    currAnimState.reset();
    attachPointAnimation.reset();
    serviceObject = nullptr;
}

void SimpleAnimation::OnReuse() {
    if (isReady) OnReady();
}

// A waiting clip is left to Update, which starts it once it can be seen; the idle clip must not
// take its place.
void SimpleAnimation::OnActive() {
    if (waitAnimId == -1 && isReady) OnReady();
}

// ---- the frame ----

bool SimpleAnimation::Active() const { return serviceObject && serviceObject->Active(); }

// AlwaysAnimate counts as visible even without a renderer. Otherwise the renderer has to exist and
// be on screen.
bool SimpleAnimation::Visible() const {
    if (cullingType == engine::AnimationCullingType::AlwaysAnimate) return true;
    engine::SkinnedMeshRenderer* r = render.get();
    return r && r->isVisible();
}

// One frame: first the wait for loads, then preloads, then either the waiting clip or the check
// whether the current clip has ended.
void SimpleAnimation::Update() {
    if (!serviceObject) return;
    bool justLoaded = false;
    if (!isClipsloaded) {
        // With 3 loads started and 2 answered the frame stops here; the third answer makes it 3
        // against 3 and readiness is tried. Both counters then restart from 0.
        if (loadingCount > loadedCount) return;
        loadingCount = loadedCount = 0;
        isClipsloaded = true;
        justLoaded = true;
        TryMakeReady();
    }
    // In the frame that completes the loads, preloads run even if the object is inactive.
    if (!justLoaded && (!isReady || !Active() || !render)) return;
    UpdatePreloads();
    // Tested again because the preload step can run scripts, and those may clear the clips or shut
    // the component down.
    if (!isReady || !render) return;
    // 8.115's half.
    if (waitAnimId != -1) {
        PlayWaitAnimation();
        return;
    }
    if (animId >= 0 && currAnimState) {
        const float t = currAnimState->time;
        // A one-shot clip ends 0.2 seconds early to leave room for the fade to idle: at length 1.0
        // and time 0.85 the rest is 0.15, so "complete" is sent. Sending it clears the parameters,
        // so it goes out once. A moving object is not sent to idle.
        if (OneShot(currAnimWrapMode)) {
            if (currAnimLength - t < 0.2f) {
                if (luaEventsParams) DoAniCallBack("complete", animId, true);
                if (!(moveSpeed > 0) && idleAnimId >= 0)
                    Play(idleAnimId, animSpeed, false, true, defaultFadeLen, nullptr);
            }
        } else if (currAnimWrapMode == int32_t(engine::WrapMode::ClampForever) && luaEventsParams) {
            if (t >= currAnimLength) DoAniCallBack("complete", animId, true);
        }
    }
    if (blendId > 0 && (!currBlendState || !currBlendState->enabled)) {
        currBlendState.reset();
        blendId = 0;
    }
    if (attachPointAnimation) attachPointAnimation->Update();
}

// ---- playing ----

std::optional<bool> SimpleAnimation::PreparePlay(int32_t id, float speed, bool autoIdle, LuaTablePtr& eventsParams,
                                                 std::shared_ptr<AnimInfo>& info,
                                                 std::shared_ptr<engine::AnimationState>& state) {
    if (!isReady || currGroupId == -1 || !render) return false;
    info = GetAnimationClipInfo(currGroupId, id);
    if (!info) {
        for (auto& e : equipObjects)
            if (auto* o = e.get()) HandOns().EquipPreload(o, currGroupId, id);
        if (!AskNotExist(currGroupId, id)) return false;
        waitAnimId = id;
        waitAnimSpeed = speed;
        // -1 marks a wait without a start time: the clip will begin at 0 whenever it becomes
        // playable.
        waitAnimStartTime = -1;
        waitLuaEventsParams = std::move(eventsParams);
        waitAnimAutoIdle = autoIdle;
        return true;
    }
    // A placeholder has nothing to show, so its listener hears "complete" at once and script code
    // waiting for the end is not left hanging.
    if (info->layer == -1) {
        if (eventsParams) {
            luaEventsParams = std::move(eventsParams);
            DoAniCallBack("complete", id, true);
        }
        return true;
    }
    engine::Animation* anim = animation.get();
    // A record still loading has no clip yet and is refused here, not queued.
    if (!info->go || !anim) return false;
    state = anim->SharedState(info->name);
    if (!state) return false;
    if (!Active() || !Visible()) {
        // A one-shot clip that returns to idle keeps its place in time while out of sight, so the
        // moment of the request is stored. Other clips store -1 and start from the beginning.
        waitAnimStartTime = autoIdle && OneShot(int32_t(state->wrapMode)) ? engine::Time::time() : -1;
        waitAnimSpeed = speed;
        waitAnimId = id;
        waitLuaEventsParams = std::move(eventsParams);
        waitAnimAutoIdle = autoIdle;
        return true;
    }
    return std::nullopt;
}

// Starts a clip with a cross-fade. The old listener hears "stop" with the old id before the new
// parameters are stored and "start" is sent, so animId may change only after both calls.
bool SimpleAnimation::Play(int32_t id, float speed, bool forceFromBegin, bool autoIdle, float fadeLength,
                           LuaTablePtr eventsParams) {
    std::shared_ptr<AnimInfo> info;
    std::shared_ptr<engine::AnimationState> state;
    if (std::optional<bool> done = PreparePlay(id, speed, autoIdle, eventsParams, info, state)) return *done;
    engine::Animation* anim = animation.get();
    // The wrap mode belongs to the state, which outlives this play. Without putting the clip's own
    // mode back, a later play of it with autoIdle would still be held at its end.
    if (currAnimState && currAnimState->wrapMode == engine::WrapMode::ClampForever)
        if (engine::AnimationClip* c = currAnimState->clip()) currAnimState->wrapMode = c->wrapMode;
    state->speed = GlobalTimeScale() * speed;
    if (forceFromBegin) state->time = 0;
    if (!autoIdle) state->wrapMode = engine::WrapMode::ClampForever;
    if (luaEventsParams) DoAniCallBack("stop", animId, true);
    luaEventsParams = std::move(eventsParams);
    if (luaEventsParams) DoAniCallBack("start", id, false);
    // A clip that starts cancels the waiting one; otherwise the next Update would replace it.
    waitLuaEventsParams.reset();
    waitAnimId = -1;
    animId = id;
    currAnimWrapMode = int32_t(state->wrapMode);
    currAnimLength = state->length;
    currAnimState = state;
    anim->CrossFade(info->name, fadeLength < 0 ? defaultFadeLen : fadeLength);
    if (attachPointAnimation) attachPointAnimation->Play(info->path);
    // Equipment gets the speed without the global factor and the fade length as passed, negative
    // included. A start time of -1 tells it that no restart was asked for.
    PlayEquipAnimation(id, autoIdle, speed, forceFromBegin ? 0 : -1, false, true, fadeLength);
    PlayInstanced(info->path, state);
    CallFirstPlay();
    return true;
}

bool SimpleAnimation::PlayWithoutFade(int32_t id, float speed, bool forceFromBegin, bool autoIdle, bool forceSample,
                                      LuaTablePtr eventsParams) {
    return DoPlayWithoutFade(id, speed, forceFromBegin ? 0 : -1, autoIdle, forceSample, std::move(eventsParams));
}

// Starts a clip without a fade, from a given time; a negative startTime leaves the state's time
// alone. Listeners and current-clip fields are touched only after the engine has accepted the
// clip, so a false return leaves the former clip's bookkeeping in place.
bool SimpleAnimation::DoPlayWithoutFade(int32_t id, float speed, float startTime, bool autoIdle, bool forceSample,
                                        LuaTablePtr eventsParams) {
    std::shared_ptr<AnimInfo> info;
    std::shared_ptr<engine::AnimationState> state;
    if (std::optional<bool> done = PreparePlay(id, speed, autoIdle, eventsParams, info, state)) return *done;
    engine::Animation* anim = animation.get();
    // The engine may refuse (a disabled component): then nothing is sent and the current clip's
    // fields stay, so a waiting clip retried each frame tells the scripts nothing until it starts.
    if (!anim->enabled()) return false;
    if (currAnimState && currAnimState->wrapMode == engine::WrapMode::ClampForever)
        if (engine::AnimationClip* c = currAnimState->clip()) currAnimState->wrapMode = c->wrapMode;
    state->speed = GlobalTimeScale() * speed;
    if (!autoIdle) state->wrapMode = engine::WrapMode::ClampForever;
    if (!anim->Play(info->name)) return false;
    if (startTime >= 0) state->time = startTime;
    if (luaEventsParams) DoAniCallBack("stop", animId, true);
    luaEventsParams = std::move(eventsParams);
    if (luaEventsParams) DoAniCallBack("start", id, false);
    waitLuaEventsParams.reset();
    waitAnimId = -1;
    animId = id;
    currAnimWrapMode = int32_t(state->wrapMode);
    currAnimLength = state->length;
    currAnimState = state;
    if (forceSample) anim->Sample();
    if (attachPointAnimation) attachPointAnimation->Play(info->path);
    PlayEquipAnimation(id, autoIdle, speed, startTime, forceSample, false, 0);
    PlayInstanced(info->path, state);
    CallFirstPlay();
    return true;
}

// An object without RenderInstancing fails the cast and is skipped.
void SimpleAnimation::PlayInstanced(const std::string& path, const std::shared_ptr<engine::AnimationState>& state) {
    // Objects drawn through GPU instancing switch their baked animation with the clip.
    if (!serviceObject) return;
    if (auto* ri = dynamic_cast<render::RenderInstancing*>(serviceObject->RenderInstancing()))
        ri->PlayAnimation(path, state);
}

// Runs once per SetFirstAnimationPlayCallback. The field is emptied before the call, so a callback
// that starts another clip does not call itself again.
void SimpleAnimation::CallFirstPlay() {
    if (!luaOnFirstAnimationPlayFunc) return;
    engine::CallablePtr f = std::move(luaOnFirstAnimationPlayFunc);
    luaOnFirstAnimationPlayFunc.reset();
    CallBack(f, {}, "first-play callback");
}

// Starts the parked clip as soon as it can be seen. With a stored start time it catches up:
// requested at 12.0 and seen at 12.7, it begins at 0.7.
void SimpleAnimation::PlayWaitAnimation() {
    if (!Visible()) return;
    const float start = waitAnimStartTime < 0 ? 0 : engine::Time::time() - waitAnimStartTime;
    const int32_t id = waitAnimId;
    LuaTablePtr params = std::move(waitLuaEventsParams);
    waitLuaEventsParams.reset();
    // Cleared before the play, so that a value other than -1 afterwards can only be a newer
    // request, which must not be overwritten. The parameters are passed as a copy to have them at
    // hand for putting back.
    waitAnimId = -1;
    if (!DoPlayWithoutFade(id, waitAnimSpeed, start, waitAnimAutoIdle, true, params)) {
        // Still waiting: only when the play left no other request behind.
        if (waitAnimId == -1) {
            waitAnimId = id;
            waitLuaEventsParams = std::move(params);
        }
    }
}

// A waiting clip goes before idle, and a moving object gets no idle clip. An idle clip that cannot
// start yet becomes the waiting one, so Update keeps trying it.
void SimpleAnimation::OnReady() {
    if (waitAnimId != -1) {
        PlayWaitAnimation();
        return;
    }
    if (moveSpeed > 0) return;
    if (idleAnimId >= 0 && !DoPlayWithoutFade(idleAnimId, animSpeed, 0, true, true, nullptr)) waitAnimId = idleAnimId;
}

// Id 0 is refused along with negative ids, as blendId 0 stands for no blend. The current clip's
// fields are untouched; Update drops the blend once its state is no longer enabled.
void SimpleAnimation::Blend(int32_t id, float weight, float fadeLength) {
    if (id <= 0 || !isReady || currGroupId == -1 || !render) return;
    std::shared_ptr<AnimInfo> info = GetAnimationClipInfo(currGroupId, id);
    engine::Animation* anim = animation.get();
    if (!info || !info->go || !anim) return;
    std::shared_ptr<engine::AnimationState> state = anim->SharedState(info->name);
    if (!state) return;
    currBlendState = state;
    state->speed = animSpeed;  // the object's own factor: the global one does not reach blends
    state->time = 0;
    blendId = id;
    anim->Blend(info->name, weight, fadeLength);
}

// The speed is remembered even with nothing playing, for the idle clip and blends to come. The
// running clip gets it times the global factor: 2 with a global 0.5 plays at 1, while equipment is
// handed 2.
void SimpleAnimation::SetAnimSpeed(float speed) {
    animSpeed = speed;
    if (!currAnimState) return;
    currAnimState->speed = GlobalTimeScale() * speed;
    for (auto& e : equipObjects)
        if (auto* o = e.get()) HandOns().EquipSpeed(o, speed);
}

void SimpleAnimation::SetAnimTime(float t) {
    if (!currAnimState) return;
    currAnimState->time = t;
    for (auto& e : equipObjects)
        if (auto* o = e.get()) HandOns().EquipTime(o, t);
}

float SimpleAnimation::GetAnimTime() const { return currAnimState ? currAnimState->time : 0; }

void SimpleAnimation::SetFirstAnimationPlayCallback(engine::CallablePtr func) {
    luaOnFirstAnimationPlayFunc = std::move(func);
}

// The last values are stored even with no equipment attached, so they can be read back through the
// Last getters.
void SimpleAnimation::PlayEquipAnimation(int32_t id, bool autoToIdle, float speed, float startTime, bool forceSample,
                                         bool crossFade, float fadeLength) {
    lastAnimId = id;
    lastAutoIdle = autoToIdle;
    lastAnimSpeed = speed;
    for (auto& e : equipObjects)
        if (auto* o = e.get())
            HandOns().EquipPlay(o, id, autoToIdle, speed, startTime, forceSample, crossFade, fadeLength);
}

void SimpleAnimation::OnHideEnter() {
    if (!animation || !currAnimState) return;
    // Stores the clock time at which the clip would have started at speed 1. Hidden at clock 20
    // with clip time 3 gives 17; shown again at 25, OnHideExit sets the time to 8, as if the clip
    // had run on.
    hideTime = engine::Time::time() - currAnimState->time;
    if (attachPointAnimation) attachPointAnimation->Pause(true);
    for (auto& e : equipObjects)
        if (auto* o = e.get()) HandOns().EquipHide(o, true);
}

void SimpleAnimation::OnHideExit() {
    engine::Animation* anim = animation.get();
    if (!anim || !currAnimState) return;
    currAnimState->time = engine::Time::time() - hideTime;
    // State and component are both switched on again, so the clip goes on even if hiding had
    // disabled them.
    currAnimState->enabled = true;
    anim->set_enabled(true);
    if (attachPointAnimation) attachPointAnimation->Pause(false);
    for (auto& e : equipObjects)
        if (auto* o = e.get()) HandOns().EquipHide(o, false);
}

// Sends one event with the current parameters. With clearFlag they are dropped before the script
// runs: a Play made inside the handler then sends no "stop" for the same listener, and the
// parameters it brings are not wiped afterwards.
void SimpleAnimation::DoAniCallBack(const char* eventName, int32_t id, bool clearFlag) {
    LuaTablePtr params = luaEventsParams;
    if (clearFlag) luaEventsParams.reset();
    SimpleAnimationState& s = AnimS();
    // A function that is gone is looked up again, so events resume after the scripts were
    // restarted.
    if (!s.onAnimationEvents || !s.onAnimationEvents->IsAlive())
        s.onAnimationEvents = ObjectInterfaceFunc("OnAnimationEvents");
    engine::LuaFunctionPtr f = s.onAnimationEvents;
    if (!f || !f->IsAlive()) return;
    Variant args[] = {Variant(std::string(eventName)), Variant(id), TableArg(params)};
    try {
        f->Call(args);
    } catch (const std::exception& e) {
        Log::Error(std::string("ObjectInterface.OnAnimationEvents: ") + e.what());
    }
}

// ---- script surface ----

VANTOR_DEFINE_TYPE(SimpleAnimation, "avatar::SimpleAnimation")
void SimpleAnimation::Bind(engine::ClassBuilder<SimpleAnimation>& b) {
    using C = SimpleAnimation;
    // Some property setters do more than store a value: ConditionId plays the clip from its
    // beginning, BlendId starts a blend at full weight, and TimeScale goes through SetAnimSpeed to
    // reach the running clip and the equipment. CurAnimState and CurAnimation are bound without a
    // setter.
    b.StaticMethod("New", [](GameWorld::BaseObject* obj,
                             float speed) { return BaseComponent::Create<SimpleAnimation>(obj, speed); })
        .Method("AddClip", &C::AddClip)
        .Method("SetReady", &C::SetReady)
        .Method("SetController", &C::SetController)
        .Method("GetControllerId", &C::GetControllerId)
        .Method("ClearClip", &C::ClearClip)
        .Method("OnSkinChanged", &C::OnSkinChanged)
        .Method("OnActive", &C::OnActive)
        .Method("SetCullingType", &C::SetCullingType)
        .Method("ActiveWeaponAttachPoint", &C::ActiveWeaponAttachPoint)
        .Method("SetClipLoadCallBack", &C::SetClipLoadCallBack)
        .Method("SetFirstAnimationPlayCallback", &C::SetFirstAnimationPlayCallback)
        .Method("SetIdleAnim", &C::SetIdleAnim)
        .Method("SetPreloadAnimClipCallback", &C::SetPreloadAnimClipCallback)
        .Method("PreloadAnimClip", &C::PreloadAnimClip)
        .Method("PreloadAnimClipEx", &C::PreloadAnimClipEx)
        .Method("Play", &C::Play)
        .Method("PlayWithoutFade", &C::PlayWithoutFade)
        .Method("Blend", &C::Blend)
        .Method("GetLength", &C::GetLength)
        .Method("AttachEquipAnimation", &C::AttachEquipAnimation)
        .Method("RemoveEquipAnimation", &C::RemoveEquipAnimation)
        .Method("SetAnimTime", &C::SetAnimTime)
        .Method("GetAnimTime", &C::GetAnimTime)
        .Method("OnHideEnter", &C::OnHideEnter)
        .Method("OnHideExit", &C::OnHideExit)
        .StaticProperty<float>("GlobalTimeScale", &C::GlobalTimeScale, &C::SetGlobalTimeScale)
        .Property("TimeScale", &C::TimeScale, [](C& c, float v) { c.SetAnimSpeed(v); })
        .Property("MoveSpeed", &C::MoveSpeed, [](C& c, float v) { c.SetMoveSpeed(v); })
        .Property("CurAnimState", &C::CurAnimState)
        .Property("CurAnimation", &C::CurAnimation)
        .Property("DefaultFadeLen", &C::DefaultFadeLen, [](C& c, float v) { c.SetDefaultFadeLen(v); })
        .Property("ConditionId", &C::ConditionId, [](C& c, int32_t v) { c.SetConditionId(v); })
        .Property("BlendId", &C::BlendId, [](C& c, int32_t v) { c.SetBlendId(v); })
        .Property("LastAutoIdle", &C::LastAutoIdle, [](C& c, bool v) { c.SetLastAutoIdle(v); })
        .Property("LastAnimId", &C::LastAnimId, [](C& c, int32_t v) { c.SetLastAnimId(v); })
        .Property("LastAnimSpeed", &C::LastAnimSpeed, [](C& c, float v) { c.SetLastAnimSpeed(v); })
        .Method("SetAnimSpeed", &C::SetAnimSpeed)
        .Method("SetMoveSpeed", &C::SetMoveSpeed);
}

}  // namespace vantor::avatar
