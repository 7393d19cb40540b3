#pragma once
#include <memory>
#include <string>

#include "engine/core/TypeHooks.h"
#include "engine/curves/WrapMode.h"
#include "engine/scene/Behaviour.h"

namespace vantor::engine {

// The clip a clip component is playing: its asset path, where it is and how it wraps.
class AnimationState {
    VANTOR_SYSTEM_TYPE(AnimationState)
public:
    virtual ~AnimationState() = default;  // shared by reference
    std::string name;  // the clip's asset path
    float time = 0;  // seconds since the clip started
    float length = 0;  // the clip's length in seconds
    WrapMode wrapMode = WrapMode::Default;
    float speed = 1;
    bool loops() const { return wrapMode == WrapMode::Loop || wrapMode == WrapMode::PingPong; }
};

// Plays one clip at a time; its state advances by the frame's delta time while enabled.
class Animation final : public Behaviour {
    VANTOR_OBJECT(Animation, Behaviour)
public:
    Animation() = default;

    // Starts the clip at time 0 and answers its state.
    AnimationState* Play(const std::string& clipPath, float length, WrapMode wrap = WrapMode::Loop);
    void Stop() { state_.reset(); }
    AnimationState* playingState() const { return state_.get(); }
    const std::shared_ptr<AnimationState>& sharedState() const { return state_; }
    bool isPlaying() const { return state_ != nullptr; }

protected:
    void Update() override;

private:
    std::shared_ptr<AnimationState> state_;
};

}  // namespace vantor::engine
