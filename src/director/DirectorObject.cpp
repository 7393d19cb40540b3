/*
 * Holds the rules common to all timeline nodes: when a node may run, where it sorts, which group
 * and target it belongs to, and how it moves from initialised to optimised. The results rest on
 * the chain of `parent` links set by Initialize(). Optimize() then stores the key and the group,
 * and from that point the accessors return the stored values.
 */
#include "director/DirectorObject.h"

#include "director/DirectorGroup.h"
#include "director/DirectorPlayer.h"
#include "framework/log/Log.h"

namespace vantor::director {

VANTOR_DEFINE_TYPE(DirectorObject, "DirectorObject")
void DirectorObject::Bind(engine::ClassBuilder<DirectorObject>& b) {
    b.Abstract()
        .Field("playMask", &DirectorObject::playMask)
        .Property("Parent", [](DirectorObject& o) { return o.parent; })
        .Property("Player", [](DirectorObject& o) { return o.player; })
        .Property("Target", [](DirectorObject& o) { return o.Target(); })
        .Property("PlayMask", &DirectorObject::PlayMask, &DirectorObject::SetPlayMask)
        .Property("ValidPlayMask", &DirectorObject::ValidPlayMask)
        .Property("Condition", [](DirectorObject& o) { return o.Condition(); })
        .Property("Priority", [](DirectorObject& o) { return int64_t(o.Priority()); })
        .Property("Optimized", &DirectorObject::Optimized)
        .Property("InRefreshing", &DirectorObject::InRefreshing)
        .Property("InStopping", &DirectorObject::InStopping)
        .Property("IsInitialized", &DirectorObject::IsInitialized)
        .Property("Ordinal", &DirectorObject::Ordinal);
}

VANTOR_DEFINE_TYPE(DirectorContainer, "DirectorContainer")
void DirectorContainer::Bind(engine::ClassBuilder<DirectorContainer>& b) { b.Abstract(); }

void DirectorObject::Tick(float playbackTime) {
    // Condition() reports a change before OnTick runs, so a reactivated node hears
    // OnConditionChanged(true) ahead of its first tick.
    if (ValidPlayMask() && Condition()) OnTick(playbackTime);
}

// One shared bit is enough: masks 6 and 2 match, 4 and 2 do not. A node without a player always
// passes.
bool DirectorObject::ValidPlayMask() const { return !player || (player->PlayMask() & playMask) != 0; }

bool DirectorObject::Condition() {
    // A masked-out node returns early without touching lastActivated, so a mask change alone is
    // not reported as a condition change.
    if (!ValidPlayMask()) return false;
    bool result = true;
    for (DirectorObject* n = this; n; n = n->parent) {
        engine::GameObject* node = n->gameObject();
        if (!node || !node->activeInHierarchy() || !n->enabled()) {
            result = false;
            break;
        }
    }
    if (result != lastActivated) {
        // Stored before the callback, so a nested Condition() call with the same result does not
        // report it twice.
        lastActivated = result;
        OnConditionChanged(result);
    }
    return result;
}

int DirectorObject::Ordinal() const {
    engine::GameObject* node = gameObject();
    return node ? node->transform()->GetSiblingIndex() : 0;
}

DirectorGroup* DirectorObject::GetGroup() {
    // The search starts at the node itself, so a group finds itself.
    for (DirectorObject* n = this; n; n = n->parent)
        if (auto* g = dynamic_cast<DirectorGroup*>(n)) return g;
    return nullptr;
}

engine::Transform* DirectorObject::Target() {
    DirectorGroup* g = optimized ? groupCache : GetGroup();
    // Only the nearest group counts: inside a folder group the target is null, even if an actor
    // group lies further out.
    auto* actor = dynamic_cast<DirectorActorGroup*>(g);
    return actor ? actor->GetTarget() : nullptr;
}

// Packs one 6-bit order field per level into a 26-bit key, the root highest, so that comparing
// keys compares tree positions from the top down. A track at index 1 in a root group at index 0
// gives 62 | 63 << 6 = 4094, shifted left by 14.
uint32_t DirectorObject::GetPriority() {
    uint32_t acc = 0;
    int levels = 0;
    for (DirectorObject* n = this; n; n = n->parent) {
        // Five nodes are accepted; a sixth logs an error and yields key 0, the lowest.
        if (levels == kMaxLevel) {
            CoreFoundation::Log::Exception(Error(CoreFoundation::Log::Format("Max level is {0}.", kMaxLevel)));
            return 0;
        }
        acc |= OrderField(n->Ordinal()) << (6 * levels);
        ++levels;
    }
    // Five levels fill 30 bits, and the general formula would shift by -4, which is undefined. The
    // right shift drops four bits of the deepest field, so siblings 0 and 1 (63 and 62) both
    // become 3 and tie.
    if (levels == kMaxLevel) return acc >> 4;
    return acc << (26 - 6 * levels);
}

void DirectorObject::Initialize(DirectorPlayer* owner, DirectorObject* parentNode) {
    // The links are set before OnInitialize because groups pass the player on to their children
    // there.
    parent = parentNode;
    player = owner;
    go = gameObject();
    OnInitialize();
    isInitialized = true;
}

void DirectorObject::Stop() {
    inStopping = true;
    OnStop();
    inStopping = false;
}

void DirectorObject::RefreshNow() {
    inRefreshing = true;
    OnRefresh();
    inRefreshing = false;
}

void DirectorObject::Refresh() {
    if (optimized) RefreshNow();
}

void DirectorObject::Optimize() {
    if (optimized) return;
    // The steps depend on this order: OnOptimize needs the flag still clear, the key and group are
    // computed from the live tree, and only then does the flag switch the accessors to the caches.
    // The refresh comes last and sees them filled. While the flag is set, reordering siblings no
    // longer changes the key.
    OnOptimize();
    priority = GetPriority();
    groupCache = GetGroup();
    optimized = true;
    RefreshNow();
}

}  // namespace vantor::director
