#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

// Whether a clip's audio data is held. Headless: loading completes at once.
enum class AudioDataLoadState { Unloaded = 0, Loading = 1, Loaded = 2, Failed = 3 };

// A sound as a value: its name, sample count (sample frames), channels and sample rate; no samples
// are kept, since nothing plays them on a device. Widgets and modules pass clips around and name
// them; sources clock their playback by `length`. Read from RIFF/WAVE files ("fmt " and "data").
class AudioClip final : public Object {
    VANTOR_OBJECT(AudioClip, Object)
public:
    AudioClip() = default;
    AudioClip(std::string name, int channels, int frequency, int samples);

    int samples = 0;
    int channels = 1;
    int frequency = 44100;
    float length() const { return frequency > 0 ? float(double(samples) / frequency) : 0.0f; }

    // The audio data: held from the start; unloading lets it go (a source playing the clip falls
    // silent and stops at the next audio step) and loading takes it back. Both answer true.
    AudioDataLoadState loadState() const { return loadState_; }
    bool LoadAudioData() {
        loadState_ = AudioDataLoadState::Loaded;
        return true;
    }
    bool UnloadAudioData() {
        loadState_ = AudioDataLoadState::Unloaded;
        return true;
    }

    // A clip kept by the runtime until it ends (or the clip is destroyed). ArgumentError for a
    // negative sample count, fewer than one channel or a rate below one.
    static AudioClip* Create(std::string name, int lengthSamples, int channels, int frequency);

    // FormatError for anything that is not a well-formed PCM or float WAV file.
    static std::unique_ptr<AudioClip> FromWav(std::string name, std::span<const uint8_t> bytes);

private:
    AudioDataLoadState loadState_ = AudioDataLoadState::Loaded;
};

void RegisterAudioClipDecoder();

}  // namespace vantor::engine

VANTOR_ENUM_TYPE(vantor::engine::AudioDataLoadState, "AudioDataLoadState",
                 {{"Unloaded", vantor::engine::AudioDataLoadState::Unloaded},
                  {"Loading", vantor::engine::AudioDataLoadState::Loading},
                  {"Loaded", vantor::engine::AudioDataLoadState::Loaded},
                  {"Failed", vantor::engine::AudioDataLoadState::Failed}})
