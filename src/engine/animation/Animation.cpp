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

void Animation::AddClip(const std::string& name, float length, WrapMode wrap) { clips_[name] = Clip{length, wrap}; }

bool Animation::Play(const std::string& name) {
    auto it = clips_.find(name);
    if (it == clips_.end()) return false;
    Play(name, it->second.length, it->second.wrap);
    return true;
}

void Animation::Rewind(const std::string& name) {
    if (state_ && state_->name == name) state_->time = 0;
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
    b.Property("isPlaying", &Animation::isPlaying)
        .Method("Stop", &Animation::Stop)
        .Method("AddClip", [](Animation& a, const std::string& name, float length) { a.AddClip(name, length); })
        .Method("Play", [](Animation& a, const std::string& name) { return a.Play(name); })
        .Method("Rewind", &Animation::Rewind)
        .Property("playingState", [](Animation& a) { return a.sharedState(); });
}

}  // namespace vantor::engine
