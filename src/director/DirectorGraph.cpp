/*
 * Implements what clips and actions share: sort keys, queueing of events in the player, and
 * switching the own node off and on. A tick reaches the concrete item through OnTick, and events
 * come back through PushEvent, which stores them in the player for a later sorted dispatch.
 * Entering an item can pull in its dependents at the same time.
 */
#include "director/DirectorGraph.h"

#include "director/DirectorPlayer.h"

namespace vantor::director {

VANTOR_DEFINE_TYPE(DirectorGraph, "DirectorGraph")
void DirectorGraph::Bind(engine::ClassBuilder<DirectorGraph>& b) {
    b.Abstract()
        .Field("firetime", &DirectorGraph::firetime)
        .Field("dependents", &DirectorGraph::dependents)
        .Property("Firetime", &DirectorGraph::Firetime, &DirectorGraph::SetFiretime)
        .Property("BackwardPriority", [](DirectorGraph& g) { return int64_t(g.BackwardPriority()); });
}

void DirectorGraph::Tick(float playbackTime) {
    // Only the play mask gates an item here. The base Tick also demands Condition(), which would
    // cut off an item whose own node DisableCheck has deactivated.
    if (ValidPlayMask()) OnTick(playbackTime);
}

void DirectorGraph::OnInitialize() {
    DirectorObject::OnInitialize();
    // The field is bound directly, so a stored negative value can get past the clamp in
    // SetFiretime.
    if (firetime < 0) firetime = 0;
    instanceId = GetInstanceID();
}

void DirectorGraph::OnOptimize() {
    DirectorObject::OnOptimize();
    backwardPriority = GetBackwardPriority();
}

uint32_t DirectorGraph::GetPriority() {
    uint32_t p = parent ? parent->Priority() : 0;
    // The item's order field sits in bits 8 to 13, leaving the low bits free for the event type
    // that Key() adds. Sibling 2 gives 61 << 8 = 15616, and sibling 0 gives 16128 and so sorts
    // first.
    return (OrderField(Ordinal()) << 8) | p;
}

uint32_t DirectorGraph::GetBackwardPriority() {
    uint32_t p = parent ? parent->Priority() : 0;
    // Only the item's own field is reversed, so later siblings sort first when playing backwards;
    // the parent's part stays the same as in GetPriority.
    return (IndexField(Ordinal()) << 8) | p;
}

void DirectorGraph::PushEvent(float eventTime, const std::function<void()>& callback, EventType type, bool forward) {
    if (!player) return;
    // The player keeps the address of `callback`, not a copy, so pass a member that lives until
    // dispatch. A lambda given here would become a temporary std::function and leave a dangling
    // pointer.
    player->PushGraphEvent(*this, instanceId, firetime, int32_t(type), eventTime, callback, forward,
                           Key(type, forward));
    // This runs after the own Enter is queued, so that two items depending on each other find it
    // through ContainsGraphEvent and do not queue each other endlessly.
    if (type == EventType::Enter) QueueDependents(eventTime);
}

void DirectorGraph::PushEvent(float eventTime, const std::function<void(float)>& callback, EventType type,
                              bool forward) {
    if (!player) return;
    player->PushGraphEvent(*this, instanceId, firetime, int32_t(type), eventTime, callback, forward,
                           Key(type, forward));
    if (type == EventType::Enter) QueueDependents(eventTime);
}

void DirectorGraph::QueueDependents(float eventTime) {
    const uint32_t own = Priority();
    for (size_t i = 0; i < dependents.size(); ++i) {
        DirectorGraph* d = dependents[i].get();
        if (!d || d == this || !d->player) continue;
        // Keys grow towards earlier siblings. On one track, with this item at index 2 (61 << 8), a
        // dependent at index 4 (59 << 8) is skipped and one at index 0 (63 << 8) goes on.
        if (d->Priority() < own) continue;
        if (player->ContainsGraphEvent(d->instanceId, eventTime, int32_t(EventType::Enter))) continue;
        d->PushEvent(eventTime);
    }
}

void DirectorGraph::DisableCheck(int32_t state, int32_t disablePoint, bool& disabled) {
    if (state != disablePoint) return;
    engine::GameObject* node = gameObject();
    if (!node) return;
    // Remembers whether the node was active before, so UndoDisable does not switch on a node that
    // something else had already turned off.
    disabled = node->activeSelf();
    node->SetActive(false);
}

void DirectorGraph::UndoDisable(bool& disabled) {
    if (!disabled) return;
    // Cleared before the node is activated, so a repeated or nested call does nothing.
    disabled = false;
    if (engine::GameObject* node = gameObject()) node->SetActive(true);
}

}  // namespace vantor::director
