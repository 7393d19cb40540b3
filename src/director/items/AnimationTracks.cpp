/*
 * Drives legacy Animation components from the timeline: time, weight and layer are written into an
 * animation state and the component is sampled right away, so the pose follows the playhead. The
 * track loops the component's own clip as a base and publishes its weight, which both kinds of
 * clip multiply into theirs. PlayAnimation plays a loaded clip asset, and PropertyAnimation plays
 * a clip filled from its listed curves. Both enable their state on enter, update it on stay and
 * disable it on exit.
 */
#include "director/items/AnimationTracks.h"

#include <algorithm>

#include "director/DirectorGroup.h"
#include "director/DirectorPlayer.h"
#include "director/ItemHelpers.h"
#include "engine/assets/Resources.h"
#include "engine/core/Error.h"
#include "engine/core/TypeInfo.h"
#include "engine/scene/GameObject.h"
#include "framework/log/Log.h"

namespace vantor::director {

using engine::Animation;
using engine::AnimationClip;
using engine::AnimationState;

namespace {

Animation* AnimationOf(engine::Transform* t) { return t ? t->gameObject()->GetComponent<Animation>() : nullptr; }

void Warn(const DirectorObject& item, const std::string& what) {
    engine::GameObject* node = item.gameObject();
    CoreFoundation::Log::Warning(std::string(item.GetType().name) + " '" + (node ? node->name() : std::string()) +
                                 "': " + what);
}

}  // namespace

// ---- the track ----

Animation* AnimationTrack::Component() { return AnimationOf(Target()); }

float AnimationTrack::ClipLength() {
    Animation* a = Component();
    return a && a->clip() ? a->clip()->length : 0.0f;
}

float AnimationTrack::GetWeight(float time) {
    const float d = player ? player->Duration() : 0.0f;
    float w = 1;
    // Blend-in is tested first, so it wins where the two ramps overlap. With a duration of 10,
    // blendOutTime 2 and maxWeight 0.5, time 9 gives (10 - 9) / 2 = 0.5, scaled to 0.25.
    if (blendInTime > 0 && time < blendInTime) w = time / blendInTime;
    else if (blendOutTime > d - time) w = (d - time) / blendOutTime;
    return w * maxWeight;
}

void AnimationTrack::OnPlay() {
    DirectorTrack::OnPlay();
    Animation* a = Component();
    AnimationClip* c = a ? a->clip() : nullptr;
    // A clip that is not legacy, or that the component already plays, is left alone: no state is
    // taken here for OnTick to drive.
    if (!c || !c->legacy || a->IsPlaying(c->name())) return;
    if (!a->HasClip(c->name())) a->AddClip(c, c->name());
    state = a->SharedState(c->name());
    if (!state) return;
    state->enabled = true;
    state->blendMode = engine::AnimationBlendMode::Blend;
    state->wrapMode = engine::WrapMode::Loop;
}

void AnimationTrack::OnTick(float playbackTime) {
    DirectorTrack::OnTick(playbackTime);
    // Computed before the state check, because the clips on this track read it even when the track
    // has no state of its own.
    weight = GetWeight(playbackTime);
    if (!state) return;
    state->layer = Ordinal();
    state->weight = weight;
    state->time = playbackTime;
    if (Animation* a = Component()) a->Sample();
}

void AnimationTrack::OnStop() {
    DirectorTrack::OnStop();
    if (state) state->enabled = false;
    state.reset();
}

// ---- playing a clip ----

AnimationTrack* PlayAnimation::Track() const { return dynamic_cast<AnimationTrack*>(parent); }

Animation* PlayAnimation::Component() {
    if (Animation* a = aniCahce.get()) return a;
    Animation* a = AnimationOf(Target());
    // A failed lookup stores null, so the search is repeated on each call until a component turns
    // up.
    aniCahce = engine::Ref<Animation>(a);
    return a;
}

bool PlayAnimation::Usable() {
    AnimationClip* c = clipAsset.get();
    return c && c->legacy && Component();
}

AnimationState* PlayAnimation::State() {
    Animation* a = Component();
    AnimationClip* c = clipAsset.get();
    if (!a || !c) return nullptr;
    // The cached state counts only while the component still returns the same one under that name.
    // If the clip was removed or added again, the lookup below takes the current state.
    if (stateCahce && a->SharedState(stateCahce->name) == stateCahce) return stateCahce.get();
    if (!a->HasClip(c->name())) {
        a->AddClip(c, c->name());
        // Remembers that this item added the clip, so that CleanUp does not remove one the
        // component already had.
        isInList = true;
    }
    stateCahce = a->SharedState(c->name());
    return stateCahce.get();
}

float PlayAnimation::ClipWeight(float selfTime) {
    AnimationTrack* t = Track();
    // A track weight of 0.5 and a clip weight of 0.8 give 0.4; without an AnimationTrack as parent
    // the first factor is 1.
    return (t ? t->weight : 1.0f) * GetWeight(selfTime);
}

void PlayAnimation::OnInitialize() {
    DirectorBlendClip::OnInitialize();
    // A clip asset that is already set wins over the path. After a failed load Usable stays false,
    // so entering and staying do nothing.
    if (!clip.empty() && !clipAsset) {
        clipAsset = engine::Ref<AnimationClip>(engine::Resources::Load<AnimationClip>(clip));
        if (!clipAsset) Warn(*this, "no clip at " + clip);
    }
}

void PlayAnimation::OnEnter() {
    if (!Usable()) return;
    AnimationState* s = State();
    if (!s) return;
    // Stays on the state through OnExit and is taken off in CleanUp.
    if (AnimationTrack* t = Track(); t && t->mixTransform) s->AddMixingTransform(t->mixTransform.get(), true);
    s->enabled = true;
    s->wrapMode = warpMode;
}

void PlayAnimation::OnStay(float selfTime) {
    if (!Usable()) return;
    AnimationState* s = State();
    if (!s) return;
    // The offset skips into the clip: with offset 0.5, a selfTime of 1 shows the clip at 1.5.
    s->time = offset + selfTime;
    // Lifts clips over the tracks' base clips, whose layer is the bare ordinal: ordinal 2 gives
    // layer 102.
    s->layer = Ordinal() + 100;
    s->weight = ClipWeight(selfTime);
    if (AnimationTrack* t = Track()) s->blendMode = t->blendMode;
    // Usable has already found the component, so it is not null here.
    Component()->Sample();
}

void PlayAnimation::OnExit() {
    if (Usable())
        if (AnimationState* s = State()) s->enabled = false;
}

// Adds no mixing transform: after a forward exit the state still has the one from OnEnter.
void PlayAnimation::OnReverseEnter() {
    if (!Usable()) return;
    if (AnimationState* s = State()) {
        s->enabled = true;
        s->wrapMode = warpMode;
    }
}

// Takes back what entering did to the component. The clip is removed by the state's name, so the
// state must be dropped after that. If the clip was already on the component, the cached state is
// kept for the next run. A second call finds nothing left to remove.
void PlayAnimation::CleanUp() {
    if (!stateCahce) return;
    stateCahce->enabled = false;
    if (AnimationTrack* t = Track(); t && t->mixTransform) stateCahce->RemoveMixingTransform(t->mixTransform.get());
    if (isInList) {
        if (Animation* a = aniCahce.get()) a->RemoveClip(stateCahce->name);
        isInList = false;
        stateCahce.reset();
    }
}

// Goes further than OnExit, which only disables the state so that it can be entered again in
// reverse.
void PlayAnimation::OnReverseExit() {
    DirectorBlendClip::OnReverseExit();
    CleanUp();
}

void PlayAnimation::OnStop() {
    DirectorBlendClip::OnStop();
    CleanUp();
}

void PlayAnimation::OnOptimize() {
    if (!optimized && Usable()) DirectorBlendClip::OnOptimize();
}

// ---- animating properties ----

AnimationTrack* PropertyAnimation::Track() const { return dynamic_cast<AnimationTrack*>(parent); }

float PropertyAnimation::ClipWeight(float selfTime) {
    AnimationTrack* t = Track();
    return (t ? t->weight : 1.0f) * GetWeight(selfTime);
}

void PropertyAnimation::OnInitialize() {
    DirectorBlendClip::OnInitialize();
    // The instance id as key keeps two unnamed items on one component from sharing a state.
    if (animKey.empty()) animKey = std::to_string(GetInstanceID());
    if (!clip) {
        // ownClip_ owns the built clip, and clip only refers to it, so the rest of the code treats
        // a built clip and a given one alike.
        ownClip_ = std::make_unique<AnimationClip>();
        ownClip_->set_name(animKey);
        ownClip_->legacy = true;
        ownClip_->dontSave = true;
        clip = engine::Ref<AnimationClip>(ownClip_.get());
    }
    AnimationClip* c = clip.get();
    // Starts from an empty clip, so initializing again does not pile up old curves. A clip that
    // was given loses its own curves too.
    c->ClearCurves();
    c->wrapMode = wrapMode;
    // The listed curves go into the clip, so that the item animates what it lists.
    float length = 0;
    for (const auto& d : curveDatas) {
        if (!d || !d->curve) continue;
        // An empty type means Transform. Such curves skip the registry check and are passed on
        // with an empty type name.
        const bool transform = d->type.empty() || d->type == "Transform";
        if (!transform) {
            const engine::TypeInfo* t = engine::TypeRegistry::Instance().Find(d->type);
            if (!t || !t->FindProperty(d->propertyName)) {
                Warn(*this, "skipped the curve of " + d->type + "." + d->propertyName + ": no such type or property");
                continue;
            }
        }
        // A curve the clip rejects is logged and skipped, and the others still go in.
        try {
            c->SetCurve(d->relativePath, transform ? std::string() : d->type, d->propertyName, *d->curve);
        } catch (const ArgumentError& e) {
            Warn(*this, std::string("skipped a curve: ") + e.what());
            continue;
        }
        // The clip lasts until the latest last key: curves ending at 1.5 and 2 give length 2. The
        // check guards back() against a curve without keys, and if no curve sets a length the
        // item's duration is used.
        if (d->curve->length() > 0) length = std::max(length, d->curve->keys().back().time);
    }
    c->length = length > 0 ? length : duration;
}

// Uses the component from an earlier enter, else the one on the target, else a new one marked
// dontSave. The clip is added under animKey only if that name is free, so entering repeatedly,
// from either end, reuses the same entry.
void PropertyAnimation::Attach() {
    engine::Transform* target = Target();
    if (!target || !clip) return;
    Animation* a = anim.get();
    if (!a) a = AnimationOf(target);
    if (!a) {
        a = target->gameObject()->AddComponent<Animation>();
        a->dontSave = true;
    }
    anim = engine::Ref<Animation>(a);
    if (!a->HasClip(animKey)) a->AddClip(clip.get(), animKey);
    state = a->SharedState(animKey);
    if (state) state->enabled = true;
}

void PropertyAnimation::OnEnter() { Attach(); }
void PropertyAnimation::OnReverseEnter() { Attach(); }

void PropertyAnimation::OnStay(float selfTime) {
    Animation* a = anim.get();
    // Nothing is driven until Attach has found both a component and a state.
    if (!a || !state) return;
    state->enabled = true;
    state->wrapMode = wrapMode;
    state->layer = Ordinal() + 100;
    state->weight = ClipWeight(selfTime);
    if (AnimationTrack* t = Track()) state->blendMode = t->blendMode;
    state->time = selfTime;
    a->Sample();
}

// Only the state is switched off; the clip stays on the component, where the next Attach finds it
// under animKey.
void PropertyAnimation::OnExit() {
    if (state) state->enabled = false;
}
void PropertyAnimation::OnReverseExit() {
    if (state) state->enabled = false;
}

// ---- registration ----

VANTOR_DEFINE_TYPE(AnimationTrack, "AnimationTrack")
void AnimationTrack::Bind(engine::ClassBuilder<AnimationTrack>& b) {
    using T = AnimationTrack;
    // The fields are the settings, while the Weight property reads the value OnTick last computed.
    b.Field("blendInTime", &T::blendInTime)
        .Field("blendOutTime", &T::blendOutTime)
        .Field("maxWeight", &T::maxWeight)
        .Field("blendMode", &T::blendMode)
        .Field("mixTransform", &T::mixTransform)
        .Property("Weight", [](T& t) { return t.weight; })
        .Property("BlendInTime", [](T& t) { return t.blendInTime; })
        .Property("BlendOutTime", [](T& t) { return t.blendOutTime; })
        .Property("ClipLength", &T::ClipLength)
        .Method("GetWeight", &T::GetWeight);
    AddMenu(b, "Animation Track", {&DirectorActorGroup::StaticType()});
}

VANTOR_DEFINE_TYPE(PlayAnimation, "PlayAnimation")
void PlayAnimation::Bind(engine::ClassBuilder<PlayAnimation>& b) {
    using P = PlayAnimation;
    // Binds the clip's path; clipAsset is loaded from it in OnInitialize.
    b.Field("clip", &P::clip).Field("offset", &P::offset).Field("warpMode", &P::warpMode);
    AddMenu(b, "Animation/Play Animation", {&AnimationTrack::StaticType()});
}

VANTOR_DEFINE_SYSTEM_TYPE(PropertyAnimation::CurveAnimationData, "PropertyAnimation.CurveAnimationData", void)
void PropertyAnimation::CurveAnimationData::Bind(engine::ClassBuilder<PropertyAnimation::CurveAnimationData>& b) {
    using D = PropertyAnimation::CurveAnimationData;
    b.Field("relativePath", &D::relativePath)
        .Field("type", &D::type)
        .Field("propertyName", &D::propertyName)
        .Field("curve", &D::curve);
}

VANTOR_DEFINE_TYPE(PropertyAnimation, "PropertyAnimation")
void PropertyAnimation::Bind(engine::ClassBuilder<PropertyAnimation>& b) {
    using P = PropertyAnimation;
    // The clip itself is not bound, since OnInitialize refills it from curveDatas.
    b.Field("curveDatas", &P::curveDatas).Field("wrapMode", &P::wrapMode).Field("animKey", &P::animKey);
    AddMenu(b, "Animation/Property Animation", {&AnimationTrack::StaticType()});
}

}  // namespace vantor::director
