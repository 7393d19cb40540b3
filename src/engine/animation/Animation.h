#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/core/Ref.h"
#include "engine/core/TypeHooks.h"
#include "engine/curves/WrapMode.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector4.h"
#include "engine/scene/Behaviour.h"

namespace vantor::engine {

class Renderer;
class Transform;
class Component;
struct PropertyInfo;

enum class AnimationBlendMode : int32_t { Blend = 0, Additive = 1 };
// AlwaysAnimate: every frame; BasedOnRenderers: only while a renderer under the node was visible.
enum class AnimationCullingType : int32_t { AlwaysAnimate = 0, BasedOnRenderers = 1 };
enum class PlayMode : int32_t { StopSameLayer = 0, StopAll = 4 };
enum class QueueMode : int32_t { CompleteOthers = 0, PlayNow = 2 };

// One clip of a clip component: where it is, how fast, how much it counts and how it wraps.
class AnimationState {
    VANTOR_SYSTEM_TYPE(AnimationState)
public:
    virtual ~AnimationState() = default;  // shared by reference
    std::string name;
    float time = 0;  // seconds since the clip started; runs on past the end for clamp-forever
    float length = 0;  // seconds
    WrapMode wrapMode = WrapMode::Default;  // Default: the clip's own
    float speed = 1;
    float weight = 0;
    int32_t layer = 0;
    bool enabled = false;
    AnimationBlendMode blendMode = AnimationBlendMode::Blend;

    AnimationClip* clip() const { return clip_.get(); }
    float normalizedTime() const { return length > 0 ? time / length : 0; }
    void set_normalizedTime(float t) { time = t * length; }
    // The wrap mode in force: the state's, else the clip's, else once.
    WrapMode effectiveWrap() const;
    bool loops() const {
        WrapMode w = effectiveWrap();
        return w == WrapMode::Loop || w == WrapMode::PingPong;
    }
    // The clip time the pose is sampled at.
    float SampleTime() const;
    // Limits the state to `node` (and, when recursive, the nodes below it); with none added it
    // animates every node its clip names.
    void AddMixingTransform(Transform* node, bool recursive = true);
    void RemoveMixingTransform(Transform* node);
    bool HasMixingTransforms() const { return !mixing_.empty(); }
    // Whether the state animates `node`.
    bool Mixes(const Transform* node) const;

private:
    friend class Animation;
    Ref<AnimationClip> clip_;
    float fadeTarget_ = 0;
    float fadeRate_ = 0;  // weight per second; 0 when not fading
    bool stopWhenFaded_ = false;
    bool queued_ = false;  // waits for the others of its layer
    bool endedInStep_ = false;  // a one-shot clip that ended in this step
    // Per curve of the clip: the channel it drives and its key search hint. Empty until bound.
    std::vector<int32_t> slots_;
    std::vector<uint32_t> hints_;
    std::vector<int32_t> channels_;  // the distinct channels, in first-use order
    const AnimationClip* boundClip_ = nullptr;
    size_t boundCurves_ = 0;
    std::vector<std::pair<Ref<Transform>, bool>> mixing_;  // node, recursive
};

// Plays clips by name on its node: each added clip has a state; enabled states advance in frame
// step 5 by the scaled delta time, fade their weights, wrap, and are blended layer by layer from
// the highest down (additive states on top) into the nodes their curves name.
class Animation final : public Behaviour {
    VANTOR_OBJECT(Animation, Behaviour)
public:
    Animation();
    ~Animation() override;

    AnimationClip* clip() const { return clip_.get(); }
    void set_clip(AnimationClip* c) { clip_ = Ref<AnimationClip>(c); }
    bool playAutomatically = true;
    WrapMode wrapMode = WrapMode::Default;  // given to the states of clips added later
    bool dontSave = false;  // made at run time (a timeline added it), not content
    AnimationCullingType cullingType = AnimationCullingType::AlwaysAnimate;

    // Adds (or replaces) the clip under `name`; its state starts stopped.
    void AddClip(AnimationClip* clip, const std::string& name);
    // A clip with no curves that this component owns: a timer of `length` seconds under `name`.
    void AddClip(const std::string& name, float length, WrapMode wrap = WrapMode::Loop);
    void RemoveClip(const std::string& name);
    void RemoveClip(AnimationClip* clip);
    bool HasClip(const std::string& name) const { return Find(name) != nullptr; }
    AnimationClip* GetClip(const std::string& name) const;
    int GetClipCount() const { return int(states_.size()); }
    AnimationState* GetState(std::string_view name) const { return Find(name); }
    std::shared_ptr<AnimationState> SharedState(std::string_view name) const;
    const std::vector<std::shared_ptr<AnimationState>>& states() const { return states_; }

