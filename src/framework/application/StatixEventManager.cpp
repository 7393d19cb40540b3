/*
 * Maps an animator's instance id to a shared list of raw listener pointers kept in runtime state.
 * AddListener creates the list on first use; lookups and removals never create one and accept a
 * null animator.
 */
#include "framework/application/StatixEventManager.h"

#include <algorithm>

#include "engine/core/RuntimeState.h"

namespace vantor::CoreFoundation {

namespace {
struct StatixState {
    std::unordered_map<int32_t, std::shared_ptr<StatixListenerList>> lists;  // by instance id
};
engine::StateSlot<StatixState> statixState;
std::unordered_map<int32_t, std::shared_ptr<StatixListenerList>>& Lists() {
    return statixState.Get("StatixEventManager").lists;
}
}  // namespace

VANTOR_STATE(kStatixState, "StatixEventManager", statixState);

std::shared_ptr<StatixListenerList> StatixEventManager::GetListeners(const engine::Animator* animator) {
    if (!animator) return nullptr;
    auto it = Lists().find(animator->GetInstanceID());
    return it == Lists().end() ? nullptr : it->second;
}

void StatixEventManager::AddListener(const engine::Animator* animator, IStatixEventListener* listener) {
    if (!animator || !listener) return;
    auto& list = Lists()[animator->GetInstanceID()];
    if (!list) list = std::make_shared<StatixListenerList>();
    // A listener is entered once however often it is added, so a single removal is enough.
    if (std::find(list->begin(), list->end(), listener) == list->end()) list->push_back(listener);
}

void StatixEventManager::RemoveListener(const engine::Animator* animator, IStatixEventListener* listener) {
    // Edits the shared list in place, so whoever holds it sees the removal. An emptied list stays
    // in the map for later additions.
    if (auto list = GetListeners(animator)) list->erase(std::remove(list->begin(), list->end(), listener), list->end());
}

}  // namespace vantor::CoreFoundation
