/*
 * Runs a timeline: it moves the playback time, lets the groups tick so that items queue their
 * events, then dispatches those events in time and key order. Initialize() comes first, since it
 * links and optimises the tree; Play() then starts at 0. Tick() processes the time held in
 * nextFrameTime_ and afterwards computes the following one, so Goto(), Stop() and nested ticks
 * steer playback by writing that field. Callbacks may queue, tick or stop during dispatch, hence a
 * pending list apart from the buffers being dispatched.
 */
#include "director/DirectorPlayer.h"

#include <algorithm>

#include "engine/core/RuntimeState.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Lifecycle.h"
#include "framework/log/Log.h"
#include "framework/values/StaticScriptEvent.h"

namespace vantor::director {

namespace {

struct DirectorPlayerState {
    // Shared by all players: it multiplies the frame delta in GetDeltaTime(), so 0 holds them at
    // their current time.
    float globalTimeScale = 1;
};
engine::StateSlot<DirectorPlayerState> directorPlayerState;
DirectorPlayerState& DirectorPlayerS() { return directorPlayerState.Get("DirectorPlayer"); }

// Ticks nested through event callbacks (a callback that ticks its own player) stop here.
constexpr int kMaxDispatchDepth = 16;

// Earlier events come first; at equal times the higher key wins. For one item this puts Enter (low
// bits 4) before Stay (2) and Exit (1).
bool ForwardOrder(const GraphEventData& a, const GraphEventData& b) {
    if (a.eventTime != b.eventTime) return a.eventTime < b.eventTime;
    return a.priority > b.priority;
}
// Only the time comparison is reversed. Events queued for backward play already carry keys built
// from the sibling index, so at equal times sibling 1 (1 << 8) precedes sibling 0.
bool BackwardOrder(const GraphEventData& a, const GraphEventData& b) {
    if (a.eventTime != b.eventTime) return a.eventTime > b.eventTime;
    return a.priority > b.priority;
}

}  // namespace

VANTOR_STATE(kDirectorPlayerState, "DirectorPlayer", directorPlayerState);

VANTOR_DEFINE_TYPE(DirectorPlayer, "DirectorPlayer")
void DirectorPlayer::Bind(engine::ClassBuilder<DirectorPlayer>& b) {
    using P = DirectorPlayer;
    using CoreFoundation::IPlayable;
    BindStore<P>(b);
    b.Implements<IPlayable>()
        .Field("autoPlay", &P::autoPlay)
        .Field("loopMode", &P::loopMode)
        .Field("updateMethod", &P::updateMethod)
        .Field("stopMethod", &P::stopMethod)
        .Field("deactiveMethod", &P::deactiveMethod)
        .Field("scaleTime", &P::scaleTime)
        .Field("restore", &P::restore)
        .Field("duration", &P::duration)
        .Field("playbackSpeed", &P::playbackSpeed)
        .Field("showDirector", &P::showDirector)
        .Property("CustomData", &P::CustomData, &P::SetCustomData)
        .Property(
            "PlayMask", [](P& p) { return int64_t(p.PlayMask()); }, [](P& p, int64_t m) { p.SetPlayMask(uint32_t(m)); })
        .Property("Duration", &P::Duration, &P::SetDuration)
        .Property("PlaybackTime", &P::PlaybackTime)
        .Property("PlaybackSpeed", &P::PlaybackSpeed, &P::SetPlaybackSpeed)
        .Property("LoopMode", &P::GetLoopMode, &P::SetLoopMode)
        .Property("IsPlaying", &P::IsPlaying)
        .Property("IsPaused", &P::IsPaused)
        .Property("IsInitialized", &P::IsInitialized, &P::SetIsInitialized)
        .Property("Name", &P::Name, &P::SetName)
        .Property("Id", &P::Id)
        .Property(
            "AutoPlay", [](P& p) { return p.autoPlay; }, [](P& p, bool v) { p.autoPlay = v; })
        .Property(
            "StopMethod", [](P& p) { return p.stopMethod; }, [](P& p, DirectorStopMethod v) { p.stopMethod = v; })
        .Property(
            "DeactiveMethod", [](P& p) { return p.deactiveMethod; },
            [](P& p, DirectorDeactiveMethod v) { p.deactiveMethod = v; })
        .Property(
            "IsRestore", [](P& p) { return p.restore; }, [](P& p, bool v) { p.restore = v; })
        .Property("IsScaleTime", &P::IsScaleTime)
        .Property("PreviewMode", &P::PreviewMode, &P::SetPreviewMode)
        .Property("LastPlaybackTime", &P::LastPlaybackTime)
        .StaticProperty<float>("GlobalTimeScale", &P::GlobalTimeScale, &P::SetGlobalTimeScale)
        .Property("Groups",
                  [](P& p) {
                      std::vector<DirectorGroup*> out;
                      for (auto& g : p.Groups())
                          if (g) out.push_back(g.get());
                      return out;
                  })
        .Method("Initialize", [](P& p) { return p.Initialize(); })
        .Method("Shutdown", [](P& p) { return p.Shutdown(); })
        .Method("Play", [](P& p) { p.Play(); })
        .Method("Pause", [](P& p) { p.Pause(); })
        .Method("Resume", [](P& p) { p.Resume(); })
        .Method("Skip", [](P& p) { p.Skip(); })
        .Method("Goto", [](P& p, float t) { p.Goto(t); })
        .Method("Stop", [](P& p) { p.Stop(); })
        .Method("Tick", [](P& p, float dt) { p.Tick(dt); })
        .Method("Refresh", [](P& p) { p.Refresh(); })
        .Method("Optimize", [](P& p) { p.Optimize(); })
        .Method("Bake", [](P& p) { p.Bake(); })
        .Method("Preload", [](P& p) { p.Preload(); })
        .Method("GetDeltaTime", [](P& p) { return p.GetDeltaTime(); })
        .Method("GetDeltaTime", [](P& p, float t) { return p.GetDeltaTime(t); })
        .Event(
            "Finished",
            [](P& p, const engine::CallablePtr& f) {
                if (f) p.finished_.Add(FinishedHandler(f));
            },
            [](P& p, const engine::CallablePtr& f) {
                if (f) p.finished_.Remove(FinishedHandler(f));
            });
}

// A script handler of Finished: called with the player that finished.
CoreFoundation::Delegate<void(CoreFoundation::IPlayable*)> DirectorPlayer::FinishedHandler(
    const engine::CallablePtr& f) {
    return CoreFoundation::Delegate<void(CoreFoundation::IPlayable*)>::Script(f, [f](CoreFoundation::IPlayable* p) {
        // The delegate passes the IPlayable interface, so the player is recovered by a cast; a
        // different kind of playable would arrive as a null object. Whatever the script returns is
        // discarded.
        engine::Variant args[1] = {
            engine::Variant(static_cast<const engine::Object*>(dynamic_cast<DirectorPlayer*>(p)))};
        std::vector<engine::Variant> results;
        f->Invoke(std::span<const engine::Variant>(args, 1), results);
    });
}

DirectorPlayer::DirectorPlayer() = default;
DirectorPlayer::~DirectorPlayer() = default;

float DirectorPlayer::GlobalTimeScale() { return DirectorPlayerS().globalTimeScale; }
void DirectorPlayer::SetGlobalTimeScale(float scale) { DirectorPlayerS().globalTimeScale = scale; }

// An unset speed counts as 1; SetPlaybackSpeed creates the value on first use.
float DirectorPlayer::PlaybackSpeed() const { return playbackSpeed ? playbackSpeed->Value() : 1.0f; }
void DirectorPlayer::SetPlaybackSpeed(float speed) {
    if (!playbackSpeed) playbackSpeed = std::make_shared<CoreFoundation::NFloat>(speed);
    else playbackSpeed->set_Value(speed);
}

std::string DirectorPlayer::Name() const { return gameObject() ? gameObject()->name() : name(); }
void DirectorPlayer::SetName(const std::string& n) {
    if (gameObject()) gameObject()->set_name(n);
}

std::vector<engine::Ref<DirectorGroup>> DirectorPlayer::Groups() { return hasOptimized_ ? groupsCache_ : GetGroups(); }

template <class F>
void DirectorPlayer::ForEachGroup(F&& f) {
    // Once optimised, the cached list is used and destroyed groups, whose references are null, are
    // skipped. Before that, each call scans again.
    if (hasOptimized_) {
        for (size_t i = 0; i < groupsCache_.size(); ++i)
            if (DirectorGroup* g = groupsCache_[i].get()) f(*g);
        return;
    }
    for (const auto& r : GetGroups())
        if (DirectorGroup* g = r.get()) f(*g);
}

float DirectorPlayer::GetDeltaTime() const {
    return (scaleTime ? engine::Time::deltaTime() : engine::Time::unscaledDeltaTime()) * GlobalTimeScale();
}

// The step needed to reach `newTime`, limited to the timeline: at time 2 of 5, asking for 9 gives
// 3, and asking for -1 gives -2.
float DirectorPlayer::GetDeltaTime(float newTime) const { return std::clamp(newTime, 0.0f, duration) - playbackTime_; }

// ---- component lifecycle ----

void DirectorPlayer::Awake() {
    // A zero duration would make start and end the same time, and the Loop branch of Tick() would
    // then call itself without end.
    if (duration < 0.01f) duration = 0.01f;
    Initialize();
}

void DirectorPlayer::Start() {
    if (autoPlay) Play();
}

void DirectorPlayer::FrameTick() {
    // Advance() records the frame number, so a player already ticked this frame, for instance by
    // Play(), is not moved a second time.
    if (state_ == DirectorState::Playing && engine::Time::frameCount() != frameCount_) Tick(GetDeltaTime());
}

void DirectorPlayer::Update() {
    if (updateMethod == DirectorUpdateMethod::PerFrame) FrameTick();
}

void DirectorPlayer::LateUpdate() {
    if (updateMethod == DirectorUpdateMethod::AfterFrame) FrameTick();
}

void DirectorPlayer::OnEnable() {
    if (deactiveMethod == DirectorDeactiveMethod::Nothing || !isInitialized_) return;
    if (state_ != DirectorState::Playing) Play();
    // Comes after Play(), which resets the next time itself. Goto only stores the time, so a
    // player that was still running rewinds at its next tick.
    if (deactiveMethod == DirectorDeactiveMethod::Restart) Goto(0);
}

void DirectorPlayer::OnDisable() {
    if (deactiveMethod == DirectorDeactiveMethod::Stop) Stop();
}

void DirectorPlayer::OnDestroy() {
    // Set first, because Shutdown() may call Stop(), and OnFinished must then neither deactivate
    // nor destroy the node.
    destroying_ = true;
    Shutdown();
}

// ---- operations ----

bool DirectorPlayer::Initialize() {
    // Groups get no parent, which makes them the roots of the chains that keys and conditions
    // follow. Optimize() has to come after this because it reads those links; on a repeated
    // initialisation it returns at once.
    ForEachGroup([this](DirectorGroup& g) { g.Initialize(this, nullptr); });
    Optimize();
    isInitialized_ = true;
    return true;
}

bool DirectorPlayer::Shutdown() {
    // Items and groups are stopped before the groups shut down.
    if (state_ != DirectorState::Inactive) Stop();
    ForEachGroup([](DirectorGroup& g) { g.Shutdown(); });
    isInitialized_ = false;
    return true;
}

void DirectorPlayer::Optimize() {
    if (hasOptimized_) return;
    groupsCache_ = GetGroups();
    // Set before the groups are optimised and the graphs collected, so that ForEachGroup already
    // uses the cache.
    hasOptimized_ = true;
    for (auto& g : groupsCache_)
        if (g) g->Optimize();
    CollectGraphList();
}

void DirectorPlayer::CollectGraphList() {
    std::vector<DirectorGraph*> graphs;
    ForEachGroup([&graphs](DirectorGroup& g) { g.GetGraphList(graphs); });
    positiveGraphList_.assign(graphs.begin(), graphs.end());
    negativeGraphList_ = positiveGraphList_;
    // A destroyed item counts as time 0, which keeps the comparison valid.
    auto time = [](const engine::Ref<DirectorGraph>& g) { return g ? g->firetime : 0.0f; };
    // The stable sort keeps tree order among items with equal fire times. Play() walks this
    // ascending list and Stop() the descending one; later changes to a fire time do not re-sort
    // either.
    std::stable_sort(positiveGraphList_.begin(), positiveGraphList_.end(),
                     [&](auto& a, auto& b) { return time(a) < time(b); });
    std::stable_sort(negativeGraphList_.begin(), negativeGraphList_.end(),
                     [&](auto& a, auto& b) { return time(a) > time(b); });
    // Room for a tick that crosses every item (Enter, Stay, Exit) and one more event each, so that
    // ticks queue and dispatch without growing the queue.
    const size_t room = positiveGraphList_.size() * 4 + 16;
    // Both the pending list and the first buffer are reserved, because DispatchEvents swaps them.
    // Ten items give room for 56 events.
    graphEventList_.reserve(room);
    if (dispatchBuffers_.empty()) dispatchBuffers_.resize(1);
    dispatchBuffers_[0].reserve(room);
}

void DirectorPlayer::Play() {
    if (!isInitialized_) {
        CoreFoundation::Log::Warning("The play effects have not been initialized.");
        return;
    }
    // A paused player is not restarted here; it continues through Resume().
    if (state_ != DirectorState::Inactive) return;
    playbackTime_ = nextFrameTime_ = 0;
    // Without optimisation the tree may have changed since the last run, so the items are
    // collected anew each time, and baking below is repeated for the same reason.
    if (!hasOptimized_) CollectGraphList();
    ForEachGroup([](DirectorGroup& g) {
        if (g.ValidPlayMask()) g.OnPlay();
    });
    for (size_t i = 0; i < positiveGraphList_.size(); ++i)
        if (DirectorGraph* g = positiveGraphList_[i].get(); g && g->ValidPlayMask()) g->OnPlay();
    if (!hasOptimized_) Bake();
    // Both values must be set before the tick: Tick() returns unless hasBeenPlayed_ is true, and
    // the dispatch loop runs only while the state is not Inactive.
    hasBeenPlayed_ = true;
    state_ = DirectorState::Playing;
    Tick(kFirstDelta);
}

void DirectorPlayer::Advance(float to) {
    lastPlaybackTime_ = playbackTime_;
    playbackTime_ = to;
    // -1 means that no time has been requested. Requested times are clamped to 0 or more, so
    // Tick() can tell the two apart.
    nextFrameTime_ = -1;
    frameCount_ = engine::Time::frameCount();
    const float t = playbackTime_;
    // Ticking the groups only queues events. They are dispatched afterwards, so they run in time
    // order across tracks; a step of zero length counts as forward.
    ForEachGroup([t](DirectorGroup& g) { g.Tick(t); });
    DispatchEvents(lastPlaybackTime_ <= playbackTime_);
}

// `deltaTime` sets the time for the next tick, not for this one: this call processes the time
// stored earlier.
void DirectorPlayer::Tick(float deltaTime) {
    if (!hasBeenPlayed_) return;
    const float speed = PlaybackSpeed();
    // At speed 0 nothing is processed, and a time stored by Goto() stays pending.
    if (speed == 0) return;
    if (tickDepth_ >= kMaxDispatchDepth) {
        CoreFoundation::Log::Error("DirectorPlayer: ticks nested too deep in event callbacks of " + Name());
        return;
    }
    ++tickDepth_;
    Advance(nextFrameTime_);
    --tickDepth_;
    if (nextFrameTime_ != -1) return;  // an event asked for a time (Goto, Stop, a nested tick)

    using CoreFoundation::LoopMode;
    // Exact comparison works because std::clamp returns the duration itself when the step
    // overshoots.
    if (playbackTime_ == duration) {
        switch (loopMode) {
            case LoopMode::Once: Stop(); return;
            case LoopMode::Loop:
                if (speed > 0) {
                    // The wrap is processed in the same call, so the end and the start are both
                    // visited without waiting a frame.
                    nextFrameTime_ = 0;
                    Tick(kFirstDelta);
                    return;
                }
                break;
            // Only the direction flips here; the step below then leads back from the end, for
            // example from 5 to 4.9 with speed 1 and a delta of 0.1.
            case LoopMode::PingPong: playbackDirection_ = -1; break;
            case LoopMode::Clamp: break;
        }
    } else if (playbackTime_ == 0 && (speed < 0 || loopMode == LoopMode::PingPong)) {
        switch (loopMode) {
            case LoopMode::Once:
            case LoopMode::Clamp:
                // Once and Clamp reach this point only at negative speed. They pause at the start
                // instead of stopping, so Finished is not raised.
                Pause();
                nextFrameTime_ = 0;
                return;
            case LoopMode::Loop: nextFrameTime_ = duration; return;
            case LoopMode::PingPong: playbackDirection_ = 1; break;
        }
    }
    const float dir = loopMode == LoopMode::PingPong ? playbackDirection_ : 1.0f;
    // With time 1, speed 2 and a delta of 0.02 the next time is 1.04. Clamping makes both ends
    // land exactly, which the tests above rely on.
    nextFrameTime_ = std::clamp(playbackTime_ + speed * deltaTime * dir, 0.0f, duration);
}

void DirectorPlayer::DispatchEvents(bool forward) {
    if (!isInitialized_) {
        CoreFoundation::Log::Warning("The event effects have not been initialized.");
        return;
    }
    // Each nesting level has its own buffer, so a tick inside a callback does not disturb the
    // events its caller is still walking through.
    const size_t depth = size_t(dispatchDepth_);
    if (depth >= size_t(kMaxDispatchDepth)) {
        // Beyond the limit the queued events are dropped instead of being left for a later
        // dispatch.
        graphEventList_.clear();
        return;
    }
    if (dispatchBuffers_.size() <= depth) dispatchBuffers_.resize(depth + 1);
    dispatchBuffers_[depth].clear();
    // After the swap the pending list is empty, so whatever the callbacks queue is kept apart from
    // the events being sorted.
    std::swap(graphEventList_, dispatchBuffers_[depth]);
    {
        auto& queue = dispatchBuffers_[depth];
        std::sort(queue.begin(), queue.end(), forward ? ForwardOrder : BackwardOrder);
    }
    ++dispatchDepth_;
    size_t i = 0;
    // A callback that stops the player ends the loop, and the remaining events are discarded
    // below.
    while (state_ != DirectorState::Inactive) {
        // By index into this depth's own buffer: callbacks may queue, tick or stop meanwhile.
        std::vector<GraphEventData>& queue = dispatchBuffers_[depth];
        if (i >= queue.size()) {
            if (graphEventList_.empty()) break;
            // Queued by the callbacks themselves: visited in the order they were queued.
            queue.insert(queue.end(), graphEventList_.begin(), graphEventList_.end());
            graphEventList_.clear();
            continue;
        }
        // Copied, so the event stays valid whatever the callback does to the buffers.
        const GraphEventData e = queue[i++];
        if (!e.owner) continue;  // destroyed since it was queued
        // The second callback form receives time local to the item: an event at 3.5 on an item
        // starting at 3 passes 0.5.
        if (e.callback1) (*e.callback1)();
        else if (e.callback2) (*e.callback2)(e.eventTime - e.firetime);
    }
    --dispatchDepth_;
    dispatchBuffers_[depth].clear();
    graphEventList_.clear();
}

void DirectorPlayer::Stop() {
    // A player that is not running only has its flags reset; no items are stopped and Finished is
    // not raised.
    if (!hasBeenPlayed_ || state_ == DirectorState::Inactive) {
        hasBeenPlayed_ = false;
        state_ = DirectorState::Inactive;
        return;
    }
    // Items stop before their groups, those with the latest fire time first, and regardless of the
    // play mask.
    for (size_t i = 0; i < negativeGraphList_.size(); ++i)
        if (DirectorGraph* g = negativeGraphList_[i].get()) g->Stop();
    ForEachGroup([](DirectorGroup& g) { g.Stop(); });
    hasBeenPlayed_ = false;
    // The run is fully reset before the handlers are called, so a Finished handler sees an
    // inactive player and may call Play() again.
    state_ = DirectorState::Inactive;
    playbackDirection_ = 1;
    // The next time becomes 0, not -1, so a Tick() whose callback stopped the player returns
    // before its loop handling.
    playbackTime_ = nextFrameTime_ = lastPlaybackTime_ = 0;
    // In preview mode the stop is silent: no Finished event, and the node is neither disabled nor
    // destroyed.
    if (previewMode_) return;
    finished_(this);
    OnFinished();
}

void DirectorPlayer::OnFinished() {
    engine::GameObject* node = gameObject();
    if (!node || destroying_) return;
    switch (stopMethod) {
        case DirectorStopMethod::Nothing: break;
        case DirectorStopMethod::Disable: node->SetActive(false); break;
        case DirectorStopMethod::Destroy: engine::Destroy(node); break;
    }
}

void DirectorPlayer::Pause() {
    if (!isInitialized_) {
        CoreFoundation::Log::Warning("The pause effects have not been initialized.");
        return;
    }
    if (state_ != DirectorState::Playing) return;
    ForEachGroup([](DirectorGroup& g) {
        // Groups that are inactive or masked out are not told about the pause.
        if (g.Condition()) g.OnPause();
    });
    state_ = DirectorState::Paused;
}

void DirectorPlayer::Resume() {
    if (!isInitialized_) {
        CoreFoundation::Log::Warning("The resume effects have not been initialized.");
        return;
    }
    if (state_ != DirectorState::Paused) return;
    ForEachGroup([](DirectorGroup& g) {
        if (g.Condition()) g.OnResume();
    });
    // No tick happens here; playback goes on from the stored next time.
    state_ = DirectorState::Playing;
}

void DirectorPlayer::Skip() {
    if (!isInitialized_) {
        CoreFoundation::Log::Warning("The skip effects have not been initialized.");
        return;
    }
    if (!hasBeenPlayed_ || state_ == DirectorState::Inactive) return;
    // Jumping straight to the end still dispatches the events in between, and bypasses the loop
    // handling, so a looping player stops too. If a callback already stopped it, the Stop() below
    // returns early.
    if (playbackTime_ != duration) Advance(duration);
    Stop();
}

// Only stores the target. The next Tick() moves there, a call from an event callback replaces the
// normal step, and a call before Play() is lost because Play() resets the time.
void DirectorPlayer::Goto(float playbackTime) { nextFrameTime_ = std::clamp(playbackTime, 0.0f, duration); }

void DirectorPlayer::Refresh() {
    if (!isInitialized_) {
        CoreFoundation::Log::Warning("The refresh effects have not been initialized.");
        return;
    }
    if (!hasOptimized_) {
        CoreFoundation::Log::Warning("Only after optimization can be executed.");
        return;
    }
    for (auto& r : groupsCache_)
        if (DirectorGroup* g = r.get(); g && g->optimized) g->RefreshNow();
}

void DirectorPlayer::Bake() {
    ForEachGroup([](DirectorGroup& g) { g.Bake(); });
}

void DirectorPlayer::Preload() {
    ForEachGroup([](DirectorGroup& g) { g.Preload(); });
    // The item list is filled by CollectGraphList, so before that has run only the groups are
    // preloaded.
    for (auto& r : positiveGraphList_)
        if (DirectorGraph* g = r.get()) g->Preload();
}

void DirectorPlayer::SetPreviewMode(bool on) {
    if (on == previewMode_) return;
    if (on) {
        // Remembers the state on entry so that leaving the preview can return to it; the playback
        // time is not saved.
        lastState_ = state_;
    } else if (state_ != lastState_) {
        switch (lastState_) {
            case DirectorState::Inactive: Stop(); break;
            case DirectorState::Playing:
                if (state_ == DirectorState::Inactive) Play();
                else Resume();
                break;
            case DirectorState::Paused:
                if (state_ == DirectorState::Playing) Pause();
                else Play();
                break;
        }
    }
    // Assigned last, so a Stop() made above while leaving the preview still counts as preview and
    // raises no Finished event.
    previewMode_ = on;
}

void DirectorPlayer::PushGraphEvent(DirectorGraph& owner, int32_t instanceId, float firetime, int32_t eventId,
                                    float eventTime, const std::function<void()>& callback, bool forward,
                                    uint32_t priority) {
    // The address of the callback is stored along with a reference to its owner, which dispatch
    // checks before calling. The two overloads each fill one callback pointer and leave the other
    // null.
    graphEventList_.push_back(
        {instanceId, forward, eventTime, priority, eventId, firetime, &callback, nullptr, &owner});
}

void DirectorPlayer::PushGraphEvent(DirectorGraph& owner, int32_t instanceId, float firetime, int32_t eventId,
                                    float eventTime, const std::function<void(float)>& callback, bool forward,
                                    uint32_t priority) {
    graphEventList_.push_back(
        {instanceId, forward, eventTime, priority, eventId, firetime, nullptr, &callback, &owner});
}

bool DirectorPlayer::ContainsGraphEvent(int32_t instanceId, float eventTime, int32_t eventId) const {
    // Looks only at the pending list; events already swapped into a dispatch buffer are not found.
    // Times are compared exactly, which suits dependents because they are queued with the same
    // value.
    for (const GraphEventData& e : graphEventList_)
        if (e.eventTime == eventTime && e.instanceId == instanceId && e.eventId == eventId) return true;
    return false;
}

}  // namespace vantor::director
