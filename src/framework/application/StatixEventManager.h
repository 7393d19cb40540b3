#pragma once
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/animation/Animator.h"

namespace vantor::CoreFoundation {

// Told by the state dispatchers of an animator about state entry, exit and loops.
class IStatixEventListener {
public:
    virtual ~IStatixEventListener() = default;
    virtual void OnStateEnter(engine::Animator* animator, const engine::AnimatorStateInfo& info, int layerIndex) = 0;
    virtual void OnStateExit(engine::Animator* animator, const engine::AnimatorStateInfo& info, int layerIndex) = 0;
    virtual void OnStateLoop(engine::Animator* animator, const engine::AnimatorStateInfo& info, int layerIndex) = 0;
};

using StatixListenerList = std::vector<IStatixEventListener*>;  // not owned: listeners remove themselves

// Animation-state listeners per animator, the runtime's. A list handed out is shared: later
// registrations show.
class StatixEventManager {
public:
    static std::shared_ptr<StatixListenerList> GetListeners(const engine::Animator* animator);
    static void AddListener(const engine::Animator* animator, IStatixEventListener* listener);
    static void RemoveListener(const engine::Animator* animator, IStatixEventListener* listener);
};

}  // namespace vantor::CoreFoundation
