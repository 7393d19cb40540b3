/*
 * Runs the playback clocks of sound sources and records what would be heard in each frame. Play
 * and PlayOneShot put a source on a shared list; AdvanceAll moves each listed source on, drops
 * those with nothing left to play, then rebuilds the trace from the rest. Each source remembers
 * its index in that list, so Enlist and Delist must keep the two in step. Paused sources stay
 * listed but leave no record.
 */
#include "engine/audio/AudioSource.h"

#include <cmath>
#include <string>

#include "engine/assets/Resources.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

namespace {

struct AudioSourceState {
    std::vector<AudioSource*> playing;  // sources with a started play (paused ones included)
    std::vector<AudioTraceRecord> trace;
    size_t traceSize = 0;  // records in use; the rest keep their strings' buffers
    // The copy that trace() hands out, overwritten by the next call to it.
    std::vector<AudioTraceRecord> view;
};

StateSlot<AudioSourceState> sourceState;
AudioSourceState& AudioS() { return sourceState.Get("AudioSources"); }

}  // namespace

VANTOR_STATE(kAudioSourceState, "AudioSources", sourceState);

AudioSource::~AudioSource() { Delist(); }

void AudioSource::Enlist() {
    // A source already listed keeps its place, so replaying it does not change the trace order.
    if (slot_ >= 0) return;
    AudioSourceState& s = AudioS();
    slot_ = int(s.playing.size());
    s.playing.push_back(this);
}

void AudioSource::Delist() {
    if (slot_ < 0) return;
    // TryGet may give null when the state no longer exists, as can happen for a source destroyed
    // late; then only the slot is reset.
    AudioSourceState* s = sourceState.TryGet();
    if (s) {
        // Order is kept: the trace lists sources in the order they started.
        s->playing.erase(s->playing.begin() + slot_);
        // Later sources moved down by one: removing A from A, B, C gives B slot 0 and C slot 1.
        for (size_t i = size_t(slot_); i < s->playing.size(); ++i) s->playing[i]->slot_ = int(i);
    }
    slot_ = -1;
}

AudioClip* AudioSource::get_clip() {
    if (!clip && !clipName.empty() && !nameTried_) {
        // Set before loading, so a failed load is not tried again on each call. set_clip sets it
        // too, which keeps a clip cleared on purpose from coming back by name.
        nameTried_ = true;
        clip = Ref<AudioClip>(Resources::Load<AudioClip>(clipName));
    }
    return clip.get();
}

void AudioSource::Play() {
    AudioClip* c = get_clip();
    time_ = 0;
    paused_ = false;
    if (!c || !isActiveAndEnabled()) {
        playing_ = false;
        // One-shots still running need the source to stay listed, or AdvanceAll would no longer
        // move them.
        if (oneShots_.empty()) Delist();
        return;
    }
    // Advance stops a source whose clip data is not loaded, so the data must be back before the
    // next step.
    if (c->loadState() != AudioDataLoadState::Loaded) c->LoadAudioData();
    playing_ = true;
    Enlist();
}

void AudioSource::Stop() {
    playing_ = paused_ = false;
    time_ = 0;
    oneShots_.clear();
    Delist();
}

void AudioSource::PlayOneShot(AudioClip* c, float volumeScale) {
    if (!c || !isActiveAndEnabled()) return;
    if (c->loadState() != AudioDataLoadState::Loaded) c->LoadAudioData();
    // Reserved once for the full limit; erasing and clearing keep the capacity, so later one-shots
    // do not reallocate.
    if (oneShots_.capacity() == 0) oneShots_.reserve(kMaxOneShots);
    if (oneShots_.size() == kMaxOneShots) oneShots_.erase(oneShots_.begin());
    oneShots_.push_back({Ref<AudioClip>(c), volumeScale, 0});
    // The pause flag covers the whole source, so a paused clip resumes along with the new
    // one-shot.
    paused_ = false;
    Enlist();
}

void AudioSource::Pause() {
    if (playing_ || !oneShots_.empty()) paused_ = true;
}

void AudioSource::UnPause() { paused_ = false; }

void AudioSource::set_time(float t) {
    const float len = clip ? clip->length() : 0;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(t >= 0 && t <= len))
        throw ArgumentError("AudioSource.time: " + std::to_string(t) + " is outside 0.." + std::to_string(len));
    time_ = t;
}

