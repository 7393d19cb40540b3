#pragma once
#include <memory>
#include <string>
#include <vector>

#include "director/DirectorClip.h"
#include "director/DirectorTrack.h"
#include "engine/animation/Animation.h"
#include "engine/animation/AnimationClip.h"
#include "engine/core/Ref.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/curves/WrapMode.h"
#include "engine/scene/Transform.h"

namespace vantor::director {

// Plays clips on the clip animation component of the actor group's target. The track weights the
// component's default clip over the whole timeline (fading in at the start and out before the end)
// on the layer of its sibling index; its items add one state each on layer 100 + their own index.
// Without a target, or without the component, nothing happens.
class AnimationTrack : public DirectorTrack {
    VANTOR_OBJECT(AnimationTrack, DirectorTrack)
public:
    float blendInTime = 0;  // seconds
    float blendOutTime = 0;
    float maxWeight = 1;
    engine::AnimationBlendMode blendMode = engine::AnimationBlendMode::Blend;
    engine::Ref<engine::Transform> mixTransform;  // when set, the clips animate only this bone and below
    // Run state.
    float weight = 0;  // of the last tick
    std::shared_ptr<engine::AnimationState> state;  // the default clip's, while the track plays

    engine::Animation* Component();
    // The length of the component's default clip; 0 without one.
    float ClipLength();
    // maxWeight, faded in over blendInTime from the start and out over blendOutTime before the end.
    float GetWeight(float time);

    void OnPlay() override;
    void OnTick(float playbackTime) override;
    void OnStop() override;
};

// Adds its clip's state to the component while inside its span and samples it at the self time
// (plus `offset`), weighted by the track and its own blend.
class PlayAnimation : public DirectorBlendClip {
    VANTOR_OBJECT(PlayAnimation, DirectorBlendClip)
public:
    std::string clip;  // asset path
    engine::Ref<engine::AnimationClip> clipAsset;  // loaded from `clip` at initialisation, or set by hand
    float offset = 0;
    engine::WrapMode warpMode = engine::WrapMode::Once;
    // Run state.
    bool isInList = false;  // this item added the clip to the component
    std::shared_ptr<engine::AnimationState> stateCahce;
    engine::Ref<engine::Animation> aniCahce;

    AnimationTrack* Track() const;
    engine::Animation* Component();
    // The clip is there, usable by the component (legacy), and the target has the component.
    bool Usable();
    engine::AnimationState* State();
    float ClipWeight(float selfTime);

    void OnInitialize() override;
    void OnEnter() override;
    void OnStay(float selfTime) override;
    void OnExit() override;
    void OnReverseEnter() override;
    void OnReverseExit() override;
    void OnStop() override;
    void OnOptimize() override;

private:
    void CleanUp();
};

// Animates what its curves list (a child path, a component type, a float property) through a clip
// of its own, made at initialisation and added to the target's component (one is added when the
// target has none) under `animKey`.
class PropertyAnimation : public DirectorBlendClip {
    VANTOR_OBJECT(PropertyAnimation, DirectorBlendClip)
public:
    class CurveAnimationData {
        VANTOR_SYSTEM_TYPE(CurveAnimationData)
    public:
        virtual ~CurveAnimationData() = default;
        std::string relativePath;
        std::string type;  // "" or "Transform" for the transform's channels
        std::string propertyName;  // "localPosition.x", or the component's float property
        std::shared_ptr<engine::AnimationCurve> curve = std::make_shared<engine::AnimationCurve>();
    };

    std::vector<std::shared_ptr<CurveAnimationData>> curveDatas;
    engine::WrapMode wrapMode = engine::WrapMode::Once;
    // Run state.
    engine::Ref<engine::AnimationClip> clip;
    engine::Ref<engine::Animation> anim;
    std::shared_ptr<engine::AnimationState> state;
    std::string animKey;

    AnimationTrack* Track() const;
    float ClipWeight(float selfTime);

    void OnInitialize() override;
    void OnEnter() override;
    void OnReverseEnter() override;
    void OnStay(float selfTime) override;
    void OnExit() override;
    void OnReverseExit() override;

private:
    void Attach();
    std::unique_ptr<engine::AnimationClip> ownClip_;
};

}  // namespace vantor::director
