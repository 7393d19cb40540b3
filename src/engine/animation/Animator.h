#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimatorController.h"
#include "engine/core/Ref.h"
#include "engine/core/TypeHooks.h"
#include "engine/scene/Behaviour.h"

namespace vantor::engine {

class Animator;
class AnimationClip;

// What a state machine behaviour is told about the state it runs in; what scripts read of a layer.
struct AnimatorStateInfo {
    VANTOR_SYSTEM_TYPE(AnimatorStateInfo)
    int32_t fullPathHash = 0;  // hash of "<layer name>.<state name>"
    int32_t shortNameHash = 0;
    int32_t tagHash = 0;
    float normalizedTime = 0;  // time over length; keeps growing past 1
    float length = 0;  // seconds
    bool loop = false;
    bool IsName(const std::string& name) const;
    bool IsTag(const std::string& tag) const;
    bool operator==(const AnimatorStateInfo&) const = default;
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

// One state of a layer.
struct AnimatorState {
    std::string name;  // its full path is "<layer name>.<name>"
    std::string tag;
    float length = 1;  // seconds (the clip's length when it has one)
    std::vector<std::shared_ptr<StateMachineBehaviour>> behaviours;
    Ref<AnimationClip> clip{};  // its pose; none: a timer
    float speed = 1;
    bool loop = false;
    std::vector<AnimatorTransitionData> transitions{};
};

// A layer above the base one.
struct AnimatorLayer {
    std::string name;
    int32_t defaultState = 0;
    std::vector<AnimatorState> states;
};

// The state-machine animator: parameters (float, int, bool, trigger; by name or hash) and layers
// of states, each playing one state at a time, its clip posed on the node (higher layers over
// lower). Transitions leave a state when their conditions hold and their exit time is reached;
// a trigger they test is reset when they fire. A transition switches the state at once; over its
// duration the pose cross-fades from the state left (which plays on) to the new one. The states come from a controller
// asset (`controller`, loaded by Rebind) or are set by hand (`states` is the base layer, `layers`
// the ones above).
//
// The recorder: between StartRecording(frames) and StopRecording each Update stores a frame (the
// states and times of the layers and every parameter) at the recorder's time, which starts at
// `recorderStartTime` and advances by each step's delta. In playback, Update shows the frame at
// `playbackTime` (the last one at or before it) and calls no behaviours; it allocates nothing. When
// it stops, the animator goes back to what it was doing when the recording began (or, playing a
// recording back a second time, when that playback began); a Play meanwhile changes that, not the
// frames shown.
class Animator final : public Behaviour {
    VANTOR_OBJECT(Animator, Behaviour)
public:
    static constexpr float kNoTime = -std::numeric_limits<float>::infinity();
    static constexpr int kMaxRecordedFrames = 1 << 20;  // some 9.7 hours at 30 steps a second

    // A stable 32-bit hash of the name (FNV-1a).
    static int32_t StringToHash(std::string_view name);
    // The hash of "<a>.<b>" without building the string.
    static int32_t PathHash(std::string_view a, std::string_view b);

    // Asset path of the controller Rebind loads.
    std::string controller;
    void SetController(AnimatorController* c);
    AnimatorController* runtimeController() const { return controllerRef_.get(); }

    void AddParameter(std::string name, AnimatorControllerParameterType type);
    const std::vector<AnimatorControllerParameter>& parameters() const { return parameters_; }
    int parameterCount() const { return int(parameters_.size()); }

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

    std::string baseLayerName = "Base Layer";
    int32_t baseDefaultState = 0;
    std::vector<AnimatorState> states;  // the base layer
    std::vector<AnimatorLayer> layers;  // layers 1 and up
    int layerCount() const { return 1 + int(layers.size()); }
    const std::vector<AnimatorState>& StatesOf(int layer) const;
    const std::string& LayerName(int layer) const;

    // Leaves the base layer's playing state (its exit calls) and enters the state of that index at
    // time 0.
    void Play(int stateIndex);
    // Plays the state of that full-path or short-name hash on the layer, from `normalizedTime`
    // (kNoTime: from 0, and a state already playing goes on). An unknown hash or layer changes
    // nothing.
    void Play(int32_t stateHash, int layer, float normalizedTime = kNoTime);
    // Advances every layer by `deltaTime` seconds (or shows the recorded frame in playback).
    void Update(float deltaTime);
    void Step(float deltaTime) { Update(deltaTime); }
    // The base layer's playing state index, -1 for none.
    int currentState() const { return CurrentState(0); }
    int CurrentState(int layer) const;
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex = 0) const;
    bool IsInTransition(int layerIndex) const;
    // Reloads the controller (when one is named), resets the parameters to their defaults and puts
    // every layer in its default state at time 0.
    void Rebind();

    // The recorder.
    void StartRecording(int frameCount);
    void StopRecording();
    void StartPlayback();
    void StopPlayback();
    bool isRecording() const { return recording_; }
    bool isPlayingBack() const { return playback_; }
    float recorderStartTime = 0;
    float recorderStopTime = -1;  // below the start time: none yet; StopRecording sets it
    float playbackTime() const { return playbackTime_; }
    void set_playbackTime(float t) { playbackTime_ = t; }
    int recordedFrameCount() const { return frameCount_; }
    float RecordedFrameTime(int frame) const;

protected:
    void Awake() override;
    void Update() override;

private:
    struct Slot {
        int32_t hash;
        AnimatorControllerParameterType type;
        float f = 0;
        int i = 0;
        bool b = false;
    };
    struct LayerRun {
        int32_t current = -1;
        float time = 0;  // seconds in the state
        float transitionLeft = 0;
        float transitionLength = 0;
        int32_t previous = -1;  // the state the transition left, posed under the new one while it lasts
        float previousTime = 0;
    };
    Slot* Find(int32_t hash);
    const Slot* Find(int32_t hash) const;
    std::vector<AnimatorState>& MutableStatesOf(int layer);
    void EnsureRuns();
    void Enter(int layer, int32_t state, float time);
    void StepLayer(int layer, float dt);
    bool ConditionsHold(const AnimatorTransitionData& t) const;
    void ApplyPose();
    void RecordFrame(float time);
    void ShowFrame(float time);
    void ResetParameters();

    std::vector<AnimatorControllerParameter> parameters_;
    std::vector<Slot> values_;
    std::vector<LayerRun> runs_;
    Ref<AnimatorController> controllerRef_;
    // Recorded frames, flat: frameCount_ of them, capacity_ reserved.
    std::vector<float> frameTimes_;
    std::vector<LayerRun> frameLayers_;
    std::vector<Slot> frameValues_;
    // What the animator was doing when the playback started: back in force when it stops.
    std::vector<LayerRun> liveRuns_;
    std::vector<Slot> liveValues_;
    bool liveFromRecording_ = false;  // the live state was taken when the recording started
    int capacity_ = 0;
    int frameCount_ = 0;
    int recordedLayers_ = 0;
    int recordedValues_ = 0;
    float recordTime_ = 0;
    float playbackTime_ = 0;
    bool recording_ = false;
    bool playback_ = false;
};

}  // namespace vantor::engine

VANTOR_ENUM_TYPE(vantor::engine::AnimatorControllerParameterType, "AnimatorControllerParameterType",
                 {{"Float", vantor::engine::AnimatorControllerParameterType::Float},
                  {"Int", vantor::engine::AnimatorControllerParameterType::Int},
                  {"Bool", vantor::engine::AnimatorControllerParameterType::Bool},
                  {"Trigger", vantor::engine::AnimatorControllerParameterType::Trigger}})