void AudioSource::OnEnable() {
    if (playOnAwake && get_clip()) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::Advance(float dt) {
    // A negative pitch still runs forward: 0.1 s at pitch -2 moves the clock by 0.2 s.
    const float step = dt * std::fabs(pitch);
    // One-shots end on their own; one whose clip went or lost its data falls silent.
    for (size_t i = 0; i < oneShots_.size();) {
        OneShot& o = oneShots_[i];
        AudioClip* oc = o.clip.get();
        if (!paused_ && oc) o.time += step;
        // Erasing brings the next one-shot to index i, so i moves on only when this one stays. A
        // paused one-shot keeps its time but is still dropped if its data is unloaded.
        if (!oc || oc->loadState() != AudioDataLoadState::Loaded || o.time >= oc->length())
            oneShots_.erase(oneShots_.begin() + std::ptrdiff_t(i));
        else ++i;
    }
    if (!playing_) return;
    AudioClip* c = clip.get();
    if (!c || c->loadState() != AudioDataLoadState::Loaded) {  // the clip or its data went under it
        playing_ = paused_ = false;
        time_ = 0;
        return;
    }
    if (paused_) return;
    time_ += step;
    const float len = c->length();
    if (time_ < len) return;
    // Keeps the overshoot: with a 2 s clip, 2.5 becomes 0.5, and a step spanning several loops
    // wraps correctly too. A clip of length 0 ends even when looping, since fmod by 0 gives NaN.
    if (loop && len > 0) time_ = std::fmod(time_, len);
    else playing_ = false, time_ = 0;
}

void AudioSource::Record(const AudioClip& c, float t, float scale, bool oneShot) {
    AudioSourceState& s = AudioS();
    // Grows only when a step has more voices than the steps before it; otherwise an old record is
    // reused, so every field must be written again, including an empty group.
    if (s.traceSize == s.trace.size()) s.trace.emplace_back();
    AudioTraceRecord& r = s.trace[s.traceSize++];
    r.sourceId = GetInstanceID();
    r.source = this;
    r.clip = c.name();
    AudioMixerGroup* g = outputAudioMixerGroup.get();
    if (g) r.group = g->name();
    else r.group.clear();
    r.volume = volume;
    r.pitch = pitch;
    r.time = t;
    r.oneShot = oneShot;
    // Volume 0.5, one-shot scale 0.5 and group gain 0.5 give 0.125, while r.volume keeps the
    // source's plain 0.5.
    r.gain = mute ? 0.0f : volume * scale * (g ? g->gain() : 1.0f);
}

void AudioSource::AdvanceAll(float dt) {
    AudioSourceState& s = AudioS();
    for (size_t i = 0; i < s.playing.size();) {
        AudioSource* a = s.playing[i];
        a->Advance(dt);
        // Advance only changes the source's own state and leaves delisting to this loop. Delist
        // shifts the next source into index i, so i must not move on then.
        if (a->playing_ || !a->oneShots_.empty()) {
            ++i;
        } else {
            a->Delist();
        }
    }
    s.traceSize = 0;
    for (AudioSource* a : s.playing) {
        if (a->paused_) continue;
        // The clip can be dereferenced because Advance clears playing_ when the clip is gone;
        // one-shots without a clip were erased there likewise.
        if (a->playing_) a->Record(*a->clip, a->time_, 1, false);
        for (const OneShot& o : a->oneShots_) a->Record(*o.clip, o.time, o.scale, true);
    }
}

const std::vector<AudioTraceRecord>& AudioSource::trace() {
    AudioSourceState& s = AudioS();
    // Copies only the records in use; those past traceSize are left over from busier steps.
    s.view.assign(s.trace.begin(), s.trace.begin() + std::ptrdiff_t(s.traceSize));
    return s.view;
}

VANTOR_DEFINE_TYPE(AudioSource, "AudioSource")
void AudioSource::Bind(ClassBuilder<AudioSource>& b) {
    // Bound through the accessors, so that reading the clip loads it by name and setting it ends
    // that lookup.
    b.Property("clip", &AudioSource::get_clip, &AudioSource::set_clip)
        .Field("clipName", &AudioSource::clipName)
        .Field("volume", &AudioSource::volume)
        .Field("pitch", &AudioSource::pitch)
        .Field("loop", &AudioSource::loop)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Field("mute", &AudioSource::mute)
        .Property("outputAudioMixerGroup", &AudioSource::get_outputAudioMixerGroup,
                  &AudioSource::set_outputAudioMixerGroup)
        .Method("Play", &AudioSource::Play)
        .Method("Stop", &AudioSource::Stop)
        .Method("Pause", &AudioSource::Pause)
        .Method("UnPause", &AudioSource::UnPause)
        .Method("PlayOneShot", [](AudioSource& a, AudioClip* c) { a.PlayOneShot(c); })
        .Method("PlayOneShot", [](AudioSource& a, AudioClip* c, float scale) { a.PlayOneShot(c, scale); })
        .Property("isPlaying", &AudioSource::isPlaying)
        .Property("time", &AudioSource::time, &AudioSource::set_time);
}

}  // namespace vantor::engine
