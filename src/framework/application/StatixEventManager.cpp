#include "framework/application/StatixEventManager.h"

#include <algorithm>

namespace vantor::CoreFoundation {

std::shared_ptr<StatixListenerList> StatixEventManager::GetListeners(const engine::Animator* animator) {
    if (!animator) return nullptr;
    auto it = lists_.find(animator->GetInstanceID());
    return it == lists_.end() ? nullptr : it->second;
}

void StatixEventManager::AddListener(const engine::Animator* animator, IStatixEventListener* listener) {
    if (!animator || !listener) return;
    auto& list = lists_[animator->GetInstanceID()];
    if (!list) list = std::make_shared<StatixListenerList>();
    if (std::find(list->begin(), list->end(), listener) == list->end()) list->push_back(listener);
}

void StatixEventManager::RemoveListener(const engine::Animator* animator, IStatixEventListener* listener) {
    if (auto list = GetListeners(animator)) list->erase(std::remove(list->begin(), list->end(), listener), list->end());
}

void StatixEventManager::ResetForTests() { lists_.clear(); }

}  // namespace vantor::CoreFoundation
