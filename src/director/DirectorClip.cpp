/*
 * Works out, from the player's time and the last handled event, which enter, stay, exit or
 * reversed events a clip owes for a tick, and queues them in playing order. The normal handlers
 * advance the state only when the condition passes, so a blocked event leaves the clip where it
 * was. Losing the condition while inside, or stopping, returns the state to ReverseExit, from
 * which the clip can be entered again. Subclasses derive blend weights and loop lengths from
 * fractions of the duration.
 */
#include "director/DirectorClip.h"

#include <cmath>

#include "director/DirectorPlayer.h"

namespace vantor::director {

VANTOR_DEFINE_TYPE(DirectorClip, "DirectorClip")
void DirectorClip::Bind(engine::ClassBuilder<DirectorClip>& b) {
    b.Field("duration", &DirectorClip::duration)
        .Field("deactive", &DirectorClip::deactive)
        .Field("restore", &DirectorClip::restore)
        .Property("Duration", &DirectorClip::Duration, &DirectorClip::SetDuration)
        .Property("EndTime", &DirectorClip::EndTime);
}

VANTOR_DEFINE_TYPE(DirectorBlendClip, "DirectorBlendClip")
void DirectorBlendClip::Bind(engine::ClassBuilder<DirectorBlendClip>& b) {
    b.Field("blendInTime", &DirectorBlendClip::blendInTime)
        .Field("blendOutTime", &DirectorBlendClip::blendOutTime)
        .Property("BlendInTime", &DirectorBlendClip::BlendInTime, &DirectorBlendClip::SetBlendInTime)
        .Property("BlendOutTime", &DirectorBlendClip::BlendOutTime, &DirectorBlendClip::SetBlendOutTime)
        .Method("GetWeight", &DirectorBlendClip::GetWeight);
}

VANTOR_DEFINE_TYPE(DirectorScaleableClip, "DirectorScaleableClip")
void DirectorScaleableClip::Bind(engine::ClassBuilder<DirectorScaleableClip>& b) {
    b.Field("loopDuration", &DirectorScaleableClip::loopDuration)
        .Field("loopType", &DirectorScaleableClip::loopType)
        .Property("LoopType", &DirectorScaleableClip::LoopType, &DirectorScaleableClip::SetLoopType)
        .Property("LoopDuration", &DirectorScaleableClip::LoopDuration)
        .Property("LoopCount", &DirectorScaleableClip::LoopCount);
}

VANTOR_DEFINE_SYSTEM_TYPE(DirectorKeyframe, "DirectorKeyframe", void)
void DirectorKeyframe::Bind(engine::ClassBuilder<DirectorKeyframe>& b) {
    b.Field("fireTime", &DirectorKeyframe::fireTime).Property("FireTime", &DirectorKeyframe::FireTime);
}

bool DirectorClip::IsInitialized() const {
    return isInitialized && onEnterCallback && onExitCallback && onReverseEnterCallback && onReverseExitCallback &&
           onStayCallback && onReverseExitByConditionCallback;
}

void DirectorClip::OnInitialize() {
    DirectorGraph::OnInitialize();
    // The bound field writes duration without SetDuration's clamp, so a negative value is caught
    // here; otherwise EndTime would lie before the firetime.
    if (duration < 0) duration = 0;
    lastEventType = EventType::ReverseExit;
    onEnterCallback = [this] { DoEnter(); };
    onExitCallback = [this] { DoExit(); };
    onReverseEnterCallback = [this] { DoReverseEnter(); };
    onReverseExitCallback = [this] { DoReverseExit(); };
    onStayCallback = [this](float selfTime) { DoStay(selfTime); };
    onReverseExitByConditionCallback = [this] { DoReverseExitByCondition(); };
}

float DirectorClip::LastPlaybackTime() const { return player ? player->LastPlaybackTime() : 0; }

void DirectorClip::OnTick(float playbackTime) {
    if (duration != 0) ProcessClip(playbackTime);
    else ProcessAction(playbackTime);
}

void DirectorClip::PushEvent(float eventTime) {
    if (eventTime >= firetime && eventTime <= EndTime()) OnTick(eventTime);
}

// The first block handles entering and falls through to the second, which handles staying and
// leaving, so a clip jumped over in one tick still gets its full sequence. With a firetime of 1
// and a duration of 2, going from 0.5 to 5 queues Enter at 1, then Stay and Exit at 3.
void DirectorClip::ProcessClip(float t) {
    const float f = firetime, e = EndTime(), last = LastPlaybackTime();
    const EventType s = lastEventType;
    if (s == EventType::ReverseExit && t >= f) {
        // Already inside before this tick (its condition turned true again mid-span): enter now.
        PushEvent(f <= last && last <= e && t <= e ? t : f, onEnterCallback, EventType::Enter, true);
    } else if (s == EventType::Exit && t <= e) {
        // Coming back from 5 to 2 in a span of 1 to 3 enters at 2; going back to 0 enters at the
        // end, 3.
        PushEvent(t < f ? e : t, onReverseEnterCallback, EventType::ReverseEnter, false);
    } else if (s == EventType::Exit || s == EventType::ReverseExit) {
        return;
    }
    // A time equal to the end is still inside: the clip gets Stay, and Exit waits for a tick
    // beyond it.
    if (t > e) {
        PushEvent(e, onStayCallback, EventType::Stay, true);
        PushEvent(e, onExitCallback, EventType::Exit, true);
    } else if (t < f) {
        PushEvent(f, onStayCallback, EventType::Stay, false);
        PushEvent(f, onReverseExitCallback, EventType::ReverseExit, false);
    } else {
        PushEvent(t, onStayCallback, EventType::Stay, true);
    }
}

// An instantaneous clip goes back only when the time moved back past it: a tick that stays on
// its firetime (a clamped end, a zero delta) does not undo it every other frame.
void DirectorClip::ProcessAction(float t) {
    const float f = firetime;
    const bool backward = player && player->PlaybackTime() < player->LastPlaybackTime();
    // All three events share the firetime, so one tick takes the state from ReverseExit through to
    // Exit, and later ticks ahead queue nothing.
    if (lastEventType == EventType::ReverseExit && t >= f) {
        PushEvent(f, onEnterCallback, EventType::Enter, true);
        PushEvent(f, onStayCallback, EventType::Stay, true);
        PushEvent(f, onExitCallback, EventType::Exit, true);
    } else if (lastEventType == EventType::Exit && (t < f || (t == f && backward))) {
        PushEvent(f, onReverseEnterCallback, EventType::ReverseEnter, false);
        PushEvent(f, onStayCallback, EventType::Stay, false);
        PushEvent(f, onReverseExitCallback, EventType::ReverseExit, false);
    }
}

void DirectorClip::DoEnter() {
    if (!Condition()) return;
    hasTouched = true;
    // The state changes before the hooks and before Disable, which passes it to DisableCheck; the
    // other handlers keep this order.
    lastEventType = EventType::Enter;
    OnEnter();
    OnCaching();
    Disable();
}

void DirectorClip::DoStay(float selfTime) {
    if (!Condition()) return;
    lastEventType = EventType::Stay;
    OnStay(selfTime);
    Disable();
}

void DirectorClip::DoExit() {
    if (!Condition()) return;
    lastEventType = EventType::Exit;
    // hasTouched stays set, so a clip left without restoring can still be restored by OnStop.
    if (restore) OnRestoring();
    OnExit();
    Disable();
}

void DirectorClip::DoReverseEnter() {
    if (!Condition()) return;
    lastEventType = EventType::ReverseEnter;
    OnReverseEnter();
    Disable();
}

void DirectorClip::DoReverseExit() {
    if (!Condition()) return;
    lastEventType = EventType::ReverseExit;
    hasTouched = false;
    // Unlike the forward exit, leaving through the start restores whatever the restore flag says.
    OnRestoring();
    OnReverseExit();
    Disable();
}

void DirectorClip::DoReverseExitByCondition() {
    // Queued once per leave; a second one (the condition reported by two paths) finds it out.
    if (!Inside()) return;
    // Condition() is not tested, since a failed condition is what leads here and the test would
    // block the leave.
    lastEventType = EventType::ReverseExit;
    hasTouched = false;
    if (restore) OnRestoring();
    OnReverseExit();
    Disable();
}

void DirectorClip::OnConditionChanged(bool activated) {
    DirectorGraph::OnConditionChanged(activated);
    if (activated || !Inside() || !player) return;
    const float now = player->PlaybackTime();
    if (player->ContainsGraphEvent(instanceId, now, int32_t(EventType::ReverseExit))) return;
    PushEvent(now, onReverseExitByConditionCallback, EventType::ReverseExit, true);
}

void DirectorClip::OnStop() {
    DirectorGraph::OnStop();
    lastEventType = EventType::ReverseExit;
    if (hasTouched && player && (player->PreviewMode() || player->IsRestore())) {
        hasTouched = false;
        OnRestoring();
    }
    UndoDisable(disabled);
}

float DirectorBlendClip::GetWeight(float time) {
    if (time < 0 || time > duration) return 0;
    const float in = blendInTime * duration, out = blendOutTime * duration;
    if (time < in) return time / in;
    if (time > out) return (duration - time) / (duration * (1 - blendOutTime));
    return 1;
}

DirectorLoopType DirectorScaleableClip::LoopType() const {
    if (!loopType) return DirectorLoopType::Once;
    engine::Variant v = loopType->Value();
    if (v.kind() != engine::VariantKind::Enum) return DirectorLoopType::Once;
    return DirectorLoopType(v.AsEnum().value);
}

void DirectorScaleableClip::SetLoopType(DirectorLoopType type) {
    if (!loopType) loopType = std::make_shared<CoreFoundation::NEnum>();
    loopType->set_Value(engine::VariantTraits<DirectorLoopType>::To(type));
}

float DirectorScaleableClip::LoopDuration() const {
    if (LoopType() == DirectorLoopType::Once) return duration;
    // The variable is a fraction of the clip: 0.5 on a duration of 4 gives passes of 2, and a
    // missing one gives 0.
    return (loopDuration ? loopDuration->Value() : 0) * duration;
}

int DirectorScaleableClip::LoopCount() const {
    const float d = LoopDuration();
    // A partial last pass counts: a duration of 4 with passes of 1.5 gives 3. A length of 0 or
    // less gives 1, avoiding a division by zero.
    return d <= 0 ? 1 : int(std::ceil(duration / d));
}

}  // namespace vantor::director
