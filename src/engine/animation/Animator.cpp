#include "engine/animation/Animator.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/animation/Animation.h"
#include "engine/animation/AnimationClip.h"
#include "engine/assets/AssetDecoders.h"
#include "engine/assets/JsonDocument.h"
#include "engine/assets/Resources.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Mathf.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/runtime/Console.h"

namespace vantor::engine {

namespace {

constexpr uint32_t kFnvBasis = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;

uint32_t FnvOver(uint32_t h, std::string_view s) {
    for (unsigned char c : s) {
        h ^= c;
        h *= kFnvPrime;
    }
    return h;
}

}  // namespace

int32_t Animator::StringToHash(std::string_view name) { return static_cast<int32_t>(FnvOver(kFnvBasis, name)); }

int32_t Animator::PathHash(std::string_view a, std::string_view b) {
    return static_cast<int32_t>(FnvOver(FnvOver(FnvOver(kFnvBasis, a), "."), b));
}

bool AnimatorStateInfo::IsName(const std::string& name) const {
    int32_t h = Animator::StringToHash(name);
    return h == fullPathHash || h == shortNameHash;
}
bool AnimatorStateInfo::IsTag(const std::string& tag) const { return Animator::StringToHash(tag) == tagHash; }

// ---- parameters ----

void Animator::AddParameter(std::string name, AnimatorControllerParameterType type) {
    int32_t hash = StringToHash(name);
    if (Find(hash)) return;
    AnimatorControllerParameter p;
    p.name = std::move(name);
    p.nameHash = hash;
    p.type = type;
    parameters_.push_back(std::move(p));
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

void Animator::ResetParameters() {
    for (size_t i = 0; i < values_.size(); ++i) {
        values_[i].f = parameters_[i].defaultFloat;
        values_[i].i = parameters_[i].defaultInt;
        values_[i].b = parameters_[i].defaultBool;
    }
}

// ---- layers and states ----

const std::vector<AnimatorState>& Animator::StatesOf(int layer) const {
    static const std::vector<AnimatorState> none;
    if (layer == 0) return states;
    if (layer < 0 || layer > int(layers.size())) return none;
    return layers[size_t(layer - 1)].states;
}

std::vector<AnimatorState>& Animator::MutableStatesOf(int layer) {
    return layer == 0 ? states : layers[size_t(layer - 1)].states;
}

const std::string& Animator::LayerName(int layer) const {
    static const std::string none;
    if (layer == 0) return baseLayerName;
    if (layer < 0 || layer > int(layers.size())) return none;
    return layers[size_t(layer - 1)].name;
}

void Animator::EnsureRuns() {
    if (runs_.size() != size_t(layerCount())) runs_.resize(size_t(layerCount()));
}

int Animator::CurrentState(int layer) const {
    if (layer < 0 || size_t(layer) >= runs_.size()) return -1;
    int32_t c = runs_[size_t(layer)].current;
    return c >= 0 && c < int32_t(StatesOf(layer).size()) ? c : -1;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    AnimatorStateInfo info;
    int c = CurrentState(layer);
    if (c < 0) return info;
    const AnimatorState& st = StatesOf(layer)[size_t(c)];
    info.fullPathHash = PathHash(LayerName(layer), st.name);
    info.shortNameHash = StringToHash(st.name);
    info.tagHash = StringToHash(st.tag);
    info.length = st.length;
    info.loop = st.loop;
    info.normalizedTime = st.length > 0 ? runs_[size_t(layer)].time / st.length : 0;
    return info;
}

bool Animator::IsInTransition(int layer) const {
    return layer >= 0 && size_t(layer) < runs_.size() && runs_[size_t(layer)].transitionLeft > 0;
}

void Animator::Enter(int layer, int32_t state, float time) {
    EnsureRuns();
    LayerRun& run = runs_[size_t(layer)];
    if (CurrentState(layer) >= 0) {
        AnimatorStateInfo info = GetCurrentAnimatorStateInfo(layer);
        auto behaviours = StatesOf(layer)[size_t(run.current)].behaviours;  // a behaviour may change the list
        for (auto& b : behaviours) b->OnStateExit(this, info, layer);
    }
    const auto& list = StatesOf(layer);
    run.current = state >= 0 && state < int32_t(list.size()) ? state : -1;
    run.time = time;
    run.transitionLeft = run.transitionLength = 0;
    run.previous = -1;
    if (run.current < 0) return;
    AnimatorStateInfo info = GetCurrentAnimatorStateInfo(layer);
    auto behaviours = list[size_t(run.current)].behaviours;
    for (auto& b : behaviours) b->OnStateEnter(this, info, layer);
}

void Animator::Play(int stateIndex) { Enter(0, stateIndex, 0); }

void Animator::Play(int32_t stateHash, int layer, float normalizedTime) {
    if (layer < 0 || layer >= layerCount()) return;
    EnsureRuns();
    const auto& list = StatesOf(layer);
    const std::string& layerName = LayerName(layer);
    for (size_t i = 0; i < list.size(); ++i) {
        const AnimatorState& st = list[i];
        if (PathHash(layerName, st.name) != stateHash && StringToHash(st.name) != stateHash) continue;
        bool timed = normalizedTime != kNoTime && std::isfinite(normalizedTime);
        if (playback_) {
            // The recording decides what shows; the play is for when the playback ends.
            LayerRun& live = liveRuns_[size_t(layer)];
            if (timed || live.current != int32_t(i)) live = {int32_t(i), timed ? normalizedTime * st.length : 0, 0};
            return;
        }
        if (!timed && CurrentState(layer) == int(i)) return;
        Enter(layer, int32_t(i), timed ? normalizedTime * st.length : 0);
        return;
    }
}

bool Animator::ConditionsHold(const AnimatorTransitionData& t) const {
    for (const AnimatorCondition& c : t.conditions) {
        const Slot* s = Find(c.parameterHash);
        if (!s) return false;
        float v = s->type == AnimatorControllerParameterType::Float ? s->f
                  : s->type == AnimatorControllerParameterType::Int ? float(s->i)
                                                                    : (s->b ? 1.0f : 0.0f);
        bool ok = false;
        switch (c.mode) {
            case AnimatorConditionMode::If: ok = v != 0; break;
            case AnimatorConditionMode::IfNot: ok = v == 0; break;
            case AnimatorConditionMode::Greater: ok = v > c.threshold; break;
            case AnimatorConditionMode::Less: ok = v < c.threshold; break;
            case AnimatorConditionMode::Equals: ok = v == c.threshold; break;
            case AnimatorConditionMode::NotEqual: ok = v != c.threshold; break;
        }
        if (!ok) return false;
    }
    return true;
}

void Animator::StepLayer(int layer, float dt) {
    int c = CurrentState(layer);
    if (c < 0) return;
    LayerRun& run = runs_[size_t(layer)];
    const AnimatorState& st = StatesOf(layer)[size_t(c)];
    run.time += dt * st.speed;
    if (run.transitionLeft > 0) {
        run.transitionLeft = std::max(0.0f, run.transitionLeft - dt);
        if (run.previous >= 0 && run.previous < int32_t(StatesOf(layer).size()))
            run.previousTime += dt * StatesOf(layer)[size_t(run.previous)].speed;
        if (run.transitionLeft <= 0) run.previous = -1;
    }
    {
        AnimatorStateInfo info = GetCurrentAnimatorStateInfo(layer);
        if (!st.behaviours.empty()) {
            auto behaviours = st.behaviours;
            for (auto& b : behaviours) b->OnStateUpdate(this, info, layer);
        }
    }
    // A behaviour may have played another state meanwhile.
    c = CurrentState(layer);
    if (c < 0) return;
    const AnimatorState& now = StatesOf(layer)[size_t(c)];
    const float normalized = now.length > 0 ? runs_[size_t(layer)].time / now.length : 1;
    for (const AnimatorTransitionData& t : now.transitions) {
        if (t.hasExitTime && normalized < t.exitTime) continue;
        if (!ConditionsHold(t)) continue;
        for (const AnimatorCondition& cond : t.conditions)
            if (Slot* s = Find(cond.parameterHash); s && s->type == AnimatorControllerParameterType::Trigger)
                s->b = false;
        const float duration = t.duration;
        const int32_t from = runs_[size_t(layer)].current;
        const float fromTime = runs_[size_t(layer)].time;
        Enter(layer, t.destination, 0);
        LayerRun& after = runs_[size_t(layer)];
        after.transitionLeft = after.transitionLength = duration;
        after.previous = duration > 0 ? from : -1;
        after.previousTime = fromTime;
        break;
    }
}

namespace {

void PoseState(const AnimatorState& st, Transform* root, float t, float weight) {
    const AnimationClip* clip = st.clip.get();
    if (!clip) return;
    const float len = clip->length;
    t = st.loop && len > 0 ? Mathf::Repeat(t, len) : std::clamp(t, 0.0f, std::max(0.0f, len));
    Animation::SampleClipOnto(*clip, root, t, weight);
}

}  // namespace

void Animator::ApplyPose() {
    Transform* root = transform();
    for (int layer = 0; layer < int(runs_.size()); ++layer) {
        int c = CurrentState(layer);
        if (c < 0) continue;
        const auto& list = StatesOf(layer);
        const LayerRun& run = runs_[size_t(layer)];
        float weight = 1;
        if (run.transitionLeft > 0 && run.transitionLength > 0 && run.previous >= 0 &&
            run.previous < int32_t(list.size())) {
            PoseState(list[size_t(run.previous)], root, run.previousTime, 1);
            weight = 1 - run.transitionLeft / run.transitionLength;
        }
        PoseState(list[size_t(c)], root, run.time, weight);
    }
}

void Animator::Update(float dt) {
    EnsureRuns();
    if (playback_) {
        ShowFrame(playbackTime_);
        return;
    }
    for (int layer = 0; layer < int(runs_.size()); ++layer) StepLayer(layer, dt);
    ApplyPose();
    if (recording_) {
        RecordFrame(recordTime_);
        recordTime_ += dt;
    }
}

void Animator::Update() { Update(Time::deltaTime()); }

void Animator::Awake() {
    if (!controller.empty() || controllerRef_) Rebind();
}

void Animator::SetController(AnimatorController* c) {
    controllerRef_ = Ref<AnimatorController>(c);
    controller.clear();
    Rebind();
}

void Animator::Rebind() {
    if (!controller.empty()) {
        AnimatorController* c = Resources::Load<AnimatorController>(controller);
        if (!c) Console::Warning("Animator '" + gameObject()->name() + "': no controller at " + controller);
        controllerRef_ = Ref<AnimatorController>(c);
    }
    if (AnimatorController* c = controllerRef_.get()) {
        parameters_ = c->parameters;
        values_.clear();
        for (const auto& p : parameters_) values_.push_back({p.nameHash, p.type});
        states.clear();
        layers.clear();
        for (size_t l = 0; l < c->layers.size(); ++l) {
            const AnimatorLayerData& data = c->layers[l];
            std::vector<AnimatorState> list;
            for (const AnimatorStateData& s : data.states) {
                AnimatorState st;
                st.name = s.name;
                st.tag = s.tag;
                st.length = s.length;
                st.speed = s.speed;
                st.loop = s.loop;
                st.transitions = s.transitions;
                if (!s.clip.empty()) {
                    AnimationClip* clip = Resources::Load<AnimationClip>(s.clip);
                    if (!clip)
                        Console::Warning("Animator '" + gameObject()->name() + "': state " + s.name +
                                         " has no clip at " + s.clip);
                    else st.length = clip->length;
                    st.clip = Ref<AnimationClip>(clip);
                }
                list.push_back(std::move(st));
            }
            if (l == 0) {
                baseLayerName = data.name;
                baseDefaultState = data.defaultState;
                states = std::move(list);
            } else {
                layers.push_back({data.name, data.defaultState, std::move(list)});
            }
        }
    }
    ResetParameters();
    runs_.assign(size_t(layerCount()), LayerRun{});
    for (int layer = 0; layer < layerCount(); ++layer) {
        int32_t def = layer == 0 ? baseDefaultState : layers[size_t(layer - 1)].defaultState;
        if (def >= 0 && def < int32_t(StatesOf(layer).size())) runs_[size_t(layer)].current = def;
    }
    ApplyPose();
}

// ---- the recorder ----

void Animator::StartRecording(int frameCount) {
    if (frameCount <= 0) {
        Console::Warning("Animator '" + gameObject()->name() + "': nothing to record (" + std::to_string(frameCount) +
                         " frames)");
        return;
    }
    if (frameCount > kMaxRecordedFrames) {
        Console::Warning("Animator '" + gameObject()->name() + "': records at most " +
                         std::to_string(kMaxRecordedFrames) + " frames, not " + std::to_string(frameCount));
        frameCount = kMaxRecordedFrames;
    }
    EnsureRuns();
    playback_ = false;
    recording_ = true;
    capacity_ = frameCount;
    frameCount_ = 0;
    recordedLayers_ = layerCount();
    recordedValues_ = int(values_.size());
    frameTimes_.assign(size_t(frameCount), 0.0f);
    frameLayers_.assign(size_t(frameCount) * size_t(recordedLayers_), LayerRun{});
    frameValues_.assign(size_t(frameCount) * size_t(recordedValues_), Slot{0, AnimatorControllerParameterType::Float});
    recordTime_ = recorderStartTime;
    recorderStopTime = -1;
    // The state the recording starts from is what the playback of it gives back when it ends.
    liveRuns_ = runs_;
    liveValues_ = values_;
    liveFromRecording_ = true;
}

void Animator::RecordFrame(float time) {
    // The first frames are kept: the buffer was sized for the span asked for.
    if (frameCount_ >= capacity_) return;
    if (recordedLayers_ != layerCount() || recordedValues_ != int(values_.size())) return;  // rebuilt meanwhile
    size_t f = size_t(frameCount_++);
    frameTimes_[f] = time;
    std::copy(runs_.begin(), runs_.end(), frameLayers_.begin() + ptrdiff_t(f * size_t(recordedLayers_)));
    std::copy(values_.begin(), values_.end(), frameValues_.begin() + ptrdiff_t(f * size_t(recordedValues_)));
}

void Animator::StopRecording() {
    if (!recording_) return;
    recording_ = false;
    if (recorderStopTime < recorderStartTime)
        recorderStopTime = frameCount_ > 0 ? frameTimes_[size_t(frameCount_ - 1)] : recorderStartTime;
}

void Animator::StartPlayback() {
    if (frameCount_ == 0) {
        Console::Warning("Animator '" + gameObject()->name() + "': no recorded frames to play back");
        return;
    }
    StopRecording();
    if (!playback_ && !liveFromRecording_) {
        liveRuns_ = runs_;
        liveValues_ = values_;
    }
    liveFromRecording_ = false;
    playback_ = true;
}

void Animator::StopPlayback() {
    if (!playback_) return;
    playback_ = false;
    if (liveRuns_.size() == runs_.size()) runs_ = liveRuns_;
    if (liveValues_.size() == values_.size()) values_ = liveValues_;
    ApplyPose();
}

float Animator::RecordedFrameTime(int frame) const {
    return frame >= 0 && frame < frameCount_ ? frameTimes_[size_t(frame)] : 0.0f;
}

void Animator::ShowFrame(float time) {
    if (frameCount_ == 0 || recordedLayers_ != int(runs_.size()) || recordedValues_ != int(values_.size())) return;
    // The last frame at or before the time (a float step's rounding is forgiven).
    auto end = frameTimes_.begin() + frameCount_;
    auto it = std::upper_bound(frameTimes_.begin(), end, time + 1e-4f);
    size_t f = it == frameTimes_.begin() ? 0 : size_t(it - frameTimes_.begin() - 1);
    std::copy_n(frameLayers_.begin() + ptrdiff_t(f * size_t(recordedLayers_)), recordedLayers_, runs_.begin());
    std::copy_n(frameValues_.begin() + ptrdiff_t(f * size_t(recordedValues_)), recordedValues_, values_.begin());
    ApplyPose();
}

// ---- script surface ----

VANTOR_DEFINE_SYSTEM_TYPE(AnimatorStateInfo, "AnimatorStateInfo", void)
void AnimatorStateInfo::Bind(ClassBuilder<AnimatorStateInfo>& b) {
    using I = AnimatorStateInfo;
    b.Property("fullPathHash", [](I& i) { return i.fullPathHash; })
        .Property("shortNameHash", [](I& i) { return i.shortNameHash; })
        .Property("tagHash", [](I& i) { return i.tagHash; })
        .Property("normalizedTime", [](I& i) { return i.normalizedTime; })
        .Property("length", [](I& i) { return i.length; })
        .Property("loop", [](I& i) { return i.loop; })
        .Method("IsName", &I::IsName)
        .Method("IsTag", &I::IsTag);
}

VANTOR_DEFINE_TYPE(Animator, "Animator")
void Animator::Bind(ClassBuilder<Animator>& b) {
    using A = Animator;
    b.Field("controller", &A::controller)
        .StaticMethod("StringToHash", [](const std::string& s) { return StringToHash(s); })
        .Method("SetBool", [](A& a, const std::string& n, bool v) { a.SetBool(n, v); })
        .Method("SetFloat", [](A& a, const std::string& n, float v) { a.SetFloat(n, v); })
        .Method("SetInteger", [](A& a, const std::string& n, int v) { a.SetInteger(n, v); })
        .Method("SetTrigger", [](A& a, const std::string& n) { a.SetTrigger(n); })
        .Method("ResetTrigger", [](A& a, const std::string& n) { a.ResetTrigger(n); })
        .Method("GetBool", [](A& a, const std::string& n) { return a.GetBool(n); })
        .Method("GetFloat", [](A& a, const std::string& n) { return a.GetFloat(n); })
        .Method("GetInteger", [](A& a, const std::string& n) { return a.GetInteger(n); })
        .Method("Play", [](A& a, int32_t hash) { a.Play(hash, 0); })
        .Method("Play", [](A& a, int32_t hash, int layer) { a.Play(hash, layer); })
        .Method("Play", [](A& a, int32_t hash, int layer, float t) { a.Play(hash, layer, t); })
        .Method(
            "GetCurrentAnimatorStateInfo",
            [](A& a, int layer) { return std::make_shared<AnimatorStateInfo>(a.GetCurrentAnimatorStateInfo(layer)); })
        .Method("IsInTransition", &A::IsInTransition)
        .Method("Update", [](A& a, float dt) { a.Update(dt); })
        .Method("Rebind", &A::Rebind)
        .Property("layerCount", &A::layerCount)
        .Property("parameterCount", &A::parameterCount)
        .Property("parameters",
                  [](A& a) {
                      std::vector<std::string> names;
                      for (const auto& p : a.parameters()) names.push_back(p.name);
                      return names;
                  })
        .Property("isRecording", &A::isRecording)
        .Property("isPlayingBack", &A::isPlayingBack)
        .Property("recordedFrameCount", &A::recordedFrameCount)
        .Method("StartRecording", &A::StartRecording)
        .Method("StopRecording", &A::StopRecording)
        .Method("StartPlayback", &A::StartPlayback)
        .Method("StopPlayback", &A::StopPlayback)
        .Property(
            "recorderStartTime", [](A& a) { return a.recorderStartTime; },
            [](A& a, float t) { a.recorderStartTime = t; })
        .Property(
            "recorderStopTime", [](A& a) { return a.recorderStopTime; }, [](A& a, float t) { a.recorderStopTime = t; })
        .Property("playbackTime", &A::playbackTime, [](A& a, float t) { a.set_playbackTime(t); });
}

VANTOR_DEFINE_SYSTEM_TYPE(StateMachineBehaviour, "StateMachineBehaviour", void)
void StateMachineBehaviour::Bind(ClassBuilder<StateMachineBehaviour>&) {}

// ---- the controller asset ----

namespace {

using Json = JsonDocument::Json;

constexpr const char* kControllerFormat = "vantor-controller";
constexpr int kControllerVersion = 1;

struct Reader {
    const std::string& file;

    [[noreturn]] void Fail(const Json& obj, std::string_view key, const std::string& why) const {
        JsonDocument::Fail(
            file, key.empty() ? std::max(JsonDocument::LineOf(obj), 1) : JsonDocument::LineOfKey(obj, key), why);
    }
    const Json* Find(const Json& obj, std::string_view key) const {
        auto it = obj.find(key);
        return it == obj.end() ? nullptr : &*it;
    }
    void OnlyKeys(const Json& obj, std::initializer_list<std::string_view> known) const {
        if (!obj.is_object()) Fail(obj, "", "expected an object");
        for (auto& [k, v] : obj.items()) {
            if (JsonDocument::IsHidden(k)) continue;
            if (std::find(known.begin(), known.end(), k) == known.end()) Fail(obj, k, "unknown key '" + k + "'");
        }
    }
    std::string Name(const Json& obj, std::string_view key, bool required, size_t max = 256) const {
        const Json* v = Find(obj, key);
        if (!v) {
            if (required) Fail(obj, "", "needs \"" + std::string(key) + "\"");
            return {};
        }
        bool ok = v->is_string() && v->get<std::string>().size() <= max;
        if (ok)
            for (unsigned char c : v->get<std::string>()) ok = ok && c >= 0x20 && c != 0x7f;
        if (ok && required) ok = !v->get<std::string>().empty();
        if (!ok)
            Fail(obj, key,
                 std::string(key) + " must hold " + (required ? "1" : "0") + ".." + std::to_string(max) +
                     " characters, none a control character");
        return v->get<std::string>();
    }
    float Number(const Json& obj, std::string_view key, double lo, double hi, float fallback) const {
        const Json* v = Find(obj, key);
        if (!v) return fallback;
        if (!v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < lo || v->get<double>() > hi)
            Fail(obj, key, std::string(key) + " must be a number in " + std::to_string(lo) + ".." + std::to_string(hi));
        return float(v->get<double>());
    }
    bool Bool(const Json& obj, std::string_view key, bool fallback) const {
        const Json* v = Find(obj, key);
        if (!v) return fallback;
        if (!v->is_boolean()) Fail(obj, key, std::string(key) + " must be true or false");
        return v->get<bool>();
    }
    const Json& List(const Json& obj, std::string_view key, size_t max, bool required) const {
        static const Json empty = Json::array();
        const Json* v = Find(obj, key);
        if (!v) {
            if (required) Fail(obj, "", "needs \"" + std::string(key) + "\", a list");
            return empty;
        }
        if (!v->is_array()) Fail(obj, key, std::string(key) + " must be a list");
        if (v->size() > max) Fail(obj, key, "more than " + std::to_string(max) + " entries in " + std::string(key));
        return *v;
    }
};

bool ParameterTypeOf(const std::string& s, AnimatorControllerParameterType& t) {
    if (s == "Float") t = AnimatorControllerParameterType::Float;
    else if (s == "Int") t = AnimatorControllerParameterType::Int;
    else if (s == "Bool") t = AnimatorControllerParameterType::Bool;
    else if (s == "Trigger") t = AnimatorControllerParameterType::Trigger;
    else return false;
    return true;
}

bool ConditionModeOf(const std::string& s, AnimatorConditionMode& m) {
    if (s == "If") m = AnimatorConditionMode::If;
    else if (s == "IfNot") m = AnimatorConditionMode::IfNot;
    else if (s == "Greater") m = AnimatorConditionMode::Greater;
    else if (s == "Less") m = AnimatorConditionMode::Less;
    else if (s == "Equals") m = AnimatorConditionMode::Equals;
    else if (s == "NotEqual") m = AnimatorConditionMode::NotEqual;
    else return false;
    return true;
}

}  // namespace

std::unique_ptr<AnimatorController> AnimatorController::Parse(std::string_view text, const std::string& fileName) {
    if (text.size() > kMaxFileBytes)
        JsonDocument::Fail(fileName, 1, "file larger than " + std::to_string(kMaxFileBytes) + " bytes");
    Json doc = JsonDocument::Parse(text, fileName);
    Reader r{fileName};
    if (!doc.is_object() || doc.value("format", Json()) != kControllerFormat)
        JsonDocument::Fail(fileName, std::max(JsonDocument::LineOf(doc), 1),
                           std::string("not an animator controller (format must be \"") + kControllerFormat + "\")");
    r.OnlyKeys(doc, {"format", "version", "name", "parameters", "layers"});
    if (const Json* v = r.Find(doc, "version"); !v || !v->is_number_integer() || *v != kControllerVersion)
        r.Fail(doc, "version", "unsupported version (this build reads " + std::to_string(kControllerVersion) + ")");

    auto c = std::make_unique<AnimatorController>();
    std::string name = r.Name(doc, "name", false);
    c->set_name(name.empty() ? std::filesystem::path(fileName).stem().string() : name);

    for (const Json& p : r.List(doc, "parameters", kMaxParameters, false)) {
        r.OnlyKeys(p, {"name", "type", "default"});
        AnimatorControllerParameter par;
        par.name = r.Name(p, "name", true);
        par.nameHash = Animator::StringToHash(par.name);
        const Json* t = r.Find(p, "type");
        if (!t || !t->is_string() || !ParameterTypeOf(t->get<std::string>(), par.type))
            r.Fail(p, t ? "type" : "", "type is one of Float, Int, Bool, Trigger");
        for (const auto& o : c->parameters)
            if (o.nameHash == par.nameHash) r.Fail(p, "name", "parameter \"" + par.name + "\" is listed twice");
        if (const Json* d = r.Find(p, "default")) {
            switch (par.type) {
                case AnimatorControllerParameterType::Float:
                    par.defaultFloat = r.Number(p, "default", -3e38, 3e38, 0);
                    break;
                case AnimatorControllerParameterType::Int:
                    if (!d->is_number_integer() || d->get<int64_t>() < INT32_MIN || d->get<int64_t>() > INT32_MAX)
                        r.Fail(p, "default", "an Int default is a 32-bit whole number");
                    par.defaultInt = int(d->get<int64_t>());
                    break;
                default: par.defaultBool = r.Bool(p, "default", false); break;
            }
        }
        c->parameters.push_back(std::move(par));
    }

    const Json& layers = r.List(doc, "layers", kMaxLayers, true);
    if (layers.empty()) r.Fail(doc, "layers", "needs at least one layer");
    for (const Json& l : layers) {
        r.OnlyKeys(l, {"name", "defaultState", "states"});
        AnimatorLayerData layer;
        layer.name = r.Name(l, "name", true);
        const Json& states = r.List(l, "states", kMaxStates, true);
        if (states.empty()) r.Fail(l, "states", "a layer needs at least one state");
        for (const Json& s : states) {
            r.OnlyKeys(s, {"name", "tag", "clip", "length", "speed", "loop", "transitions"});
            AnimatorStateData st;
            st.name = r.Name(s, "name", true);
            for (const auto& o : layer.states)
                if (o.name == st.name) r.Fail(s, "name", "state \"" + st.name + "\" is listed twice in its layer");
            st.tag = r.Name(s, "tag", false);
            st.clip = r.Name(s, "clip", false, 1024);
            st.length = r.Number(s, "length", 0, 86400, 1);
            st.speed = r.Number(s, "speed", -1000, 1000, 1);
            st.loop = r.Bool(s, "loop", false);
            layer.states.push_back(std::move(st));
        }
        // Transitions name their destination, so they are read once every state is known.
        for (size_t i = 0; i < states.size(); ++i) {
            for (const Json& t : r.List(states[i], "transitions", kMaxTransitions, false)) {
                r.OnlyKeys(t, {"to", "conditions", "duration", "exitTime"});
                AnimatorTransitionData tr;
                std::string to = r.Name(t, "to", true);
                for (size_t k = 0; k < layer.states.size(); ++k)
                    if (layer.states[k].name == to) tr.destination = int32_t(k);
                if (tr.destination < 0) r.Fail(t, "to", "no state \"" + to + "\" in layer \"" + layer.name + "\"");
                tr.duration = r.Number(t, "duration", 0, 86400, 0);
                if (r.Find(t, "exitTime")) {
                    tr.hasExitTime = true;
                    tr.exitTime = r.Number(t, "exitTime", 0, 1e6, 1);
                }
                for (const Json& cj : r.List(t, "conditions", kMaxConditions, false)) {
                    r.OnlyKeys(cj, {"parameter", "mode", "threshold"});
                    AnimatorCondition cond;
                    std::string param = r.Name(cj, "parameter", true);
                    cond.parameterHash = Animator::StringToHash(param);
                    bool known = false;
                    for (const auto& p : c->parameters) known = known || p.nameHash == cond.parameterHash;
                    if (!known) r.Fail(cj, "parameter", "no parameter \"" + param + "\"");
                    const Json* m = r.Find(cj, "mode");
                    if (!m || !m->is_string() || !ConditionModeOf(m->get<std::string>(), cond.mode))
                        r.Fail(cj, m ? "mode" : "", "mode is one of If, IfNot, Greater, Less, Equals, NotEqual");
                    cond.threshold = r.Number(cj, "threshold", -3e38, 3e38, 0);
                    tr.conditions.push_back(cond);
                }
                if (tr.conditions.empty() && !tr.hasExitTime)
                    r.Fail(t, "", "a transition needs conditions or an exit time");
                layer.states[i].transitions.push_back(std::move(tr));
            }
        }
        std::string def = r.Name(l, "defaultState", false);
        if (!def.empty()) {
            layer.defaultState = -1;
            for (size_t k = 0; k < layer.states.size(); ++k)
                if (layer.states[k].name == def) layer.defaultState = int32_t(k);
            if (layer.defaultState < 0) r.Fail(l, "defaultState", "no state \"" + def + "\" in this layer");
        }
        c->layers.push_back(std::move(layer));
    }
    return c;
}

void RegisterAnimatorControllerDecoder() {
    AssetDecoders::Register("AnimatorController", AnimatorController::StaticType(),
                            [](const std::string& n, std::vector<uint8_t> b) {
                                std::string file = n.ends_with(".controller") ? n : n + ".controller";
                                return std::unique_ptr<Object>(
                                    AnimatorController::Parse(std::string_view((const char*)b.data(), b.size()), file));
                            });
}

VANTOR_DEFINE_TYPE(AnimatorController, "AnimatorController")
void AnimatorController::Bind(ClassBuilder<AnimatorController>&) {}

}  // namespace vantor::engine
