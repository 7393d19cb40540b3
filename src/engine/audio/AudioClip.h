#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/core/Object.h"

namespace vantor::engine {

// A sound asset. Only its shape is kept (no samples: nothing is played on a device): length in
// seconds, channel count, sample frequency. Read from a RIFF/WAVE file's "fmt " and "data" chunks.
class AudioClip final : public Object {
    VANTOR_OBJECT(AudioClip, Object)
public:
    AudioClip() = default;
    AudioClip(std::string name, int channels, int frequency, int samples);

    float length() const { return frequency_ > 0 ? float(double(samples_) / frequency_) : 0.0f; }
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    // Sample frames (one per channel group).
    int samples() const { return samples_; }

    // FormatError for anything that is not a well-formed PCM or float WAV file.
    static std::unique_ptr<AudioClip> FromWav(std::string name, std::span<const uint8_t> bytes);

private:
    int channels_ = 0;
    int frequency_ = 0;
    int samples_ = 0;
};

void RegisterAudioClipDecoder();

}  // namespace vantor::engine
