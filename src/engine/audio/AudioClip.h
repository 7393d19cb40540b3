#pragma once
#include <string>

#include "engine/core/Object.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

// A sound as a value: its name, sample count, channels and sample rate. Nothing plays it headless;
// widgets and modules pass clips around and name them.
class AudioClip final : public Object {
    VANTOR_OBJECT(AudioClip, Object)
public:
    AudioClip() = default;
    int samples = 0;
    int channels = 1;
    int frequency = 44100;
    float length() const { return frequency > 0 ? float(samples) / float(frequency) : 0.0f; }

    // A clip kept by the runtime until it ends (or the clip is destroyed). ArgumentError for a
    // negative sample count, fewer than one channel or a rate below one.
    static AudioClip* Create(std::string name, int lengthSamples, int channels, int frequency);
};

}  // namespace vantor::engine
