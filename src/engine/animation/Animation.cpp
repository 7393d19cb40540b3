#include "engine/animation/Animation.h"

#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Time.h"

namespace vantor::engine {

AnimationState* Animation::Play(const std::string& clipPath, float length, WrapMode wrap) {
    state_ = std::make_shared<AnimationState>();
    state_->name = clipPath;
    state_->length = length;
    state_->wrapMode = wrap;
    return state_.get();
}

void Animation::Update() {
    if (state_) state_->time += Time::deltaTime() * state_->speed;
}

VANTOR_DEFINE_SYSTEM_TYPE(AnimationState, "AnimationState", void)
void AnimationState::Bind(ClassBuilder<AnimationState>& b) {
    b.Field("name", &AnimationState::name, PropNone)
        .Field("time", &AnimationState::time, PropNone)
        .Field("length", &AnimationState::length, PropNone)
        .Field("wrapMode", &AnimationState::wrapMode, PropNone)
        .Field("speed", &AnimationState::speed, PropNone);
}

VANTOR_DEFINE_TYPE(Animation, "Animation")
void Animation::Bind(ClassBuilder<Animation>& b) {
    b.Property("isPlaying", &Animation::isPlaying).Method("Stop", &Animation::Stop);
}

}  // namespace vantor::engine
