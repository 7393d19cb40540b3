#pragma once
#include <map>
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

// Plays one clip at a time; its state advances by the frame's delta time while enabled. Clips
// may be added by name first and then played by that name.
class Animation final : public Behaviour {
    VANTOR_OBJECT(Animation, Behaviour)
public:
    Animation() = default;

    // Starts the clip at time 0 and answers its state.
    AnimationState* Play(const std::string& clipPath, float length, WrapMode wrap = WrapMode::Loop);
    // Adds (or replaces) a clip that Play(name) can start.
    void AddClip(const std::string& name, float length, WrapMode wrap = WrapMode::Loop);
    bool HasClip(const std::string& name) const { return clips_.count(name) != 0; }
    // Starts an added clip at time 0; false when no clip has that name.
    bool Play(const std::string& name);
    // Puts the playing clip back to its beginning when it has that name.
    void Rewind(const std::string& name);
    void Stop() { state_.reset(); }
    AnimationState* playingState() const { return state_.get(); }
    const std::shared_ptr<AnimationState>& sharedState() const { return state_; }
    bool isPlaying() const { return state_ != nullptr; }

protected:
    void Update() override;

private:
    struct Clip {
        float length = 0;
        WrapMode wrap = WrapMode::Loop;
    };
    std::map<std::string, Clip, std::less<>> clips_;
    std::shared_ptr<AnimationState> state_;
};

}  // namespace vantor::engine
