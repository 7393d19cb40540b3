/*
 * Brackets an animator state's entry with a snapshot and a reset of chosen parameters, the
 * listener calls running in between. Entry also records the state and zeroes the loop count;
 * updates compare against both to spot a new loop, and exit only forwards. The listener list and
 * the parameter list are fetched on first need and then reused.
 */
#include "render/scene/StatixEventDispatcher.h"

#include <algorithm>
#include <cmath>

#include "engine/core/TypeRegistry.h"

namespace vantor::render {

using engine::AnimatorControllerParameterType;
using Type = AnimatorControllerParameterType;

// The manager is asked once; the list it gives, or the empty one made here when it gives none,
// answers later calls whatever animator is passed.
CoreFoundation::StatixListenerList& StatixEventDispatcher::Listeners(engine::Animator* animator) {
    if (!eventListenerList_) {
        eventListenerList_ = CoreFoundation::StatixEventManager::GetListeners(animator);
        if (!eventListenerList_) eventListenerList_ = std::make_shared<CoreFoundation::StatixListenerList>();
    }
    return *eventListenerList_;
}

bool StatixEventDispatcher::Listed(const std::string& name) const {
    return std::find(resetParams.begin(), resetParams.end(), name) != resetParams.end();
}

// Has to run before the listeners do. The maps are emptied first, so Reset compares only against
// the values of this entry.
void StatixEventDispatcher::Store(engine::Animator* animator) {
    tempIntMap_.clear();
    tempFloatMap_.clear();
    tempBoolMap_.clear();
    if (!haveParameters_) {
        parameters_ = animator->parameters();
        haveParameters_ = true;
    }
    for (const auto& p : parameters_) {
        if (!Listed(p.name)) continue;
        switch (p.type) {
            case Type::Float: tempFloatMap_[p.nameHash] = animator->GetFloat(p.nameHash); break;
            case Type::Int: tempIntMap_[p.nameHash] = animator->GetInteger(p.nameHash); break;
            case Type::Bool: tempBoolMap_[p.nameHash] = animator->GetBool(p.nameHash); break;
            default: break;  // triggers are not kept
        }
    }
}

// A listed value still equal to its snapshot goes to zero or false. With 3 stored, a listener's 5
// stays 5, while an untouched 3 becomes 0, as does a 3 that a listener wrote again.
void StatixEventDispatcher::Reset(engine::Animator* animator) {
    for (const auto& p : parameters_) {
        if (!Listed(p.name)) continue;
        switch (p.type) {
            case Type::Float:
                if (auto it = tempFloatMap_.find(p.nameHash);
                    it != tempFloatMap_.end() && animator->GetFloat(p.nameHash) == it->second)
                    animator->SetFloat(p.nameHash, 0);
                break;
            case Type::Int:
                if (auto it = tempIntMap_.find(p.nameHash);
                    it != tempIntMap_.end() && animator->GetInteger(p.nameHash) == it->second)
                    animator->SetInteger(p.nameHash, 0);
                break;
            case Type::Bool:
                if (auto it = tempBoolMap_.find(p.nameHash);
                    it != tempBoolMap_.end() && animator->GetBool(p.nameHash) == it->second)
                    animator->SetBool(p.nameHash, false);
                break;
            default: break;
        }
    }
}

void StatixEventDispatcher::OnStateEnter(engine::Animator* animator, const engine::AnimatorStateInfo& info, int layer) {
    lastLoopCount_ = 0;
    lastStateInfo_ = info;
    if (info.tagHash == IgnoreHash() || !animator) return;
    auto& listeners = Listeners(animator);
    Store(animator);
    // Walks a copy, so a listener that adds or removes entries during the call can't invalidate
    // the iteration.
    for (CoreFoundation::IStatixEventListener* l : CoreFoundation::StatixListenerList(listeners))
        l->OnStateEnter(animator, info, layer);
    Reset(animator);
}

void StatixEventDispatcher::OnStateUpdate(engine::Animator* animator, const engine::AnimatorStateInfo& info,
                                          int layer) {
    // The loop count belongs to the last entered state, so updates for a different one are
    // dropped.
    if (info.fullPathHash != lastStateInfo_.fullPathHash || !animator) return;
    // The loop number as authored content expects it: normalised time divided by the length.
    float q = info.length != 0 ? info.normalizedTime / info.length : 0;
    // With normalizedTime 5 and length 2, q is 2.5 and the loop number 2. Infinity and NaN become
    // 0 because casting them to int is undefined.
    int n = std::isfinite(q) ? int(q) : 0;
    // A jump from 1 to 3 gives one call, not two.
    if (n == lastLoopCount_) return;
    lastLoopCount_ = n;
    for (CoreFoundation::IStatixEventListener* l : CoreFoundation::StatixListenerList(Listeners(animator)))
        l->OnStateLoop(animator, info, layer);
}

void StatixEventDispatcher::OnStateExit(engine::Animator* animator, const engine::AnimatorStateInfo& info, int layer) {
    if (info.tagHash == IgnoreHash() || !animator) return;
    for (CoreFoundation::IStatixEventListener* l : CoreFoundation::StatixListenerList(Listeners(animator)))
        l->OnStateExit(animator, info, layer);
}

VANTOR_DEFINE_SYSTEM_TYPE(StatixEventDispatcher, "StatixEventDispatcher", engine::StateMachineBehaviour)
void StatixEventDispatcher::Bind(engine::ClassBuilder<StatixEventDispatcher>& b) {
    b.Field("resetParams", &StatixEventDispatcher::resetParams);
}

}  // namespace vantor::render
