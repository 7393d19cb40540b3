/*
 * Implements timeline items that control playback, node active flags, the time scale, the random
 * seed and logging. The one-shot items act in OnTrigger and keep nothing to undo. Items that
 * change node flags or the time scale save the old value in OnCaching and write it back in
 * OnRestoring, so the two must run in that order. Each Bind registers its item under a menu path
 * together with a track type.
 */
#include "director/items/PlayerControlActions.h"

#include <cmath>

#include "director/ItemHelpers.h"
#include "director/DirectorAttributes.h"
#include "director/DirectorPlayer.h"
#include "director/DirectorTrack.h"
#include "engine/core/Error.h"
#include "engine/math/Random.h"
#include "engine/runtime/Time.h"
#include "framework/helpers/UObjectHelper.h"
#include "framework/log/Log.h"

namespace vantor::director {

namespace {

using CoreFoundation::UObjectHelper;

// Builds the one-element type list that AddMenu takes, so that a Bind can name its track type
// inline.
template <class T>
std::vector<const engine::TypeInfo*> On() {
    return {&T::StaticType()};
}

// The node a target variable holds (a component does not stand for its node here).
engine::GameObject* TargetNode(const std::shared_ptr<CoreFoundation::NObject>& v) {
    return v ? v->To<engine::GameObject>() : nullptr;
}

}  // namespace

VANTOR_DEFINE_TYPE(StopPlayer, "StopPlayer")
void StopPlayer::Bind(engine::ClassBuilder<StopPlayer>& b) { AddMenu(b, "Player/Stop", On<DirectorGlobalTrack>()); }

VANTOR_DEFINE_TYPE(PausePlayer, "PausePlayer")
void PausePlayer::Bind(engine::ClassBuilder<PausePlayer>& b) { AddMenu(b, "Player/Pause", On<DirectorGlobalTrack>()); }

VANTOR_DEFINE_TYPE(GotoTime, "GotoTime")
void GotoTime::Bind(engine::ClassBuilder<GotoTime>& b) {
    AddMenu(b, "Player/Goto", On<DirectorGlobalTrack>());
    b.Field("playbackTime", &GotoTime::playbackTime).Field("alreadyInvoked", &GotoTime::alreadyInvoked);
}

VANTOR_DEFINE_TYPE(ConditionActive, "ConditionActive")
void ConditionActive::Bind(engine::ClassBuilder<ConditionActive>& b) {
    AddMenu(b, "Misc/Condition Active", On<DirectorTrack>());
    b.Field("condition", &ConditionActive::condition)
        .Field("targets", &ConditionActive::targets)
        .Field("activeCache", &ConditionActive::activeCache)
        .AddAttribute("condition",
                      std::make_shared<DirectorTooltipAttribute>("When true, use conditional results to activate"))
        .AddAttribute("targets", std::make_shared<DirectorRequiredField>());
}

VANTOR_DEFINE_TYPE(SetActive, "SetActive")
void SetActive::Bind(engine::ClassBuilder<SetActive>& b) {
    // Tied to actor tracks because the node comes from Target(); SetGameObjectActive carries its
    // own target variable and so registers with the general track type.
    AddMenu(b, "Transform/Set Active", On<DirectorActorTrack>());
    b.Field("active", &SetActive::active).Field("activeCache", &SetActive::activeCache);
}

VANTOR_DEFINE_TYPE(SetGameObjectActive, "SetGameObjectActive")
void SetGameObjectActive::Bind(engine::ClassBuilder<SetGameObjectActive>& b) {
    AddMenu(b, "Misc/Set Active", On<DirectorTrack>());
    b.Field("target", &SetGameObjectActive::target)
        .Field("active", &SetGameObjectActive::active)
        .Field("activeCache", &SetGameObjectActive::activeCache)
        .AddAttribute("target", std::make_shared<DirectorRequiredField>());
}

VANTOR_DEFINE_TYPE(TimeScaleCurve, "TimeScaleCurve")
void TimeScaleCurve::Bind(engine::ClassBuilder<TimeScaleCurve>& b) {
    AddMenu(b, "Misc/Time Scale Curve", On<DirectorGlobalTrack>());
    b.Field("curve", &TimeScaleCurve::curve).Field("timeScaleCache", &TimeScaleCurve::timeScaleCache);
}

VANTOR_DEFINE_TYPE(RandomSeed, "RandomSeed")
void RandomSeed::Bind(engine::ClassBuilder<RandomSeed>& b) {
    AddMenu(b, "Misc/Random Seed", On<DirectorGlobalTrack>());
}

VANTOR_DEFINE_TYPE(DebugLog, "DebugLog")
void DebugLog::Bind(engine::ClassBuilder<DebugLog>& b) {
    AddMenu(b, "Misc/Debug Log", On<DirectorTrack>());
    b.Field("type", &DebugLog::type).Field("message", &DebugLog::message);
}

void StopPlayer::OnTrigger() {
    if (player) player->Stop();
}

void PausePlayer::OnTrigger() {
    if (player) player->Pause();
}

void GotoTime::OnTrigger() {
    // The flag is up only while Goto runs, so a trigger raised from inside that call returns here.
    // It is lowered again afterwards, which lets a loop jump each time the item fires.
    if (!player || !player->IsPlaying() || alreadyInvoked) return;
    alreadyInvoked = true;
    // Without a time variable the jump goes to 0.
    player->Goto(playbackTime ? playbackTime->Value() : 0);
    alreadyInvoked = false;
}

void ConditionActive::OnCaching() {
    // Marks every slot as not cached first, so targets without a node keep -1 and are skipped on
    // restore, and flags from an earlier run are gone.
    caches_.assign(targets.size(), int8_t(-1));
    for (size_t i = 0; i < targets.size(); ++i) {
        engine::GameObject* node = TargetNode(targets[i]);
        if (!node) continue;
        // The flag must be read before SetActive overwrites it. A missing condition counts as true
        // and activates the node.
        activeCache = node->activeSelf();
        caches_[i] = int8_t(activeCache);
        UObjectHelper::SetActive(node, condition ? condition->Test() : true);
    }
}

void ConditionActive::OnRestoring() {
    // Both sizes bound the loop, since `targets` is public and may have changed length after the
    // caches were filled.
    for (size_t i = 0; i < targets.size() && i < caches_.size(); ++i)
        if (engine::GameObject* node = TargetNode(targets[i]); node && caches_[i] >= 0)
            UObjectHelper::SetActive(node, caches_[i] != 0);
}

void SetActive::OnCaching() {
    engine::Transform* t = Target();
    // Records whether there was a node to read. Without it, a target that turns up after caching
    // would be given an activeCache that was never taken from it.
    cached_ = t != nullptr;
    if (!t) return;
    activeCache = t->gameObject()->activeSelf();
    // A missing `active` variable counts as false and deactivates the node.
    UObjectHelper::SetActive(t->gameObject(), active && active->Value());
}

void SetActive::OnRestoring() {
    engine::Transform* t = Target();
    if (t && cached_) UObjectHelper::SetActive(t->gameObject(), activeCache);
    // Cleared so that a second restore without a new caching leaves the node's flag alone.
    cached_ = false;
}

void SetGameObjectActive::OnCaching() {
    engine::GameObject* node = TargetNode(target);
    cached_ = node != nullptr;
    if (!node) return;
    activeCache = node->activeSelf();
    UObjectHelper::SetActive(node, active && active->Value());
}

void SetGameObjectActive::OnRestoring() {
    engine::GameObject* node = TargetNode(target);
    if (node && cached_) UObjectHelper::SetActive(node, activeCache);
    cached_ = false;
}

// Has to run before the first OnStay, which overwrites the scale that OnRestoring puts back.
void TimeScaleCurve::OnCaching() { timeScaleCache = engine::Time::timeScale(); }

void TimeScaleCurve::OnRestoring() { engine::Time::set_timeScale(timeScaleCache); }

void TimeScaleCurve::OnStay(float selfTime) {
    // A zero duration would divide by zero below. Otherwise the time is normalised: 1.5 s into a 6
    // s clip reads the curve at 0.25, which the default linear curve turns into a scale of 0.25.
    if (!curve || duration == 0) return;
    const float v = curve->Evaluate(selfTime / duration);
    // An infinite value is skipped and the scale set last stays in force.
    if (std::isinf(v)) return;
    engine::Time::set_timeScale(v > 0 ? v : 0);  // NaN and negatives freeze
}

// Two runs that trigger at the same rendered frame count start from the same seed.
void RandomSeed::OnTrigger() { engine::Random::InitState(engine::Time::renderedFrameCount()); }

void DebugLog::OnTrigger() {
    // A missing message is logged as an empty line of the chosen type, not skipped.
    const std::string text = message ? message->Value() : std::string();
    switch (type) {
        case engine::LogType::Warning: CoreFoundation::Log::Warning(text); break;
        case engine::LogType::Log: CoreFoundation::Log::Info(text); break;
        case engine::LogType::Exception: CoreFoundation::Log::Exception(Error(text)); break;
        case engine::LogType::Error:
        case engine::LogType::Assert: CoreFoundation::Log::Error(text); break;
        default: break;
    }
}

}  // namespace vantor::director
