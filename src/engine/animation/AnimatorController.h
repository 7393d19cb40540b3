#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/TypeHooks.h"

namespace vantor::engine {

enum class AnimatorControllerParameterType : int32_t { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

struct AnimatorControllerParameter {
    std::string name;
    int32_t nameHash = 0;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

enum class AnimatorConditionMode : int32_t { If = 1, IfNot = 2, Greater = 3, Less = 4, Equals = 6, NotEqual = 7 };

struct AnimatorCondition {
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    int32_t parameterHash = 0;
    float threshold = 0;
};

// A way out of a state: taken when every condition holds and, with an exit time, once the state's
// normalised time has reached it. No conditions and no exit time: never taken.
struct AnimatorTransitionData {
    int32_t destination = -1;  // state index in the same layer
    std::vector<AnimatorCondition> conditions;
    float duration = 0;  // seconds the transition lasts (the animator reports it in transition)
    bool hasExitTime = false;
    float exitTime = 1;  // normalised
};

// One state of a controller layer as the file gives it.
struct AnimatorStateData {
    std::string name;
    std::string tag;
    std::string clip;  // asset path of its clip; empty: a timer of `length` seconds
    float length = 1;  // seconds, used when the state has no clip
    float speed = 1;
    bool loop = false;
    std::vector<AnimatorTransitionData> transitions;
};

struct AnimatorLayerData {
    std::string name;
    int32_t defaultState = 0;
    std::vector<AnimatorStateData> states;
};

// A state-machine asset: parameters and layers of states with their transitions. Read from
// ".controller" files (JSON, docs/content-format.md) in the resources folder and in bundles.
class AnimatorController final : public Object {
    VANTOR_OBJECT(AnimatorController, Object)
public:
    static constexpr size_t kMaxFileBytes = 4u << 20;
    static constexpr size_t kMaxParameters = 1024;
    static constexpr size_t kMaxLayers = 64;
    static constexpr size_t kMaxStates = 4096;  // per layer
    static constexpr size_t kMaxTransitions = 256;  // per state
    static constexpr size_t kMaxConditions = 64;  // per transition

    std::vector<AnimatorControllerParameter> parameters;
    std::vector<AnimatorLayerData> layers;

    // FormatError "<file>:<line>: <reason>" for anything out of shape or bounds.
    static std::unique_ptr<AnimatorController> Parse(std::string_view text, const std::string& fileName);
};

void RegisterAnimatorControllerDecoder();

}  // namespace vantor::engine
