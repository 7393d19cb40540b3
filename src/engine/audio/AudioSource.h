#pragma once
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"

namespace vantor::engine {

class AudioSource;

// One voice heard at the end of a frame's audio step: a source's clip, or one of its one-shots.
struct AudioTraceRecord {
    int sourceId = 0;
    const AudioSource* source = nullptr;  // for identity only: may be gone by the time it is read
    std::string clip;  // clip name
    std::string group;  // output group name, "" for none
    float volume = 1;
    float pitch = 1;
    float time = 0;
    bool oneShot = false;
    // What would be heard: 0 when muted, else volume (× the one-shot's scale) × the group's gain.
    float gain = 1;
};

// Plays a clip on a clock instead of a device: time runs with unscaled time × pitch (a slowed
// game does not slow its sounds) and playback ends at the clip's end unless looping. A disabled
// source stops; one enabled with `playOnAwake` and a clip starts. One-shots play beside the clip,
// each once, and end on their own; a clip whose audio data is unloaded falls silent and stops.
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
    bool mute = false;
    Ref<AudioMixerGroup> outputAudioMixerGroup;

    static constexpr size_t kMaxOneShots = 16;

    ~AudioSource() override;

    // Plays the clip from the start (loading its audio data when unloaded).
    void Play();
    // Stops the clip and every one-shot.
    void Stop();
    void Pause();
    void UnPause();
    // The clip once more over whatever plays, at volume × volumeScale; nothing for no clip or on a
    // disabled source. Past kMaxOneShots at once the oldest one-shot is cut.
    void PlayOneShot(AudioClip* clip, float volumeScale = 1);
    // The clip or a one-shot is heard.
    bool isPlaying() const { return (playing_ && !paused_) || (!oneShots_.empty() && !paused_); }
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
    struct OneShot {
        Ref<AudioClip> clip;
        float scale = 1;
        float time = 0;
    };
    void Advance(float unscaledDelta);
    void Record(const AudioClip& c, float time, float scale, bool oneShot);
    void Enlist();
    void Delist();

    bool nameTried_ = false;
    bool playing_ = false;
    bool paused_ = false;
    float time_ = 0;
    int slot_ = -1;  // index in the module's list of playing sources
    std::vector<OneShot> oneShots_;  // kept reserved: playing one-shots allocates nothing once warm
};

}  // namespace vantor::engine
