/*
 * Turns playback time into one-shot events: a tick compares the time with the item's firetime and
 * its last handled event, then queues the trigger or the reverse handler. The handler, not the
 * tick, checks the condition, moves the state and runs the hooks. A batch calls its children's
 * handlers directly when it fires, so their own firetimes play no part. Initialization must come
 * first, since it creates the callbacks that get queued.
 */
#include "director/DirectorAction.h"

#include <cmath>

#include "director/DirectorAttributes.h"
#include "director/DirectorClip.h"
#include "director/DirectorTrack.h"
#include "director/DirectorPlayer.h"
#include "director/DirectorServices.h"

namespace vantor::director {

VANTOR_DEFINE_TYPE(DirectorAction, "DirectorAction")
void DirectorAction::Bind(engine::ClassBuilder<DirectorAction>& b) {
    b.Field("deactive", &DirectorAction::deactive).Property("Triggered", &DirectorAction::Triggered);
}
VANTOR_DEFINE_TYPE(DirectorBatchAction, "DirectorBatchAction")
void DirectorBatchAction::Bind(engine::ClassBuilder<DirectorBatchAction>& b) {
    b.AddAttribute(std::make_shared<DirectorGraphAttribute>(
        "Misc/Batch Action", std::vector<const engine::TypeInfo*>{&DirectorTrack::StaticType()}));
    b.Property("Children", [](DirectorBatchAction& a) {
        std::vector<DirectorGraph*> out;
        for (auto& r : a.Children())
            if (r) out.push_back(r.get());
        return out;
    });
}
VANTOR_DEFINE_TYPE(DirectorDetachBindNode, "DirectorDetachBindNode")
void DirectorDetachBindNode::Bind(engine::ClassBuilder<DirectorDetachBindNode>& b) {
    b.AddAttribute(std::make_shared<DirectorGraphAttribute>(
        "Event/Detach Bind Node", std::vector<const engine::TypeInfo*>{&DirectorGlobalTrack::StaticType()}));
}

// The callbacks are tested as well as the flag because CollectEvent hands them on to be run, and
// calling an empty std::function throws.
bool DirectorAction::IsInitialized() const { return isInitialized && onTriggerCallback && onReverseCallback; }

void DirectorAction::OnInitialize() {
    DirectorGraph::OnInitialize();
    // ReverseExit means not triggered yet, the state from which CollectEvent queues a trigger.
    lastEventType = EventType::ReverseExit;
    onTriggerCallback = [this] { DoTrigger(); };
    onReverseCallback = [this] { DoReverse(); };
}

void DirectorAction::OnTick(float playbackTime) { CollectEvent(playbackTime); }

void DirectorAction::PushEvent(float eventTime) {
    // With a firetime of 2, an event at 2.005 passes the tolerance, while one at 2.02 is ignored.
    if (std::fabs(firetime - eventTime) < 0.01f) CollectEvent(eventTime);
}

// Reversed only when the time moved back past the firetime (or onto it going backwards): a tick
// that does not move, at a clamped end or with the clock frozen, leaves the action triggered.
void DirectorAction::CollectEvent(float t) {
    const float f = firetime;
    if (lastEventType == EventType::ReverseExit) {
        // The event carries the firetime, not the tick's time: going from 1.9 to 2.3 past a
        // firetime of 2 queues it at 2. If the condition blocks the handler, the state stays as it
        // was and the next tick past the firetime queues it again.
        if (t >= f) PushEvent(f, onTriggerCallback, EventType::Enter, true);
        return;
    }
    const bool backward = player && player->PlaybackTime() < player->LastPlaybackTime();
    if (t < f || (t == f && backward)) PushEvent(f, onReverseCallback, EventType::ReverseExit, false);
}

void DirectorAction::DoTrigger() {
    if (!Condition()) return;
    hasTouched = true;
    // Set before the hooks so Triggered() is already true inside OnTrigger, and because
    // DisableCheck receives this state.
    lastEventType = EventType::Enter;
    OnTrigger();
    OnCaching();
    DisableCheck(int32_t(lastEventType), int32_t(deactive), disabled);
}

void DirectorAction::DoReverse() {
    if (!Condition()) return;
    lastEventType = EventType::ReverseExit;
    // Cleared so a later OnStop does not run OnRestoring a second time.
    hasTouched = false;
    OnRestoring();
    OnReverse();
    DisableCheck(int32_t(lastEventType), int32_t(deactive), disabled);
}

void DirectorAction::OnStop() {
    DirectorGraph::OnStop();
    lastEventType = EventType::ReverseExit;
    if (hasTouched && player && (player->PreviewMode() || player->IsRestore())) {
        hasTouched = false;
        OnRestoring();
    }
    UndoDisable(disabled);
}

// Uses the cached list once optimized and otherwise scans the node on each call; empty refs are
// skipped either way.
template <class F>
void DirectorBatchAction::ForEachChild(F&& f) {
    if (optimized) {
        for (const auto& r : childrenCache)
            if (DirectorGraph* g = r.get()) f(*g);
        return;
    }
    for (const auto& r : ScanChildren<DirectorGraph>(gameObject()))
        if (DirectorGraph* g = r.get()) f(*g);
}

std::vector<engine::Ref<DirectorGraph>> DirectorBatchAction::Children() {
    return optimized ? childrenCache : ScanChildren<DirectorGraph>(gameObject());
}

void DirectorBatchAction::OnInitialize() {
    DirectorAction::OnInitialize();
    ForEachChild([this](DirectorGraph& g) { g.Initialize(player, this); });
}

// A child clip runs in a row: entered, one Stay with its own self time (its whole duration going
// forward, 0 going back, as a jump over it would give), left.
void DirectorBatchAction::OnTrigger() {
    ForEachChild([](DirectorGraph& g) {
        if (auto* a = dynamic_cast<DirectorAction*>(&g)) {
            a->DoTrigger();
        } else if (auto* c = dynamic_cast<DirectorClip*>(&g)) {
            c->DoEnter();
            c->DoStay(c->duration);
            c->DoExit();
        }
    });
}

void DirectorBatchAction::OnReverse() {
    // A list is needed to walk from the last child to the first. Counting down with i-- > 0 copes
    // with an empty list, and dynamic_cast of a null entry gives null, so that entry is skipped.
    std::vector<engine::Ref<DirectorGraph>> kids = Children();
    for (size_t i = kids.size(); i-- > 0;) {
        DirectorGraph* g = kids[i].get();
        if (auto* a = dynamic_cast<DirectorAction*>(g)) {
            a->DoReverse();
        } else if (auto* c = dynamic_cast<DirectorClip*>(g)) {
            c->DoReverseEnter();
            c->DoStay(0);
            c->DoReverseExit();
        }
    }
}

void DirectorBatchAction::OnPlay() {
    DirectorAction::OnPlay();
    ForEachChild([](DirectorGraph& g) { g.Play(); });
}

void DirectorBatchAction::OnStop() {
    // Children stop before the batch, so they restore and undo their disabling first.
    ForEachChild([](DirectorGraph& g) { g.Stop(); });
    DirectorAction::OnStop();
}

void DirectorBatchAction::OnShutdown() {
    DirectorAction::OnShutdown();
    ForEachChild([](DirectorGraph& g) { g.Shutdown(); });
}

void DirectorBatchAction::OnRefresh() {
    DirectorAction::OnRefresh();
    ForEachChild([](DirectorGraph& g) {
        if (g.optimized) g.RefreshNow();
    });
}

void DirectorBatchAction::OnConditionChanged(bool activated) {
    DirectorAction::OnConditionChanged(activated);
    ForEachChild([activated](DirectorGraph& g) { g.OnParentConditionChanged(activated); });
}

void DirectorBatchAction::OnOptimize() {
    if (optimized) return;
    childrenCache = ScanChildren<DirectorGraph>(gameObject());
    for (auto& r : childrenCache)
        if (r) r->Optimize();
    backwardPriority = GetBackwardPriority();
}

// Moving back past the firetime does not reattach anything, as the reverse hook is left empty.
void DirectorDetachBindNode::OnTrigger() {
    if (player) DirectorServices::Current().detach->DetachBindNode(player->CustomData());
}

}  // namespace vantor::director
