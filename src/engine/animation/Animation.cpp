/*
 * Plays curve clips on a node hierarchy and blends them into one pose per frame. StepAll walks the
 * enabled components; for each, Step moves times, fades and queued starts forward in Advance, and
 * Apply then samples the weighted clips and writes the result to transforms and component
 * properties. States hold indices into the component's shared channel list, so the two have to be
 * rebuilt together. Play, CrossFade, Blend and PlayQueued change states, and nothing reaches the
 * nodes before the next Apply. SampleClipOnto stands apart and writes a single clip straight to
 * the nodes.
 */
#include "engine/animation/Animation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/RuntimeState.h"
#include "engine/core/TypeInfo.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Mathf.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace vantor::engine {

namespace {

// The components that animate in frame step 5, in the order they were enabled.
struct AnimationPassState {
    // Plain pointers without ownership: a component enters in OnEnable and leaves in OnDisable, or
    // in its destructor if it is still listed then.
    std::vector<Animation*> active;
};

StateSlot<AnimationPassState> animationPassState;
AnimationPassState& AnimationPassS() { return animationPassState.Get("Animation"); }

// What one channel holds: a whole position, rotation or scale, or a single float property.
enum PoseGroup { kPosePosition, kPoseRotation, kPoseScale, kPoseFloat };

// Depends on the order of AnimationChannel: position, rotation, scale, then the rest. A value
// inserted between them would land in the wrong group.
PoseGroup PoseGroupOf(AnimationChannel c) {
    if (c <= AnimationChannel::PositionZ) return kPosePosition;
    if (c <= AnimationChannel::RotationW) return kPoseRotation;
    if (c <= AnimationChannel::ScaleZ) return kPoseScale;
    return kPoseFloat;
}

// The index into the channel's Vector4. The members of a group have to be consecutive: RotationW
// lies three after RotationX and so gives 3, the w component.
int PoseComponentOf(AnimationChannel c) {
    switch (PoseGroupOf(c)) {
        case kPosePosition: return int(c) - int(AnimationChannel::PositionX);
        case kPoseRotation: return int(c) - int(AnimationChannel::RotationX);
        case kPoseScale: return int(c) - int(AnimationChannel::ScaleX);
        default: return 0;
    }
}

// Rotations are handled as plain four-vectors so that they can be weighted and summed like
// positions. Such a sum is no longer of unit length and needs PoseNormalized before it goes to a
// node.
Vector4 QuatAsVector(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
Quaternion VectorAsQuat(Vector4 v) { return Quaternion(v.x, v.y, v.z, v.w); }
float PoseDot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
Vector4 PoseScaled(Vector4 v, float s) { return {v.x * s, v.y * s, v.z * s, v.w * s}; }
Vector4 PosePlus(Vector4 a, Vector4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Vector4 PoseMinus(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }

Quaternion PoseNormalized(Vector4 v) {
    float n = std::sqrt(PoseDot(v, v));
    // Written as a negation so that NaN gives identity too, as does a sum that cancelled out to
    // zero.
    if (!(n > 1e-12f)) return Quaternion::identity();
    return Quaternion(v.x / n, v.y / n, v.z / n, v.w / n);
}

// An empty path names the root itself. Null means that the curve has no node, and callers then
// skip it.
Transform* PoseNodeAt(Transform* root, const std::string& path) {
    if (!root) return nullptr;
    return path.empty() ? root : root->Find(path);
}

// Both accessors are required, because a channel reads the property for its rest value and writes
// it back with the pose.
const PropertyInfo* PoseFloatProperty(Component* c, const std::string& name) {
    if (!c) return nullptr;
    const PropertyInfo* p = c->GetType().FindProperty(name);
    if (!p || !p->get || !p->set) return nullptr;
    return p;
}

Component* PoseComponentNamed(Transform* node, const std::string& type) {
    const TypeInfo* t = TypeRegistry::Instance().Find(type);
    if (!t || !node) return nullptr;
    return node->gameObject()->GetComponent(*t);
}

// A float goes into x with the rest zero, so that the blending arithmetic can treat every group as
// a Vector4.
Vector4 PoseReadChannel(Transform* node, PoseGroup g, Component* comp, const PropertyInfo* prop) {
    switch (g) {
        case kPosePosition: return Vector4(node->localPosition());
        case kPoseRotation: return QuatAsVector(node->localRotation());
        case kPoseScale: return Vector4(node->localScale());
        default: {
            if (!comp || !prop) return {};
            Variant v = prop->get(comp);
            return {float(v.AsNumber()), 0, 0, 0};
        }
    }
}

}  // namespace

VANTOR_STATE(kAnimationState, "Animation", animationPassState);

// ---- states ----

WrapMode AnimationState::effectiveWrap() const {
    // The state's own mode wins over the clip's, and Once is the fallback. The result is never
    // Default, so callers need no case for it.
    if (wrapMode != WrapMode::Default) return wrapMode;
    if (AnimationClip* c = clip_.get(); c && c->wrapMode != WrapMode::Default) return c->wrapMode;
    return WrapMode::Once;
}

// Maps the running time into the clip without changing it. For length 2 and time 2.5, Loop samples
// at 0.5, PingPong at 1.5, and the other modes at 2. A length of zero, or NaN, samples at 0 before
// anything can divide by it.
float AnimationState::SampleTime() const {
    if (!(length > 0)) return 0;
    switch (effectiveWrap()) {
        case WrapMode::Loop: return Mathf::Repeat(time, length);
        case WrapMode::PingPong: return Mathf::PingPong(time, length);
        default: return std::clamp(time, 0.0f, length);
    }
}

// The first entry turns a state that drives the whole hierarchy into one limited to the listed
// nodes. Adding a listed node again just replaces its recursive flag.
void AnimationState::AddMixingTransform(Transform* node, bool recursive) {
    if (!node) return;
    for (auto& [n, r] : mixing_)
        if (n.get() == node) {
            r = recursive;
            boundClip_ = nullptr;
            return;
        }
    mixing_.emplace_back(Ref<Transform>(node), recursive);
    boundClip_ = nullptr;  // binds again with the new limit
}

void AnimationState::RemoveMixingTransform(Transform* node) {
    // Entries whose node is gone are dropped as well. Once the list is empty, the state drives the
    // whole hierarchy again.
    std::erase_if(mixing_, [&](const auto& m) { return !m.first || m.first.get() == node; });
    boundClip_ = nullptr;
}

bool AnimationState::Mixes(const Transform* node) const {
    if (mixing_.empty()) return true;
    for (const auto& [n, recursive] : mixing_) {
        const Transform* limit = n.get();
        // An entry whose node is gone still counts as a limit: a state with no other entries
        // drives nothing until the entry is removed.
        if (!limit) continue;
        if (limit == node) return true;
        if (recursive)
            for (const Transform* p = node ? node->parent() : nullptr; p; p = p->parent())
                if (p == limit) return true;
    }
    return false;
}

// ---- the component ----

Animation::Animation() = default;
Animation::~Animation() {
    // TryGet rather than Get, because the component may be destroyed when the pass state no longer
    // exists, and then there is no list to leave.
    if (listIndex_ >= 0)
        if (AnimationPassState* s = animationPassState.TryGet()) {
            auto& a = s->active;
            a.erase(std::remove(a.begin(), a.end(), this), a.end());
        }
}

void Animation::OnEnable() {
    auto& a = AnimationPassS().active;
    if (listIndex_ < 0) {
        listIndex_ = int32_t(a.size());
        a.push_back(this);
    }
    // Happens once per component: autoPlayed_ stays set, so disabling and enabling again does not
    // restart the clip.
    if (playAutomatically && !autoPlayed_ && clip_) {
        autoPlayed_ = true;
        // Adds the clip only if its name is free, since AddClip on an existing state would rewind
        // it and replace its clip.
        if (!Find(clip_->name())) AddClip(clip_.get(), clip_->name());
        Play(clip_->name());
    }
}

void Animation::OnDisable() {
    if (listIndex_ < 0) return;
    auto& a = AnimationPassS().active;
    a.erase(std::remove(a.begin(), a.end(), this), a.end());
    // Erasing moved the later components down one place, so their stored positions are renewed.
    for (size_t i = 0; i < a.size(); ++i) a[i]->listIndex_ = int32_t(i);
    listIndex_ = -1;
}

size_t Animation::ActiveCount() { return AnimationPassS().active.size(); }

void Animation::StepAll(float deltaTime) {
    // By index: a float property's setter could enable or destroy a component meanwhile.
    auto& active = AnimationPassS().active;
    // The size is read anew on each turn, so a component enabled during the pass is stepped in it
    // too.
    for (size_t i = 0; i < active.size(); ++i)
        if (Animation* a = active[i]; a->enabled() && a->isActiveAndEnabled()) a->Step(deltaTime);
}

AnimationState* Animation::Find(std::string_view name) const {
    for (const auto& s : states_)
        if (s->name == name) return s.get();
    return nullptr;
}

// Gives out a share of the state, so a script or last_ can go on holding it after RemoveClip has
// taken it off the list.
std::shared_ptr<AnimationState> Animation::SharedState(std::string_view name) const {
    for (const auto& s : states_)
        if (s->name == name) return s;
    return nullptr;
}

AnimationClip* Animation::GetClip(const std::string& name) const {
    AnimationState* s = Find(name);
    return s ? s->clip() : nullptr;
}

// A name already in use keeps its state object and gets the new clip, so handles to it stay valid.
// Layer, speed, weight and enabled are left as they were, while time and wrap mode are reset.
void Animation::AddClip(AnimationClip* clip, const std::string& name) {
    if (!clip) throw ArgumentError("AddClip: no clip");
    if (name.empty()) throw ArgumentError("AddClip: a clip needs a name");
    std::shared_ptr<AnimationState> s = SharedState(name);
    if (!s) {
        s = std::make_shared<AnimationState>();
        s->name = name;
        states_.push_back(s);
    }
    s->clip_ = Ref<AnimationClip>(clip);
    s->length = clip->length;
    s->wrapMode = wrapMode;
    s->time = 0;
    s->slots_.clear();
    // Forces BindState to run again even if the new clip has the same address and curve count as
    // the previous one.
    s->boundClip_ = nullptr;
}

// Makes a clip without curves: it poses nothing, but its time runs and it counts as playing for
// the given length.
void Animation::AddClip(const std::string& name, float length, WrapMode wrap) {
    auto c = std::make_unique<AnimationClip>();
    c->set_name(name);
    c->length = std::max(0.0f, length);
    c->wrapMode = wrap;
    AddClip(c.get(), name);
    // AddClip has just copied the component's wrap mode, so the requested one is set after it.
    Find(name)->wrapMode = wrap;
    // The component keeps the clip alive here. Moving the unique_ptr leaves the clip at the
    // address the state already refers to.
    ownClips_.push_back(std::move(c));
}

void Animation::RemoveClip(const std::string& name) {
    auto it = std::find_if(states_.begin(), states_.end(), [&](const auto& s) { return s->name == name; });
    if (it == states_.end()) return;
    AnimationClip* c = (*it)->clip();
    if (last_ == *it) last_.reset();
    states_.erase(it);
    // A clip made by this component is freed with its last state; while another name still uses
    // it, it stays.
    std::erase_if(ownClips_, [&](const auto& o) {
        if (o.get() != c) return false;
        for (const auto& s : states_)
            if (s->clip() == c) return false;
        return true;
    });
}

void Animation::RemoveClip(AnimationClip* clip) {
    // The names are copied first, because RemoveClip erases from the list this loop walks.
    std::vector<std::string> names;
    for (const auto& s : states_)
        if (s->clip() == clip) names.push_back(s->name);
    for (const std::string& n : names) RemoveClip(n);
}

// Leaves the nodes alone: they keep the pose last written to them, because a state of weight 0
// takes no part in Apply.
void Animation::StopState(AnimationState& s) {
    s.enabled = false;
    s.weight = 0;
    s.time = 0;
    s.fadeRate_ = 0;
    s.stopWhenFaded_ = false;
    s.queued_ = false;
}

// Sets neither weight nor fade, so Play, CrossFade and Blend each do that themselves.
void Animation::StartState(AnimationState& s) {
    // A clip that ended (or was stopped) starts over; one that plays goes on.
    if (!s.enabled) s.time = 0;
    else if (!s.loops() && s.effectiveWrap() != WrapMode::ClampForever && s.speed >= 0 && s.time >= s.length)
        s.time = 0;
    s.enabled = true;
    s.queued_ = false;
}

// The kept state is skipped rather than stopped and restarted, which lets a clip that is already
// playing go on from its current time.
void Animation::StopOthers(const AnimationState& keep, PlayMode mode) {
    for (auto& s : states_)
        if (s.get() != &keep && (mode == PlayMode::StopAll || s->layer == keep.layer)) StopState(*s);
}

bool Animation::Play() {
    AnimationClip* c = clip_.get();
    if (!c) return false;
    if (!Find(c->name())) AddClip(c, c->name());
    return Play(c->name());
}

// Takes over at full weight at once. It returns false and changes nothing if the name is unknown
// or the component is disabled.
bool Animation::Play(const std::string& name, PlayMode mode) {
    auto s = SharedState(name);
    if (!s || !enabled()) return false;
    StopOthers(*s, mode);
    StartState(*s);
    s->weight = 1;
    s->fadeRate_ = 0;
    s->stopWhenFaded_ = false;
    last_ = s;
    return true;
}

AnimationState* Animation::Play(const std::string& clipPath, float length, WrapMode wrap) {
    AddClip(clipPath, length, wrap);
    Play(clipPath);
    return Find(clipPath);
}

void Animation::CrossFade(const std::string& name, float fadeLength, PlayMode mode) {
    auto s = SharedState(name);
    if (!s) return;
    if (!(fadeLength > 0)) {
        Play(name, mode);
        return;
    }
    // Each state fades from its present weight at a common rate, so lighter ones finish sooner:
    // with a fade of 0.4 s the rate is 2.5 per second, and a weight of 0.5 is gone after 0.2 s.
    // Advance then stops it.
    for (auto& o : states_) {
        if (o == s || !(mode == PlayMode::StopAll || o->layer == s->layer) || !o->enabled) continue;
        o->fadeTarget_ = 0;
        o->fadeRate_ = 1 / fadeLength;
        o->stopWhenFaded_ = true;
    }
    StartState(*s);
    // The weight climbs from where it stands, which is 0 for a state that was stopped.
    s->fadeTarget_ = 1;
    s->fadeRate_ = 1 / fadeLength;
    s->stopWhenFaded_ = false;
    last_ = s;
}

// Touches no other state and does not change last_. A state blended down to 0 stays enabled and
// keeps its time running, because stopWhenFaded_ is off.
void Animation::Blend(const std::string& name, float targetWeight, float fadeLength) {
    auto s = SharedState(name);
    if (!s) return;
    if (!s->enabled) StartState(*s);
    s->stopWhenFaded_ = false;
    if (!(fadeLength > 0)) {
        s->weight = targetWeight;
        s->fadeRate_ = 0;
        return;
    }
    s->fadeTarget_ = targetWeight;
    s->fadeRate_ = 1 / fadeLength;
}

// Starts at once if nothing else is in the way; otherwise the state waits, disabled, for Advance.
// The mode only decides which states count as in the way here: it is not stored, and the later
// start uses Play's default mode.
AnimationState* Animation::PlayQueued(const std::string& name, QueueMode queue, PlayMode mode) {
    auto s = SharedState(name);
    if (!s) return nullptr;
    bool othersPlay = false;
    for (auto& o : states_)
        if (o != s && o->enabled && (mode == PlayMode::StopAll || o->layer == s->layer)) othersPlay = true;
    if (queue == QueueMode::PlayNow || !othersPlay) {
        Play(name, mode);
    } else {
        s->queued_ = true;
        s->enabled = false;
        s->time = 0;
        last_ = s;
    }
    return s.get();
}

void Animation::Stop() {
    for (auto& s : states_) StopState(*s);
}

void Animation::Stop(const std::string& name) {
    if (AnimationState* s = Find(name)) StopState(*s);
}

// Moves times only: states that play go on playing from the start, and weights and fades stay.
void Animation::Rewind() {
    for (auto& s : states_) s->time = 0;
}

void Animation::Rewind(const std::string& name) {
    if (AnimationState* s = Find(name)) s->time = 0;
}

// An enabled state counts even at weight 0, while a queued one does not count until it starts.
bool Animation::isPlaying() const {
    for (const auto& s : states_)
        if (s->enabled) return true;
    return false;
}

bool Animation::IsPlaying(const std::string& name) const {
    AnimationState* s = Find(name);
    return s && s->enabled;
}

// Slots are indices into channels_, so neither may be cleared alone. The next BindState finds the
// nodes again and takes their values at that moment as the new rest values.
void Animation::Rebind() {
    channels_.clear();
    for (auto& s : states_) {
        s->slots_.clear();
        s->boundClip_ = nullptr;
    }
}

bool Animation::VisibleForCulling() {
    if (cullingType == AnimationCullingType::AlwaysAnimate) return true;
    // renderersFound_ tells "searched, none there" from "not searched yet", so a hierarchy without
    // renderers is not searched on each step. A renderer that is gone triggers a new search.
    bool stale = !renderersFound_;
    for (const auto& r : renderers_) stale = stale || !r;
    if (stale) {
        renderers_.clear();
        std::vector<Renderer*> found;
        gameObject()->GetComponentsInChildren<Renderer>(true, found);
        for (Renderer* r : found) renderers_.emplace_back(r);
        renderersFound_ = true;
    }
    for (const auto& r : renderers_)
        if (r->isVisible()) return true;
    return false;
}

// When culled, the component returns before Advance, so its clips stand still instead of running
// on unseen.
void Animation::Step(float deltaTime) {
    if (!VisibleForCulling()) return;
    Advance(deltaTime);
    Apply();
    // The flag lasts for one pose. After that an ended clip is no longer applied, and the nodes
    // keep its last frame.
    for (auto& s : states_) s->endedInStep_ = false;
}

// Poses at the current times, with no advance and no culling test, so times and weights set by
// hand show at once.
void Animation::Sample() { Apply(); }

void Animation::Advance(float dt) {
    for (auto& sp : states_) {
        AnimationState& s = *sp;
        if (!s.enabled) continue;
        if (s.fadeRate_ > 0) {
            float step = s.fadeRate_ * dt;
            // Snaps to the target when this step would reach or pass it. With a rate of 2 and dt
            // 0.1 the step is 0.2, so a weight of 0.9 goes to exactly 1. The small margin absorbs
            // rounding.
            if (std::abs(s.fadeTarget_ - s.weight) <= step + 1e-6f) {
                s.weight = s.fadeTarget_;
                s.fadeRate_ = 0;
                if (s.stopWhenFaded_ && s.weight <= 0) {
                    StopState(s);
                    continue;
                }
            } else {
                s.weight += s.weight < s.fadeTarget_ ? step : -step;
            }
        }
        s.time += dt * s.speed;
        WrapMode w = s.effectiveWrap();
        // Only Once ends by itself. In the other modes time runs on past the length, and
        // SampleTime folds or clamps it.
        if (w == WrapMode::Once) {
            // A one-shot clip ends on its last frame: it stays there, disabled, until played again.
            if ((s.speed >= 0 && s.time >= s.length) || (s.speed < 0 && s.time <= 0)) {
                s.time = s.speed >= 0 ? s.length : 0;
                s.enabled = false;
                s.fadeRate_ = 0;
                s.endedInStep_ = true;  // its last frame still shows in this pose
            }
        }
    }
    // Queued clips start once nothing else of their layer plays.
    for (auto& sp : states_) {
        // A separate loop after all times have moved, so a clip that ended in this step frees its
        // layer now. Play then sets the ended clip's weight to 0, and the pose shows the queued
        // clip without a gap.
        if (!sp->queued_) continue;
        bool busy = false;
        for (auto& o : states_)
            if (o != sp && o->enabled && o->layer == sp->layer) busy = true;
        if (!busy) Play(sp->name);
    }
}

// Finds or makes the channel a curve writes to. States that drive the same target get the same
// index, and that is how their values meet in Apply. Returns -1 for a float property that cannot
// be both read and written.
int32_t Animation::ChannelFor(Transform* node, const AnimationCurveBinding& b) {
    PoseGroup g = PoseGroupOf(b.channel);
    Component* comp = nullptr;
    const PropertyInfo* prop = nullptr;
    if (g == kPoseFloat) {
        comp = PoseComponentNamed(node, b.type);
        prop = PoseFloatProperty(comp, b.property);
        if (!prop) return -1;
    }
    for (size_t i = 0; i < channels_.size(); ++i) {
        Channel& c = channels_[i];
        if (c.node.get() != node || PoseGroupOf(c.kind) != g) continue;
        if (g != kPoseFloat || (c.component.get() == comp && c.property == prop)) return int32_t(i);
    }
    Channel c;
    c.node = Ref<Transform>(node);
    // Stores the first member of the group as its mark; which component a curve fills comes from
    // the curve's own binding.
    c.kind = g == kPosePosition   ? AnimationChannel::PositionX
             : g == kPoseRotation ? AnimationChannel::RotationX
             : g == kPoseScale    ? AnimationChannel::ScaleX
                                  : AnimationChannel::Float;
    c.component = ObjectRef(comp);
    c.property = prop;
    // The rest value is what the node holds when the channel is made. It fills components without
    // a curve and any weight the clips leave over.
    c.rest = PoseReadChannel(node, g, comp, prop);
    channels_.push_back(c);
    return int32_t(channels_.size() - 1);
}

void Animation::BindState(AnimationState& s) {
    // Skips the work while clip and curve count are unchanged. A clip whose paths or channels
    // change with the count staying the same needs Rebind.
    const AnimationClip* clip = s.clip();
    if (clip && s.boundClip_ == clip && s.boundCurves_ == clip->curves.size() && s.slots_.size() == s.boundCurves_)
        return;
    s.slots_.clear();
    s.hints_.clear();
    s.channels_.clear();
    s.boundClip_ = clip;
    s.boundCurves_ = clip ? clip->curves.size() : 0;
    if (!clip) return;
    Transform* root = transform();
    for (const AnimationCurveBinding& b : clip->curves) {
        Transform* node = PoseNodeAt(root, b.path);
        int32_t slot = node && s.Mixes(node) ? ChannelFor(node, b) : -1;
        // Curves without a target are stored as -1, which keeps slots_ parallel to the clip's
        // curves.
        s.slots_.push_back(slot);
        s.hints_.push_back(1);
        // Each channel is listed once, although three position curves share it; otherwise Apply
        // would add the state's weight three times.
        if (slot >= 0 && std::find(s.channels_.begin(), s.channels_.end(), slot) == s.channels_.end())
            s.channels_.push_back(slot);
    }
}

void Animation::SampleState(AnimationState& s, float time, bool intoReference) {
    const AnimationClip* clip = s.clip();
    // Starts from the rest value so that missing curves leave their components alone: with rest
    // (1, 0, 3) and a lone y curve at 2, the sample is (1, 2, 3).
    for (int32_t ch : s.channels_) {
        Channel& c = channels_[size_t(ch)];
        (intoReference ? c.reference : c.sample) = c.rest;
    }
    for (size_t i = 0; i < s.slots_.size(); ++i) {
        int32_t ch = s.slots_[i];
        if (ch < 0) continue;
        const AnimationCurveBinding& b = clip->curves[i];
        float v = b.curve.Evaluate(time, s.hints_[i]);
        Channel& c = channels_[size_t(ch)];
        (intoReference ? c.reference : c.sample)[PoseComponentOf(b.channel)] = v;
    }
}

// endedInStep_ lets a clip that Advance has just disabled show its last frame once more.
bool Animation::Posed(const AnimationState& s) { return (s.enabled || s.endedInStep_) && s.weight > 0 && s.clip(); }

void Animation::Apply() {
    // A binding whose node went (a model swap) binds again.
    for (const Channel& c : channels_)
        if (!c.node || (PoseGroupOf(c.kind) == kPoseFloat && !c.component)) {
            // The loop has to be left right after this, because Rebind empties the list it is
            // walking.
            Rebind();
            break;
        }
    layers_.clear();
    for (auto& sp : states_) {
        AnimationState& s = *sp;
        if (!Posed(s)) continue;
        // All binding is done before mixing, because ChannelFor can grow channels_ and would
        // invalidate the references the loops below hold.
        BindState(s);
        if (std::find(layers_.begin(), layers_.end(), s.layer) == layers_.end()) layers_.push_back(s.layer);
    }
    // With nothing to pose, the nodes are not written at all and keep their values.
    if (layers_.empty()) return;
    // Highest layer first, since each layer only gets what those above it left over.
    std::sort(layers_.begin(), layers_.end(), std::greater<>());
    const uint32_t pose = ++stamp_;
    // Resets a channel on its first use in this pose. Channels with an older stamp are not written
    // at the end, so nodes no posed state drives are left alone.
    auto touch = [&](Channel& c) {
        if (c.stamp == pose) return;
        c.stamp = pose;
        c.value = {};
        c.remaining = 1;
        c.add = {};
        c.addRotation = Quaternion::identity();
        c.additive = false;
    };
    uint32_t layerStamp = pose * 64u;  // distinct per layer of this pose
    for (int32_t layer : layers_) {
        ++layerStamp;
        float total = 0;
        for (auto& sp : states_)
            if (Posed(*sp) && sp->layer == layer && sp->blendMode == AnimationBlendMode::Blend) total += sp->weight;
        // Weights are scaled down only when they exceed 1 together: 1 and 0.5 become about 0.67
        // and 0.33, while 0.3 and 0.3 stay and leave 0.4 for lower layers.
        const float scale = total > 1 ? 1 / total : 1;
        for (auto& sp : states_) {
            AnimationState& s = *sp;
            if (!Posed(s) || s.layer != layer) continue;
            // The sample buffer belongs to the channel and is shared by the states, so it has to
            // be used up before the next state is sampled.
            SampleState(s, s.SampleTime(), false);
            if (s.blendMode == AnimationBlendMode::Additive) {
                // An additive clip contributes its change since its own first frame: x at 1 on
                // that frame and 1.5 now, with weight 0.5, adds 0.25.
                SampleState(s, 0, true);
                const float w = s.weight;
                for (int32_t ch : s.channels_) {
                    Channel& c = channels_[size_t(ch)];
                    touch(c);
                    c.additive = true;
                    if (PoseGroupOf(c.kind) == kPoseRotation) {
                        Quaternion delta = VectorAsQuat(c.sample) * Quaternion::Inverse(VectorAsQuat(c.reference));
                        c.addRotation = Quaternion::Slerp(Quaternion::identity(), delta, w) * c.addRotation;
                    } else {
                        c.add = PosePlus(c.add, PoseScaled(PoseMinus(c.sample, c.reference), w));
                    }
                }
                // Additive states take no share of the layer, so they change neither the weights
                // of others nor what is left for lower layers.
                continue;
            }
            const float w = s.weight * scale;
            for (int32_t ch : s.channels_) {
                Channel& c = channels_[size_t(ch)];
                touch(c);
                if (c.layerStamp != layerStamp) {
                    c.layerStamp = layerStamp;
                    c.layerValue = {};
                    c.layerWeight = 0;
                }
                Vector4 v = c.sample;
                // Rotations add up on one hemisphere.
                if (PoseGroupOf(c.kind) == kPoseRotation && c.layerWeight > 0 && PoseDot(v, c.layerValue) < 0)
                    v = PoseScaled(v, -1);
                c.layerValue = PosePlus(c.layerValue, PoseScaled(v, w));
                c.layerWeight += w;
            }
        }
        // The layer takes its share of what the layers above left.
        for (Channel& c : channels_) {
            if (c.layerStamp != layerStamp || c.stamp != pose) continue;
            Vector4 lv = c.layerValue;
            if (PoseGroupOf(c.kind) == kPoseRotation && c.remaining < 1 && PoseDot(lv, c.value) < 0)
                lv = PoseScaled(lv, -1);
            // An upper layer of weight 0.75 leaves 0.25, so a full layer below adds a quarter of
            // its value and nothing remains for the next. The limit of 1 keeps rounding from
            // making the remainder negative.
            c.value = PosePlus(c.value, PoseScaled(lv, c.remaining));
            c.remaining *= 1 - std::min(1.0f, c.layerWeight);
            c.layerStamp = 0;
        }
    }
    for (Channel& c : channels_) {
        if (c.stamp != pose) continue;
        Transform* node = c.node.get();
        if (!node) continue;
        Vector4 rest = c.rest;
        if (PoseGroupOf(c.kind) == kPoseRotation && PoseDot(rest, c.value) < 0) rest = PoseScaled(rest, -1);
        // The rest value takes the unclaimed share: a sample of 6 at weight 0.4 over a rest of 1
        // gives 2.4 + 0.6 = 3. A channel with additive clips alone thus moves around its rest
        // value.
        Vector4 v = PosePlus(c.value, PoseScaled(rest, c.remaining));
        switch (PoseGroupOf(c.kind)) {
            case kPosePosition: node->set_localPosition(Vector3(PosePlus(v, c.add))); break;
            case kPoseScale: node->set_localScale(Vector3(PosePlus(v, c.add))); break;
            case kPoseRotation: {
                // The weighted sum is brought back to unit length before the additive rotation is
                // multiplied on.
                Quaternion q = PoseNormalized(v);
                if (c.additive) q = c.addRotation * q;
                node->set_localRotation(q);
                break;
            }
            case kPoseFloat:
                // Checked again here, because a setter called earlier in this loop may have
                // destroyed the component.
                if (Component* comp = static_cast<Component*>(c.component.get()); comp && c.property)
                    c.property->set(comp, Variant(v.x + c.add.x));
                break;
        }
    }
}

// Blends from what the nodes hold now, so repeated calls with a partial weight keep approaching
// the clip: from 0 towards 10 at 0.5 gives 5, then 7.5. Time is clamped to the clip, whatever its
// wrap mode.
void Animation::SampleClipOnto(const AnimationClip& clip, Transform* root, float time, float weight) {
    if (!root) return;
    time = std::clamp(time, 0.0f, std::max(0.0f, clip.length));
    // A full weight writes the curve value directly and does not read a float property first.
    const bool full = !(weight < 1);
    auto mix = [&](float from, float to) { return full ? to : from + (to - from) * weight; };
    for (const AnimationCurveBinding& b : clip.curves) {
        Transform* node = PoseNodeAt(root, b.path);
        if (!node) continue;
        float v = b.curve.Evaluate(time);
        int k = PoseComponentOf(b.channel);
        switch (PoseGroupOf(b.channel)) {
            case kPosePosition: {
                Vector3 p = node->localPosition();
                float& c = k == 0 ? p.x : k == 1 ? p.y : p.z;
                c = mix(c, v);
                node->set_localPosition(p);
                break;
            }
            case kPoseScale: {
                Vector3 p = node->localScale();
                float& c = k == 0 ? p.x : k == 1 ? p.y : p.z;
                c = mix(c, v);
                node->set_localScale(p);
                break;
            }
            case kPoseRotation: {
                Vector4 q = QuatAsVector(node->localRotation());
                q[k] = mix(q[k], v);
                node->set_localRotation(PoseNormalized(q));
                break;
            }
            case kPoseFloat: {
                Component* comp = PoseComponentNamed(node, b.type);
                if (const PropertyInfo* p = PoseFloatProperty(comp, b.property))
                    p->set(comp, Variant(full ? v : mix(float(p->get(comp).AsNumber()), v)));
                break;
            }
        }
    }
}

// ---- script surface ----

VANTOR_DEFINE_SYSTEM_TYPE(AnimationState, "AnimationState", void)
void AnimationState::Bind(ClassBuilder<AnimationState>& b) {
    using S = AnimationState;
    // Scripts write these fields directly, without StartState or StopState, so a state enabled
    // this way also needs a weight above 0 to show. Length and clip can only be read.
    b.Field("name", &S::name, PropNone)
        .Field("time", &S::time, PropNone)
        .Property("normalizedTime", &S::normalizedTime, [](S& s, float t) { s.set_normalizedTime(t); })
        .Field("speed", &S::speed, PropNone)
        .Property("length", [](S& s) { return s.length; })
        .Field("weight", &S::weight, PropNone)
        .Field("layer", &S::layer, PropNone)
        .Field("wrapMode", &S::wrapMode, PropNone)
        .Field("enabled", &S::enabled, PropNone)
        .Field("blendMode", &S::blendMode, PropNone)
        .Method("AddMixingTransform", [](S& s, Transform* t) { s.AddMixingTransform(t, true); })
        .Method("AddMixingTransform", [](S& s, Transform* t, bool recursive) { s.AddMixingTransform(t, recursive); })
        .Method("RemoveMixingTransform", &S::RemoveMixingTransform)
        .Property("clip", [](S& s) { return s.clip(); });
}

VANTOR_DEFINE_TYPE(Animation, "Animation")
void Animation::Bind(ClassBuilder<Animation>& b) {
    using A = Animation;
    // States are handed to scripts through SharedState or sharedState, not as plain pointers, so a
    // script's handle outlives the removal of the clip.
    b.Field("playAutomatically", &A::playAutomatically)
        .Field("wrapMode", &A::wrapMode)
        .Field("cullingType", &A::cullingType)
        // The default clip: serialized so that copies (pooled path assets) keep it.
        .Property(
            "clip", &A::clip, [](A& a, AnimationClip* c) { a.set_clip(c); }, PropSerialized)
        .Property("isPlaying", &A::isPlaying)
        .Method("IsPlaying", &A::IsPlaying)
        .Method("AddClip", [](A& a, AnimationClip* clip, const std::string& name) { a.AddClip(clip, name); })
        .Method("AddClip", [](A& a, const std::string& name, float length) { a.AddClip(name, length); })
        .Method("RemoveClip", [](A& a, const std::string& name) { a.RemoveClip(name); })
        .Method("RemoveClip", [](A& a, AnimationClip* clip) { a.RemoveClip(clip); })
        .Method("GetClip", &A::GetClip)
        .Method("GetClipCount", &A::GetClipCount)
        .Method("GetState", [](A& a, const std::string& name) { return a.SharedState(name); })
        .Method("Play", [](A& a) { return a.Play(); })
        .Method("Play", [](A& a, const std::string& name) { return a.Play(name); })
        .Method("Play", [](A& a, const std::string& name, PlayMode m) { return a.Play(name, m); })
        .Method("CrossFade", [](A& a, const std::string& name) { a.CrossFade(name); })
        .Method("CrossFade", [](A& a, const std::string& name, float fade) { a.CrossFade(name, fade); })
        .Method("CrossFade", [](A& a, const std::string& name, float fade, PlayMode m) { a.CrossFade(name, fade, m); })
        .Method("Blend", [](A& a, const std::string& name) { a.Blend(name); })
        .Method("Blend", [](A& a, const std::string& name, float w) { a.Blend(name, w); })
        .Method("Blend", [](A& a, const std::string& name, float w, float fade) { a.Blend(name, w, fade); })
        .Method("PlayQueued",
                [](A& a, const std::string& name) { return a.SharedState(a.PlayQueued(name) ? name : std::string()); })
        .Method("PlayQueued", [](A& a, const std::string& name,
                                 QueueMode q) { return a.SharedState(a.PlayQueued(name, q) ? name : std::string()); })
        .Method("Stop", [](A& a) { a.Stop(); })
        .Method("Stop", [](A& a, const std::string& name) { a.Stop(name); })
        .Method("Rewind", [](A& a) { a.Rewind(); })
        .Method("Rewind", [](A& a, const std::string& name) { a.Rewind(name); })
        .Method("Sample", &A::Sample)
        .Property("playingState", [](A& a) { return a.sharedState(); });
}

}  // namespace vantor::engine
