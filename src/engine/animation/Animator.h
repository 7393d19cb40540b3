#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/TypeHooks.h"
#include "engine/scene/Behaviour.h"

namespace vantor::engine {

class Animator;

enum class AnimatorControllerParameterType : int32_t { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

struct AnimatorControllerParameter {
    std::string name;
    int32_t nameHash = 0;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
};

// What a state machine behaviour is told about the state it runs in.
struct AnimatorStateInfo {
    int32_t fullPathHash = 0;
    int32_t shortNameHash = 0;
    int32_t tagHash = 0;
    float normalizedTime = 0;
    float length = 0;  // seconds
};

// Attached to states; the animator calls it when the state is entered, each frame it plays and
// when it is left.
class StateMachineBehaviour {
    VANTOR_SYSTEM_TYPE(StateMachineBehaviour)
public:
    virtual ~StateMachineBehaviour() = default;
    virtual void OnStateEnter(Animator* animator, const AnimatorStateInfo& info, int layerIndex) {}
    virtual void OnStateUpdate(Animator* animator, const AnimatorStateInfo& info, int layerIndex) {}
    virtual void OnStateExit(Animator* animator, const AnimatorStateInfo& info, int layerIndex) {}
};

// One state of the animator's single layer.
struct AnimatorState {
    std::string name;  // its full path is "Base Layer.<name>"
    std::string tag;
    float length = 1;  // seconds
    std::vector<std::shared_ptr<StateMachineBehaviour>> behaviours;
};

// The least animator: named parameters (by name or hash) and one layer of states played from a
// list, with their behaviours called on entry, every update and exit. No blending, no clips.
class Animator final : public Behaviour {
    VANTOR_OBJECT(Animator, Behaviour)
public:
    // A stable 32-bit hash of the name (FNV-1a).
    static int32_t StringToHash(std::string_view name);

    void AddParameter(std::string name, AnimatorControllerParameterType type);
    const std::vector<AnimatorControllerParameter>& parameters() const { return parameters_; }

    float GetFloat(int32_t hash) const;
    float GetFloat(std::string_view name) const { return GetFloat(StringToHash(name)); }
    void SetFloat(int32_t hash, float v);
    void SetFloat(std::string_view name, float v) { SetFloat(StringToHash(name), v); }
    int GetInteger(int32_t hash) const;
    int GetInteger(std::string_view name) const { return GetInteger(StringToHash(name)); }
    void SetInteger(int32_t hash, int v);
    void SetInteger(std::string_view name, int v) { SetInteger(StringToHash(name), v); }
    bool GetBool(int32_t hash) const;
    bool GetBool(std::string_view name) const { return GetBool(StringToHash(name)); }
    void SetBool(int32_t hash, bool v);
    void SetBool(std::string_view name, bool v) { SetBool(StringToHash(name), v); }
    void SetTrigger(std::string_view name) { SetBool(StringToHash(name), true); }
    void ResetTrigger(std::string_view name) { SetBool(StringToHash(name), false); }

    std::vector<AnimatorState> states;
    // Leaves the playing state (its exit calls) and enters the state of that index at time 0.
    void Play(int stateIndex);
    // Advances the playing state by `deltaTime` seconds and calls its behaviours' update.
    void Step(float deltaTime);
    int currentState() const { return current_; }
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex = 0) const;

protected:
    void Update() override;

private:
    struct Slot {
        int32_t hash;
        AnimatorControllerParameterType type;
        float f = 0;
        int i = 0;
        bool b = false;
    };
    Slot* Find(int32_t hash);
    const Slot* Find(int32_t hash) const;

    std::vector<AnimatorControllerParameter> parameters_;
    std::vector<Slot> values_;
    int current_ = -1;
    float time_ = 0;
};

}  // namespace vantor::engine
