/*
 * Plays animation clips on a camera's node and reports when a play starts and ends. The service
 * finds the clip component on the node, starts the clip there and hands the callbacks to a watch
 * component on the same node. A clip played at once is reported as started straight away; one
 * waiting in the queue is noticed when the watch polls in the late update. A play ends either
 * because a poll finds its clip stopped, or because a stop or a new immediate play ends all that
 * were watched.
 */
#include "avatar/scene/CameraClips.h"

#include "assets/AssetHandle.h"
#include "assets/AssetManager.h"
#include "engine/animation/Animation.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "framework/log/Log.h"

namespace vantor::avatar {

namespace {

engine::Animation* PlayerOf(engine::Camera* camera) {
    return camera ? camera->gameObject()->GetComponent<engine::Animation>() : nullptr;
}

// Makes the watch on first use. The camera must not be null: Play comes here after PlayerOf has
// found a component on it.
CameraClipWatch* WatchOf(engine::Camera* camera) {
    engine::GameObject* node = camera->gameObject();
    auto* w = node->GetComponent<CameraClipWatch>();
    return w ? w : node->AddComponent<CameraClipWatch>();
}

// An empty callback is skipped. A std::exception is logged and goes no further, so one failing
// callback does not keep the later ones in EndAll or Poll from running.
void Call(const ICameraClips::Done& fn) {
    if (!fn) return;
    try {
        fn();
    } catch (const std::exception& e) {
        CoreFoundation::Log::Exception(e);
    }
}

}  // namespace

// ---- the watch ----

void CameraClipWatch::Watch(const std::shared_ptr<engine::AnimationState>& state, bool started,
                            ICameraClips::Done onStart, ICameraClips::Done onEnd) {
    // For a play already started the record gets an empty onStart, so the argument is not moved
    // away and can be called below. The record is stored before that call, so a callback that
    // stops the clips ends this play too.
    plays_.push_back({state, started, started ? ICameraClips::Done() : std::move(onStart), std::move(onEnd)});
    if (started) Call(onStart);
}

void CameraClipWatch::EndAll() {
    // The records are moved out first: a callback may watch a new play, which goes into the
    // emptied list and is not ended here.
    std::vector<PlayRecord> ending = std::move(plays_);
    plays_.clear();
    for (auto& p : ending) Call(p.onEnd);
}

void CameraClipWatch::Poll() {
    // Callbacks may play or stop clips: the records are settled first, the calls made after.
    std::vector<ICameraClips::Done> calls;
    auto* anim = gameObject()->GetComponent<engine::Animation>();
    for (size_t i = 0; i < plays_.size();) {
        PlayRecord& p = plays_[i];
        std::shared_ptr<engine::AnimationState> s = p.state.lock();
        // A state the component no longer holds (removed clip, component gone) has ended.
        bool held = s && anim && anim->SharedState(s->name) == s;
        if (held && !p.started && s->enabled) {
            p.started = true;
            calls.push_back(std::move(p.onStart));
        }
        // A waiting play whose component has nothing else running was dropped from the queue
        // (the frame's step starts a queued clip as soon as nothing else runs).
        const bool waits = held && !p.started && anim->isPlaying();
        if (held && (s->enabled || waits)) {
            ++i;
            continue;
        }
        // A queued play dropped before it began gets onEnd without onStart. The erase brings the
        // next record to index i, so i is not advanced.
        calls.push_back(std::move(p.onEnd));
        plays_.erase(plays_.begin() + std::ptrdiff_t(i));
    }
    for (auto& c : calls) Call(c);
}

VANTOR_DEFINE_TYPE(CameraClipWatch, "CameraClipWatch")
void CameraClipWatch::Bind(engine::ClassBuilder<CameraClipWatch>&) {}

// ---- the service ----

bool CameraClips::HasPlayer(engine::Camera* camera) { return PlayerOf(camera) != nullptr; }

void CameraClips::AddPlayer(engine::Camera* camera) {
    if (!camera || PlayerOf(camera)) return;
    auto* anim = camera->gameObject()->AddComponent<engine::Animation>();
    anim->playAutomatically = false;
}

bool CameraClips::HasClip(engine::Camera* camera, const std::string& name) {
    engine::Animation* anim = PlayerOf(camera);
    return anim && anim->HasClip(name);
}

// The callback must not be empty. It runs before this method returns when there is no handle or
// the load is already complete, otherwise when the handle completes.
void CameraClips::LoadClip(const std::string& path, std::function<void(engine::Object*)> loaded) {
    assets::AssetHandle::Ptr handle = assets::AssetManager::LoadAsync<engine::AnimationClip>(path);
    if (!handle || handle->IsCompleted()) {
        loaded(handle ? handle->Asset() : nullptr);
        return;
    }
    handle->Listen(CoreFoundation::Delegate<void(CoreFoundation::YieldHandle*)>(
        [loaded = std::move(loaded)](CoreFoundation::YieldHandle* h) {
            loaded(static_cast<assets::AssetHandle*>(h)->Asset());
        }));
}

void CameraClips::AddClip(engine::Camera* camera, engine::Object* clip, const std::string& name) {
    engine::Animation* anim = PlayerOf(camera);
    auto* c = dynamic_cast<engine::AnimationClip*>(clip);
    if (!anim) return;
    if (!c) {
        CoreFoundation::Log::Warning("camera clip '" + name + "' is not an animation clip");
        return;
    }
    anim->AddClip(c, name);
}

void CameraClips::EnablePlayer(engine::Camera* camera) {
    if (engine::Animation* anim = PlayerOf(camera)) anim->set_enabled(true);
}

bool CameraClips::IsPlaying(engine::Camera* camera) {
    engine::Animation* anim = PlayerOf(camera);
    return anim && anim->isPlaying();
}

// Without a clip component or the named clip nothing plays, and neither callback is called.
void CameraClips::Play(engine::Camera* camera, const std::string& name, bool queued, Done started, Done ended) {
    engine::Animation* anim = PlayerOf(camera);
    if (!anim || !anim->HasClip(name)) return;
    CameraClipWatch* watch = WatchOf(camera);
    if (queued) {
        anim->PlayQueued(name, engine::QueueMode::CompleteOthers, engine::PlayMode::StopAll);
        std::shared_ptr<engine::AnimationState> s = anim->SharedState(name);
        // An enabled state means the queued clip is already running; Watch then calls started
        // before Play returns.
        watch->Watch(s, s->enabled, std::move(started), std::move(ended));
        return;
    }
    // Playing at once stops every other clip (the same clip playing goes on): the plays watched
    // so far have ended.
    anim->Play(name, engine::PlayMode::StopAll);
    // The old plays end before the new one is recorded, or EndAll would end the new play as well.
    watch->EndAll();
    watch->Watch(anim->SharedState(name), true, std::move(started), std::move(ended));
}

void CameraClips::StopAll(engine::Camera* camera) {
    engine::Animation* anim = PlayerOf(camera);
    if (!anim) return;
    // The component stops before the callbacks run, so a clip started from an ended callback is
    // not stopped here.
    anim->Stop();
    if (auto* w = camera->gameObject()->GetComponent<CameraClipWatch>()) w->EndAll();
}

}  // namespace vantor::avatar
