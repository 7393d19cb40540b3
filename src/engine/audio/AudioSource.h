#pragma once
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"

namespace vantor::engine {

class AudioSource;

// What one source was doing at the end of a frame's audio step.
struct AudioTraceRecord {
    int sourceId = 0;
    const AudioSource* source = nullptr;  // for identity only: may be gone by the time it is read
    std::string clip;  // clip name
    std::string group;  // output group name, "" for none
    float volume = 1;
    float pitch = 1;
    float time = 0;
};

// Plays a clip on a clock instead of a device: time runs with unscaled time × pitch (a slowed
// game does not slow its sounds) and playback ends at the clip's end unless looping. A disabled
// source stops; one enabled with `playOnAwake` and a clip starts.
//
// Content files name the clip by resources path ("clipName"), loaded on first use.
class AudioSource final : public Behaviour {
    VANTOR_OBJECT(AudioSource, Behaviour)
public:
    Ref<AudioClip> clip;
    std::string clipName;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool playOnAwake = true;
    Ref<AudioMixerGroup> outputAudioMixerGroup;

    ~AudioSource() override;

    void Play();
    void Stop();
    void Pause();
    void UnPause();
    bool isPlaying() const { return playing_ && !paused_; }
    float time() const { return time_; }
    // ArgumentError outside 0..clip length.
    void set_time(float t);

    AudioClip* get_clip();
    void set_clip(AudioClip* c) {
        clip = Ref<AudioClip>(c);
        nameTried_ = true;
    }
    AudioMixerGroup* get_outputAudioMixerGroup() const { return outputAudioMixerGroup.get(); }
    void set_outputAudioMixerGroup(AudioMixerGroup* g) { outputAudioMixerGroup = Ref<AudioMixerGroup>(g); }

    // The frame's audio step (the player runs it after animation): every playing source moves on
    // by `unscaledDelta` × pitch, then the trace is rebuilt. Allocates nothing once warm.
    static void AdvanceAll(float unscaledDelta);
    // The sources playing at the end of the last step, in the order they started.
    static const std::vector<AudioTraceRecord>& trace();

    void OnEnable() override;
    void OnDisable() override;

private:
    void Advance(float unscaledDelta);
    void Enlist();
    void Delist();

    bool nameTried_ = false;
    bool playing_ = false;
    bool paused_ = false;
    float time_ = 0;
    int slot_ = -1;  // index in the module's list of playing sources
};

}  // namespace vantor::engine
