/*
 * Drives an animator from timeline time and lets actions set its parameters and undo them. Tracks
 * and actions share one state: the record of baked animators, the baking flag and a stack of
 * actions per animator. OnBake ticks the tracks, dispatches their events and steps the animator
 * frame by frame, then switches it to playback; later ticks move the playback time along with the
 * player. Stopping one track empties the whole bake record.
 */
#include "director/items/StatixTracks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "director/DirectorGroup.h"
#include "director/DirectorPlayer.h"
#include "director/ItemHelpers.h"
#include "engine/core/RuntimeState.h"
#include "engine/scene/GameObject.h"
#include "framework/log/Log.h"

namespace vantor::director {

using engine::Animator;

namespace {

// One animator with the parameter actions currently applied to it. The references do not keep
// their objects alive, so users must expect dead entries.
struct StatixStack {
    engine::Ref<Animator> animator;
    const Animator* key = nullptr;  // the address it had: a destroyed animator's entry is found and dropped
    std::vector<engine::Ref<StatixParameter>> actions;
};

struct StatixState {
    std::vector<engine::Ref<Animator>> bakeRecord;
    bool isBaking = false;
    std::vector<StatixStack> playbackMap;
};
engine::StateSlot<StatixState> statixState;
StatixState& StatixS() { return statixState.Get("Statix"); }

// Runs before stack lookups and counts. In StackOf this also keeps a new animator that reuses a
// destroyed one's address from matching the old key.
void DropDestroyed(StatixState& s) {
    std::erase_if(s.playbackMap, [](const StatixStack& e) { return !e.animator; });
    std::erase_if(s.bakeRecord, [](const engine::Ref<Animator>& a) { return !a; });
}

// The result points into playbackMap and is invalid once an entry is added or removed, so callers
// look it up afresh instead of keeping it.
StatixStack* StackOf(const Animator* a) {
    StatixState& s = StatixS();
    DropDestroyed(s);
    for (StatixStack& e : s.playbackMap)
        if (e.key == a) return &e;
    return nullptr;
}

Animator* AnimatorOf(engine::Transform* t) { return t ? t->gameObject()->GetComponent<Animator>() : nullptr; }

}  // namespace

VANTOR_STATE(kStatixState, "Statix", statixState);

// ---- the track ----

Animator* StatixTrack::Animator() { return AnimatorOf(Target()); }

bool StatixTrack::IsBaking() { return StatixS().isBaking; }

bool StatixTrack::IsBaked(const engine::Animator* animator) {
    if (!animator) return false;
    for (const auto& r : StatixS().bakeRecord)
        if (r.get() == animator) return true;
    return false;
}

int StatixTrack::BakedCount() {
    StatixState& s = StatixS();
    DropDestroyed(s);
    return int(s.bakeRecord.size());
}

int StatixTrack::FrameCount(float duration, int rate) {
    if (rate < 1 || !std::isfinite(duration)) return 0;
    // Computed and clamped as a double, because converting an out-of-range value to int is
    // undefined. For 2 s at 30 steps this gives 62; a duration of 0 gives 2, and -1 s gives -28,
    // which becomes 0.
    double f = std::floor(double(duration) * rate + 2);
    return f < 1 ? 0 : f > double(engine::Animator::kMaxRecordedFrames) ? engine::Animator::kMaxRecordedFrames : int(f);
}

bool StatixTrack::Scrubs(engine::Animator* a) const {
    // During a bake the loop in OnBake steps the animator, so a tick must not step it as well. The
    // baking flag is shared and therefore holds back every track. The rate check also protects the
    // divisions by rateCount in the callers.
    return a && rateCount >= 1 && !StatixS().isBaking && (!optimized || IsBaked(a));
}

void StatixTrack::OnTick(float playbackTime) {
    DirectorTrack::OnTick(playbackTime);
    // Inside these classes the method named Animator hides the type, which is why the type is
    // written with its namespace.
    engine::Animator* a = Animator();
    if (!Scrubs(a)) return;
    a->set_playbackTime(playbackTime);
    a->Update(1.0f / float(rateCount));
}

void StatixTrack::OnStop() {
    DirectorTrack::OnStop();
    StatixState& s = StatixS();
    // Every baked animator runs on its own again; the record starts over.
    std::vector<engine::Ref<engine::Animator>> baked;
    // Takes over the whole record, including animators baked by other tracks; a track that stops
    // later finds it empty.
    baked.swap(s.bakeRecord);
    engine::Animator* a = Animator();
    // The rewind to the first frame comes before StopPlayback, while a baked animator still
    // follows its playback time.
    if (!optimized && a && rateCount >= 1) {
        a->set_playbackTime(0);
        a->Update(1.0f / float(rateCount));
    }
    for (const auto& r : baked)
        if (engine::Animator* b = r.get()) b->StopPlayback();
}

void StatixTrack::OnBake() {
    engine::Animator* a = Animator();
    if (!a) return;
    StatixState& s = StatixS();
    DropDestroyed(s);
    // A second track on the same animator stops here, so one bake serves them all.
    if (IsBaked(a)) return;
    DirectorTrack::OnBake();
    if (!player || player->State() == DirectorState::Inactive) {
        // The actions' events are dispatched only while the player plays.
        CoreFoundation::Log::Warning("StatixTrack '" + gameObject()->name() + "' bakes only while its timeline plays");
        return;
    }
    const float d = player->Duration();
    const int frames = FrameCount(d, rateCount);
    if (frames < 1) {
        CoreFoundation::Log::Warning("StatixTrack '" + gameObject()->name() + "': nothing to bake (" +
                                     std::to_string(rateCount) + " steps a second over " + std::to_string(d) + " s)");
        return;
    }
    std::vector<StatixTrack*> tracks;
    // Gathers the sibling tracks so that their actions end up in the recording too. The comparison
    // is on the exact type, so derived tracks are left out; with no match, or no parent, this
    // track is ticked alone.
    if (engine::GameObject* groupNode = parent ? parent->gameObject() : nullptr)
        for (const auto& c : ScanChildren<StatixTrack>(groupNode))
            if (&c->GetType() == &StatixTrack::StaticType()) tracks.push_back(c.get());
    if (tracks.empty()) tracks.push_back(this);
    const float step = 1.0f / float(rateCount);
    // Must be set before the first tick below, or OnTick would scrub the animator that is being
    // recorded.
    s.isBaking = true;
    a->StopPlayback();
    a->Rebind();
    a->recorderStartTime = 0;
    a->StartRecording(frames);
    for (int i = 0; i < frames; ++i) {
        // The order matters: ticks and dispatch let the actions set their parameters before Update
        // advances the animator by that step. With 62 frames at 30 steps the last tick is at
        // 61/30, about 2.03 s, just past the end of a 2 s timeline.
        for (StatixTrack* t : tracks) t->Tick(float(i) * step);
        player->DispatchEvents(true);
        a->Update(step);
    }
    StatixS().isBaking = false;
    // The stop time is the timeline's length, although the loop steps slightly beyond it.
    a->recorderStopTime = d;
    a->StopRecording();
    a->StartPlayback();
    // Calls the base tick directly to send this track's items back to time 0 without the scrubbing
    // of OnTick.
    DirectorTrack::OnTick(0);
    player->DispatchEvents(false);
    // From here on Scrubs accepts this animator even in an optimised timeline.
    StatixS().bakeRecord.emplace_back(a);
}

// ---- parameter actions ----

Animator* StatixEvent::Animator() {
    // A cached animator that has been destroyed reads as null, so the lookup below runs again and
    // refreshes the cache.
    if (optimized)
        if (engine::Animator* a = animatorCache.get()) return a;
    engine::Animator* a = AnimatorOf(Target());
    if (optimized) animatorCache = engine::Ref<engine::Animator>(a);
    return a;
}

void StatixEvent::OnOptimize() {
    DirectorAction::OnOptimize();
    animatorCache = engine::Ref<engine::Animator>(AnimatorOf(Target()));
}

int StatixParameter::ChangeStateSort(StatixParameter* a, StatixParameter* b) {
    if (a == b) return 0;
    // A null action sorts after a real one.
    if (!a || !b) return a ? -1 : 1;
    if (std::fabs(a->firetime - b->firetime) < 1e-4f) {
        // Priorities are compared rather than subtracted, since an unsigned difference would wrap.
        // With 5 against 2 the result is -1 and `a` comes first.
        uint32_t pa = a->Priority(), pb = b->Priority();
        return pa == pb ? 0 : pa > pb ? -1 : 1;
    }
    return a->firetime < b->firetime ? -1 : 1;
}

int StatixParameter::StackDepth(const engine::Animator* animator) {
    StatixStack* e = StackOf(animator);
    if (!e) return -1;
    // Destroyed actions are purged before counting. An emptied stack stays in the map, so the
    // answer is then 0 and not -1.
    std::erase_if(e->actions, [](const auto& r) { return !r; });
    return int(e->actions.size());
}

int StatixParameter::StackCount() {
    StatixState& s = StatixS();
    DropDestroyed(s);
    return int(s.playbackMap.size());
}

void StatixParameter::OnInitialize() {
    StatixEvent::OnInitialize();
    engine::Animator* a = Animator();
    if (a && optimized && !StackOf(a)) StatixS().playbackMap.push_back({engine::Ref<engine::Animator>(a), a, {}});
}

void StatixParameter::OnCaching() {
    StatixEvent::OnCaching();
    engine::Animator* a = Animator();
    if (!a || paramName.empty()) return;
    // The parameter is set in either mode; recording the state and joining the stack happen only
    // in an optimised timeline.
    Apply(*a);
    if (!optimized) return;
    // A baked animator shows its recording, not the state it is in: the one the bake saw stays.
    if (!a->isPlayingBack()) stateNameHash = a->GetCurrentAnimatorStateInfo(0).fullPathHash;
    StatixStack* e = StackOf(a);
    if (!e) {
        StatixS().playbackMap.push_back({engine::Ref<engine::Animator>(a), a, {}});
        // Taken again after the insertion, since the lookup had returned null.
        e = &StatixS().playbackMap.back();
    }
    for (const auto& r : e->actions)
        if (r.get() == this) return;  // once only: a looping timeline triggers it again and again
    e->actions.emplace_back(this);
}

void StatixParameter::Leave(engine::Animator* a) {
    // Also clears out destroyed actions, but keeps the animator's entry even when its list becomes
    // empty.
    if (StatixStack* e = StackOf(a)) std::erase_if(e->actions, [this](const auto& r) { return !r || r.get() == this; });
}

void StatixParameter::OnRestoring() {
    StatixEvent::OnRestoring();
    engine::Animator* a = Animator();
    if (!a) return;
    // Layer 0 is the layer whose state hash OnCaching stored.
    a->Play(stateNameHash, 0);
    Leave(a);
}

void StatixParameter::OnStop() {
    StatixEvent::OnStop();
    engine::Animator* a = Animator();
    if (!a) return;
    a->Play(stateNameHash, 0);
    Leave(a);
}

void StatixParameter::OnShutdown() {
    // Reads the cache directly, so shutdown starts no new component lookup. The first action to
    // shut down removes the animator's whole stack, and later ones find nothing to erase.
    if (engine::Animator* a = animatorCache.get()) {
        const engine::Animator* key = a;
        std::erase_if(StatixS().playbackMap, [key](const StatixStack& e) { return e.key == key; });
    }
    StatixEvent::OnShutdown();
}

// ---- registration ----

VANTOR_DEFINE_TYPE(StatixTrack, "StatixTrack")
void StatixTrack::Bind(engine::ClassBuilder<StatixTrack>& b) {
    b.Field("rateCount", &StatixTrack::rateCount);
    AddMenu(b, "Statix Track", {&DirectorActorGroup::StaticType()});
}

VANTOR_DEFINE_TYPE(StatixEvent, "StatixEvent")
void StatixEvent::Bind(engine::ClassBuilder<StatixEvent>&) {}

VANTOR_DEFINE_TYPE(StatixParameter, "StatixParameter")
void StatixParameter::Bind(engine::ClassBuilder<StatixParameter>& b) {
    // No menu entry here, because Apply is pure virtual; the concrete setters below add their own.
    b.Field("paramName", &StatixParameter::paramName).Field("stateNameHash", &StatixParameter::stateNameHash);
}

VANTOR_DEFINE_TYPE(SetStatixBoolean, "SetStatixBoolean")
void SetStatixBoolean::Bind(engine::ClassBuilder<SetStatixBoolean>& b) {
    b.Field("boolValue", &SetStatixBoolean::boolValue);
    AddMenu(b, "Statix/Set Boolean", {&StatixTrack::StaticType()});
}

VANTOR_DEFINE_TYPE(SetStatixFloat, "SetStatixFloat")
void SetStatixFloat::Bind(engine::ClassBuilder<SetStatixFloat>& b) {
    b.Field("floatValue", &SetStatixFloat::floatValue);
    AddMenu(b, "Statix/Set Float", {&StatixTrack::StaticType()});
}

VANTOR_DEFINE_TYPE(SetStatixInteger, "SetStatixInteger")
void SetStatixInteger::Bind(engine::ClassBuilder<SetStatixInteger>& b) {
    b.Field("intValue", &SetStatixInteger::intValue);
    AddMenu(b, "Statix/Set Integer", {&StatixTrack::StaticType()});
}

}  // namespace vantor::director
