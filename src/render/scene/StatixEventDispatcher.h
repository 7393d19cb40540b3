#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/animation/Animator.h"
#include "framework/application/StatixEventManager.h"

namespace vantor::render {

// On animator states: reports entry, loops and exit to the animator's listeners and clears the
// listed parameters on entry unless a listener changed them. States tagged "Ignore" are silent.
class StatixEventDispatcher : public engine::StateMachineBehaviour {
    VANTOR_SYSTEM_TYPE(StatixEventDispatcher)
public:
    static int32_t IgnoreHash() { return engine::Animator::StringToHash("Ignore"); }

    std::vector<std::string> resetParams;  // authored

    void OnStateEnter(engine::Animator* animator, const engine::AnimatorStateInfo& info, int layerIndex) override;
    void OnStateUpdate(engine::Animator* animator, const engine::AnimatorStateInfo& info, int layerIndex) override;
    void OnStateExit(engine::Animator* animator, const engine::AnimatorStateInfo& info, int layerIndex) override;

    int lastLoopCount() const { return lastLoopCount_; }

private:
    CoreFoundation::StatixListenerList& Listeners(engine::Animator* animator);
    bool Listed(const std::string& name) const;
    void Store(engine::Animator* animator);
    void Reset(engine::Animator* animator);

    engine::AnimatorStateInfo lastStateInfo_;
    int lastLoopCount_ = 0;
    std::vector<engine::AnimatorControllerParameter> parameters_;
    bool haveParameters_ = false;
    std::unordered_map<int32_t, int> tempIntMap_;
    std::unordered_map<int32_t, float> tempFloatMap_;
    std::unordered_map<int32_t, bool> tempBoolMap_;
    std::shared_ptr<CoreFoundation::StatixListenerList> eventListenerList_;
};

}  // namespace vantor::render
