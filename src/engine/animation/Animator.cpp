#include "engine/animation/Animator.h"

#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Time.h"

namespace vantor::engine {

int32_t Animator::StringToHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return static_cast<int32_t>(h);
}

void Animator::AddParameter(std::string name, AnimatorControllerParameterType type) {
    int32_t hash = StringToHash(name);
    if (Find(hash)) return;
    parameters_.push_back({std::move(name), hash, type});
    values_.push_back({hash, type});
}

Animator::Slot* Animator::Find(int32_t hash) {
    for (Slot& s : values_)
        if (s.hash == hash) return &s;
    return nullptr;
}
const Animator::Slot* Animator::Find(int32_t hash) const { return const_cast<Animator*>(this)->Find(hash); }

float Animator::GetFloat(int32_t hash) const {
    const Slot* s = Find(hash);
    return s ? s->f : 0;
}
void Animator::SetFloat(int32_t hash, float v) {
    if (Slot* s = Find(hash)) s->f = v;
}
int Animator::GetInteger(int32_t hash) const {
    const Slot* s = Find(hash);
    return s ? s->i : 0;
}
void Animator::SetInteger(int32_t hash, int v) {
    if (Slot* s = Find(hash)) s->i = v;
}
bool Animator::GetBool(int32_t hash) const {
    const Slot* s = Find(hash);
    return s && s->b;
}
void Animator::SetBool(int32_t hash, bool v) {
    if (Slot* s = Find(hash)) s->b = v;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int) const {
    AnimatorStateInfo info;
    if (current_ < 0 || current_ >= int(states.size())) return info;
    const AnimatorState& st = states[size_t(current_)];
    info.fullPathHash = StringToHash("Base Layer." + st.name);
    info.shortNameHash = StringToHash(st.name);
    info.tagHash = StringToHash(st.tag);
    info.length = st.length;
    info.normalizedTime = st.length > 0 ? time_ / st.length : 0;
    return info;
}

void Animator::Play(int stateIndex) {
    if (current_ >= 0 && current_ < int(states.size())) {
        AnimatorStateInfo info = GetCurrentAnimatorStateInfo();
        auto behaviours = states[size_t(current_)].behaviours;  // a behaviour may change the list
        for (auto& b : behaviours) b->OnStateExit(this, info, 0);
    }
    current_ = stateIndex >= 0 && stateIndex < int(states.size()) ? stateIndex : -1;
    time_ = 0;
    if (current_ < 0) return;
    AnimatorStateInfo info = GetCurrentAnimatorStateInfo();
    auto behaviours = states[size_t(current_)].behaviours;
    for (auto& b : behaviours) b->OnStateEnter(this, info, 0);
}

void Animator::Step(float deltaTime) {
    if (current_ < 0 || current_ >= int(states.size())) return;
    time_ += deltaTime;
    AnimatorStateInfo info = GetCurrentAnimatorStateInfo();
    auto behaviours = states[size_t(current_)].behaviours;
    for (auto& b : behaviours) b->OnStateUpdate(this, info, 0);
}

void Animator::Update() { Step(Time::deltaTime()); }

VANTOR_DEFINE_TYPE(Animator, "Animator")
void Animator::Bind(ClassBuilder<Animator>&) {}

VANTOR_DEFINE_SYSTEM_TYPE(StateMachineBehaviour, "StateMachineBehaviour", void)
void StateMachineBehaviour::Bind(ClassBuilder<StateMachineBehaviour>&) {}

}  // namespace vantor::engine
