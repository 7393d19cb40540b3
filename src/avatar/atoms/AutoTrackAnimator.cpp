/*
 * Moves a bound node along a path by copying the pose of a "track" node inside an animated copy
 * taken from the asset pool. Load requests the copy and OnLoaded hangs it under rootTransform,
 * Bind records where the bound node came from, and Play puts the animator on the list kept in
 * AutoTrackState. Update walks that list, pinning the node while the clip runs and finishing the
 * animator once the clip has ended. Play does nothing until a Load has delivered a copy with an
 * animation component. Pending loads share a generation counter with the animator, which tells a
 * stale answer from a current one.
 */
#include "avatar/atoms/AutoTrackAnimator.h"

#include <algorithm>
#include <span>
#include <vector>

#include "assets/CameraManager.h"
#include "engine/animation/Animation.h"
#include "engine/animation/AnimationClip.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/core/Variant.h"
#include "engine/core/VariantTraits.h"
#include "engine/render/Camera.h"
#include "framework/helpers/UObjectHelper.h"
#include "framework/log/Log.h"
#include "world/BaseObject.h"
#include "world/PooledAssets.h"

namespace vantor::avatar {

using CoreFoundation::Log;
using CoreFoundation::UObjectHelper;
using engine::Transform;
using GameWorld::PooledAssets;

namespace {
// The list owns its entries, so a playing animator lives on even when script has dropped it, until
// it completes, is stopped or is released. Clear leaves parent alone; Create makes it again once
// it is null.
struct AutoTrackState {
    std::vector<std::shared_ptr<AutoTrackAnimator>> animators;  // playing
    engine::Ref<Transform> parent;  // "Objects/AutoTrackAnimators"
    // The animators hold script callbacks.
    void Clear() { animators.clear(); }
};
engine::StateSlot<AutoTrackState> autoTrackState;
AutoTrackState& S() { return autoTrackState.Get("AutoTrackAnimator"); }

// Every loaded path asset lies on its side under its root.
const engine::Quaternion kInitRot = engine::Quaternion::Euler(-90, 0, 0);

// An exception from the callback is logged and goes no further. Without that, one failing script
// would cut short the walk in Update and keep OnCompleted from putting the bound node back.
void Call(const AutoTrackAnimator::Callback& cb, const engine::Variant* arg = nullptr) {
    if (!GameWorld::GameObjectBase::IsValidCallback(cb)) return;
    std::vector<engine::Variant> results;
    try {
        cb->Invoke(arg ? std::span<const engine::Variant>(arg, 1) : std::span<const engine::Variant>(), results);
    } catch (const std::exception& e) {
        Log::Error(std::string("AutoTrackAnimator: ") + e.what());
    }
}

// The local values are all overwritten after the reparenting, so the node ends exactly at the
// parent's origin with unit scale, whatever placement it had before.
void PlaceLocal(Transform* t, Transform* parent, engine::Quaternion rot) {
    t->SetParent(parent, false);
    t->set_localPosition(engine::Vector3::zero());
    t->set_localScale(engine::Vector3::one());
    t->set_localRotation(rot);
}

Transform* MakeNode(const char* name, Transform* parent) {
    Transform* t = engine::GameObject::Create(name)->transform();
    PlaceLocal(t, parent, engine::Quaternion::identity());
    return t;
}
}  // namespace

VANTOR_STATE(kAutoTrackAnimatorState, "AutoTrackAnimator", autoTrackState);

AutoTrackAnimator::AutoTrackAnimator() = default;
AutoTrackAnimator::~AutoTrackAnimator() = default;

// The animator has to be owned by a shared_ptr, because Play calls shared_from_this. Its two nodes
// are siblings, so moving or scaling the root leaves preloaded copies where they are.
std::shared_ptr<AutoTrackAnimator> AutoTrackAnimator::Create() {
    AutoTrackState& s = S();
    if (!s.parent) s.parent = UObjectHelper::MakeChild(GameWorld::BaseObject::SceneParentNode(), "AutoTrackAnimators");
    auto a = std::make_shared<AutoTrackAnimator>();
    a->preloadTransform = MakeNode("preload_auto_track", s.parent.get());
    a->rootTransform = MakeNode("auto_track_animator", s.parent.get());
    return a;
}

// This is not a Stop: the completion callback is not run and the bound node stays where the track
// last put it. An animator that is not playing is simply not found in the list.
void AutoTrackAnimator::Release(const std::shared_ptr<AutoTrackAnimator>& animator) {
    if (!animator) return;
    animator->OnRelease();
    auto& l = S().animators;
    l.erase(std::remove(l.begin(), l.end(), animator), l.end());
}

size_t AutoTrackAnimator::PlayingCount() { return S().animators.size(); }

void AutoTrackAnimator::Update() {
    auto& l = S().animators;
    for (size_t i = 0; i < l.size();) {
        // The local copy keeps the animator alive through OnCompleted when the list held the last
        // reference to it.
        std::shared_ptr<AutoTrackAnimator> a = l[i];
        // After an erase the next animator slides into slot i, so i advances only in the other
        // branch. The size is read again each round because a callback may add entries, and those
        // are reached in this same pass.
        if (a->IsCompleted()) {
            // Out of the list before the callback, so a Play from it joins again.
            l.erase(l.begin() + std::ptrdiff_t(i));
            a->OnCompleted();
        } else {
            a->OnUpdate();
            ++i;
        }
    }
}

void AutoTrackAnimator::Preload(const std::string& name, Callback callback, GameWorld::LuaTablePtr param) {
    // The token expires with the animator, and only then is `this` off limits. The count itself is
    // not compared here, so a Release does not cancel a preload: the callback still runs and the
    // copy still goes back.
    std::weak_ptr<uint64_t> alive = generation_;
    PooledAssets::Load(name, true, [this, alive, callback, param](engine::GameObject* copy) {
        if (!copy) return;
        if (!alive.expired() && preloadTransform) copy->transform()->SetParent(preloadTransform.get(), false);
        if (auto* a = copy->GetComponent<engine::Animation>()) {
            // Sample applies the first pose at once instead of leaving it to the next animation
            // step.
            a->Play();
            a->Sample();
        }
        // The callback may destroy the copy. The reference then reads null and the Free below is
        // skipped.
        engine::ObjectRef kept(copy);
        if (param) {
            engine::Variant arg = engine::VariantTraits<GameWorld::LuaTablePtr>::To(param);
            Call(callback, &arg);
        } else {
            Call(callback);
        }
        if (auto* c = static_cast<engine::GameObject*>(kept.get())) PooledAssets::Free(c);
    });
}

// Takes at most one copy per call, the first child of the preload node.
void AutoTrackAnimator::ClearPreloadAssets() {
    Transform* p = preloadTransform.get();
    if (p && p->childCount() > 0) PooledAssets::Free(p->GetChild(0)->gameObject());
}

// Clearing loading lets a new Load start while the old one is still pending; the raised count
// makes that older answer stale.
void AutoTrackAnimator::OnRelease() {
    ++*generation_;  // a load still under way answers into the pool
    loading = false;
    if (engine::GameObject* c = animObject.get()) PooledAssets::Free(c);
    animObject = nullptr;
}

// Drops everything that points into the old copy, so that a load answering with null leaves Play
// and GetChild nothing to work on. The binding is kept, so Bind may come before Load.
void AutoTrackAnimator::Forget() {
    completedCallback.reset();
    animTransform = nullptr;
    trackTransform = nullptr;
    anim = nullptr;
    animState.reset();
    animObject = nullptr;
}

void AutoTrackAnimator::Load(const std::string& name, Callback callback) {
    // A second call during a load is refused outright, and its callback is never run.
    if (loading) {
        Log::Error("AutoTrackAnimator repeat call Load");
        return;
    }
    // OnRelease needs animObject to free the copy, so it must run before Forget clears it. It also
    // resets loading, which is why the flag is set afterwards.
    OnRelease();
    Forget();
    loading = true;
    // Read after OnRelease has raised the count. A first Load moves it from 0 to 1 and captures 1;
    // a Release during the load makes it 2, so the answer finds 2 instead of 1 and frees its copy.
    const uint64_t gen = *generation_;
    std::weak_ptr<uint64_t> token = generation_;
    PooledAssets::Load(name, true, [this, token, gen, callback](engine::GameObject* copy) {
        auto live = token.lock();
        if (!live || *live != gen) {
            if (copy) PooledAssets::Free(copy);
            return;
        }
        OnLoaded(copy, callback);
    });
}

// The callback runs for a null copy too, so its arrival alone does not mean that a path is there.
void AutoTrackAnimator::OnLoaded(engine::GameObject* copy, const Callback& callback) {
    animObject = copy;
    if (copy) {
        engine::Animation* a = copy->GetComponent<engine::Animation>();
        if (!a) {
            Log::Error("AutoTrackAnimator GameObject canot find animation component");
        } else {
            a->Stop();
            // The end pose has to hold: with a mode that rewinds, the time could be back at the
            // start before IsCompleted compares it with the length.
            a->wrapMode = engine::WrapMode::ClampForever;
            if (engine::AnimationClip* clip = a->clip()) {
                // The state is looked up by clip name, so the clip must first be registered under
                // that name.
                if (!a->HasClip(clip->name())) a->AddClip(clip, clip->name());
                animState = a->SharedState(clip->name());
                if (animState) animState->wrapMode = engine::WrapMode::ClampForever;
            }
            anim = a;
        }
        animTransform = copy->transform();
        PlaceLocal(copy->transform(), rootTransform.get(), kInitRot);
        copy->SetActive(true);  // pooled copies come parked inactive; the clip runs only when shown
        trackTransform = UObjectHelper::FindInChildren(copy->transform(), "track");
        if (!trackTransform) Log::Error("AutoTrackAnimator GameObject canot find track point");
    }
    // Cleared before the callback, so that the callback may itself call Load.
    loading = false;
    Call(callback);
}

Transform* AutoTrackAnimator::GetChild(const std::string& name) const {
    Transform* t = animTransform.get();
    return t ? UObjectHelper::FindInChildren(t, name) : nullptr;
}

// The placement is recorded here and not in Play, so changes made to the node between the two are
// lost when it is put back. Null unbinds, and a node bound earlier is not restored.
void AutoTrackAnimator::Bind(Transform* trans) {
    bindTransform = trans;
    bound = trans != nullptr;
    if (!trans) return;
    cacheParentTransform = trans->parent();
    cachePosition = trans->localPosition();
    cacheScale = trans->localScale();
    cacheRotation = trans->localRotation();
}

engine::Camera* AutoTrackAnimator::BindCamera() {
    engine::Camera* cam = assets::CameraManager::MainCamera();
    Bind(cam ? cam->transform() : nullptr);
    return cam;
}

// Without an animation the call returns before storing the callback, which is then never run.
// Otherwise the new callback replaces the previous one.
void AutoTrackAnimator::Play(Callback callback) {
    engine::Animation* a = anim.get();
    if (!a) return;
    completedCallback = std::move(callback);
    // A clip already under way is rewound so that the path starts over.
    if (a->isPlaying()) a->Rewind();
    else a->Play();
    a->Sample();
    // An animator played again keeps its existing entry, so it is stepped once per pass.
    auto& l = S().animators;
    for (auto& p : l)
        if (p.get() == this) return;
    l.push_back(shared_from_this());
}

// Ends the path early but finishes like a completed one, with the callback and the return of the
// bound node, even if the animator was no longer in the list.
void AutoTrackAnimator::Stop() {
    engine::Animation* a = anim.get();
    if (!a) return;
    a->Stop();
    auto& l = S().animators;
    auto self = std::find_if(l.begin(), l.end(), [this](const auto& p) { return p.get() == this; });
    // Holds the animator until OnCompleted returns, as the erased entry may have been its last
    // owner.
    std::shared_ptr<AutoTrackAnimator> keep;
    if (self != l.end()) {
        keep = *self;
        l.erase(self);
    }
    OnCompleted();
}

// Without a clip state this stays false, so such an animator leaves the list only through Stop or
// Release.
bool AutoTrackAnimator::IsCompleted() const { return animState && animState->time >= animState->length; }

void AutoTrackAnimator::OnUpdate() {
    Transform* track = trackTransform.get();
    Transform* bind = bindTransform.get();
    if (!track || !bind) return;
    bind->set_position(track->position());
    // The offset is multiplied on the right, so it turns the node about the track's own axes and
    // not the world's.
    bind->set_rotation(track->rotation() * offsetRotation);
}

void AutoTrackAnimator::OnCompleted() {
    // Call works on a copy because the callback may Play again, which replaces completedCallback
    // while it is running.
    Callback cb = completedCallback;  // stays stored
    Call(cb);
    // Read after the callback, which may have bound another node or destroyed this one.
    Transform* bind = bindTransform.get();
    if (!resetAtPlayCompleted || !bound || !bind) return;
    bind->SetParent(cacheParentTransform.get(), false);
    bind->set_localPosition(cachePosition);
    bind->set_localRotation(cacheRotation);
    bind->set_localScale(cacheScale);
}

// The placement properties act on rootTransform in its parent's space, so they shift the whole
// path. With the root gone the getters give zero, identity and 1, and the setters do nothing.
engine::Vector3 AutoTrackAnimator::Position() const {
    return rootTransform ? rootTransform->localPosition() : engine::Vector3::zero();
}
void AutoTrackAnimator::SetPosition(engine::Vector3 v) {
    if (Transform* t = rootTransform.get()) t->set_localPosition(v);
}
engine::Quaternion AutoTrackAnimator::Rotation() const {
    return rootTransform ? rootTransform->localRotation() : engine::Quaternion::identity();
}
void AutoTrackAnimator::SetRotation(engine::Quaternion q) {
    if (Transform* t = rootTransform.get()) t->set_localRotation(q);
}
// One axis is enough, as SetScale writes the same value to all three.
float AutoTrackAnimator::Scale() const { return rootTransform ? rootTransform->localScale().x : 1.0f; }
void AutoTrackAnimator::SetScale(float v) {
    if (Transform* t = rootTransform.get()) t->set_localScale({v, v, v});
}

// ---- script surface ----

VANTOR_DEFINE_SYSTEM_TYPE(AutoTrackAnimator, "AutoTrackAnimator", void)
void AutoTrackAnimator::Bind(engine::ClassBuilder<AutoTrackAnimator>& b) {
    using A = AutoTrackAnimator;
    // The short overloads of Load and Play pass a null callback, and the short Preload a null
    // param, so script can leave out the trailing argument.
    b.StaticMethod("Create", &A::Create)
        .StaticMethod("Release", &A::Release)
        .Method("Preload", [](A& a, const std::string& name, Callback cb) { a.Preload(name, std::move(cb), nullptr); })
        .Method("Preload", [](A& a, const std::string& name, Callback cb,
                              GameWorld::LuaTablePtr param) { a.Preload(name, std::move(cb), std::move(param)); })
        .Method("ClearPreloadAssets", &A::ClearPreloadAssets)
        .Method("Load", [](A& a, const std::string& name) { a.Load(name, nullptr); })
        .Method("Load", [](A& a, const std::string& name, Callback cb) { a.Load(name, std::move(cb)); })
        .Method("GetChild", &A::GetChild)
        .Method("Bind", [](A& a, Transform* t) { a.Bind(t); })
        .Method("BindCamera", &A::BindCamera)
        .Method("Play", [](A& a) { a.Play(nullptr); })
        .Method("Play", [](A& a, Callback cb) { a.Play(std::move(cb)); })
        .Method("Stop", &A::Stop)
        .Method("IsCompleted", &A::IsCompleted)
        .Method("SetOffsetRotation", &A::SetOffsetRotation)
        .Property("Position", &A::Position, &A::SetPosition)
        .Property("Rotation", &A::Rotation, &A::SetRotation)
        .Property("Scale", &A::Scale, &A::SetScale)
        .Property(
            "ResetAtPlayCompleted", [](A& a) { return a.resetAtPlayCompleted; },
            [](A& a, bool v) { a.resetAtPlayCompleted = v; });
}

}  // namespace vantor::avatar