    // Plays the default clip; false without one.
    bool Play();
    // Starts the clip at full weight (from 0 when it was stopped) and stops the others of its layer
    // (or all); false when no clip has that name or the component is disabled.
    bool Play(const std::string& name, PlayMode mode = PlayMode::StopSameLayer);
    // Adds a curve-less clip of that path and plays it (what the baked-animation renderer follows).
    AnimationState* Play(const std::string& clipPath, float length, WrapMode wrap);
    // Fades the clip in and the others of its layer (or all) out over `fadeLength` seconds.
    void CrossFade(const std::string& name, float fadeLength = 0.3f, PlayMode mode = PlayMode::StopSameLayer);
    // Fades the clip's weight toward `targetWeight`, leaving the others alone.
    void Blend(const std::string& name, float targetWeight = 1, float fadeLength = 0.3f);
    // Plays the clip once the others of its layer have ended (or now); answers its state.
    AnimationState* PlayQueued(const std::string& name, QueueMode queue = QueueMode::CompleteOthers,
                               PlayMode mode = PlayMode::StopSameLayer);
    void Stop();
    void Stop(const std::string& name);
    void Rewind();
    void Rewind(const std::string& name);
    // Puts the current pose on the nodes now, without advancing.
    void Sample();
    bool isPlaying() const;
    bool IsPlaying(const std::string& name) const;
    // The state last started by Play, CrossFade or PlayQueued.
    AnimationState* playingState() const { return last_.get(); }
    const std::shared_ptr<AnimationState>& sharedState() const { return last_; }

    // Advances by `deltaTime` and applies the pose, unless culled (frame step 5 calls it).
    void Step(float deltaTime);
    // Whether a culled-by-renderers component would animate now.
    bool VisibleForCulling();
    // Drops every curve binding: the next pose binds the nodes again (after a model swap).
    void Rebind();

    // Frame step 5: every enabled component on an active node, in the order they were enabled.
    static void StepAll(float deltaTime);
    static size_t ActiveCount();
    // Puts one clip's pose at `time` on `root`'s subtree (AnimationClip::SampleAnimation); below
    // full weight each value moves that share of the way from what the node holds.
    static void SampleClipOnto(const AnimationClip& clip, Transform* root, float time, float weight = 1);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    struct Channel {
        Ref<Transform> node;
        AnimationChannel kind = AnimationChannel::PositionX;  // position, rotation, scale or float
        ObjectRef component;
        const PropertyInfo* property = nullptr;
        Vector4 rest;  // the value before animation
        Vector4 value;  // this pose's blend
        Vector4 layerValue;
        Vector4 sample;  // one state's sample
        Vector4 reference;  // one additive state's sample at its start
        Vector4 add;
        Quaternion addRotation;
        float remaining = 1;
        float layerWeight = 0;
        uint32_t stamp = 0;
        uint32_t layerStamp = 0;
        bool additive = false;
    };

    AnimationState* Find(std::string_view name) const;
    void StopState(AnimationState& s);
    void StartState(AnimationState& s);
    void StopOthers(const AnimationState& keep, PlayMode mode);
    void Advance(float deltaTime);
    void Apply();
    void BindState(AnimationState& s);
    static bool Posed(const AnimationState& s);
    int32_t ChannelFor(Transform* node, const AnimationCurveBinding& b);
    void SampleState(AnimationState& s, float time, bool intoReference);

    Ref<AnimationClip> clip_;
    std::vector<std::shared_ptr<AnimationState>> states_;
    std::vector<std::unique_ptr<AnimationClip>> ownClips_;
    std::shared_ptr<AnimationState> last_;
    std::vector<Channel> channels_;
    std::vector<int32_t> layers_;  // scratch, reused every pose
    std::vector<Ref<Renderer>> renderers_;
    bool renderersFound_ = false;
    uint32_t stamp_ = 0;
    int32_t listIndex_ = -1;
    bool autoPlayed_ = false;
};

}  // namespace vantor::engine

VANTOR_ENUM_TYPE(vantor::engine::AnimationBlendMode, "AnimationBlendMode",
                 {{"Blend", vantor::engine::AnimationBlendMode::Blend},
                  {"Additive", vantor::engine::AnimationBlendMode::Additive}})
VANTOR_ENUM_TYPE(vantor::engine::AnimationCullingType, "AnimationCullingType",
                 {{"AlwaysAnimate", vantor::engine::AnimationCullingType::AlwaysAnimate},
                  {"BasedOnRenderers", vantor::engine::AnimationCullingType::BasedOnRenderers}})
VANTOR_ENUM_TYPE(vantor::engine::PlayMode, "PlayMode",
                 {{"StopSameLayer", vantor::engine::PlayMode::StopSameLayer},
                  {"StopAll", vantor::engine::PlayMode::StopAll}})
VANTOR_ENUM_TYPE(vantor::engine::QueueMode, "QueueMode",
                 {{"CompleteOthers", vantor::engine::QueueMode::CompleteOthers},
                  {"PlayNow", vantor::engine::QueueMode::PlayNow}})
