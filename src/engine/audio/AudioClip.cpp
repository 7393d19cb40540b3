#include "engine/audio/AudioClip.h"

#include <memory>
#include <vector>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"

namespace vantor::engine {

namespace {

struct AudioState {
    std::vector<std::unique_ptr<AudioClip>> made;  // clips made by Create
};

StateSlot<AudioState> audioState;
AudioState& AudioS() { return audioState.Get("Audio"); }

}  // namespace

VANTOR_STATE(kAudioState, "Audio", audioState);

AudioClip* AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency) {
    if (lengthSamples < 0) throw ArgumentError("AudioClip.Create: a negative sample count");
    if (channels < 1) throw ArgumentError("AudioClip.Create: at least one channel");
    if (frequency < 1) throw ArgumentError("AudioClip.Create: a sample rate of at least 1");
    auto clip = std::make_unique<AudioClip>();
    clip->set_name(std::move(name));
    clip->samples = lengthSamples;
    clip->channels = channels;
    clip->frequency = frequency;
    AudioState& s = AudioS();
    s.made.push_back(std::move(clip));
    return s.made.back().get();
}

VANTOR_DEFINE_TYPE(AudioClip, "AudioClip")
void AudioClip::Bind(ClassBuilder<AudioClip>& b) {
    b.Field("samples", &AudioClip::samples)
        .Field("channels", &AudioClip::channels)
        .Field("frequency", &AudioClip::frequency)
        .Property("length", &AudioClip::length)
        .StaticMethod("Create", &AudioClip::Create);
}

}  // namespace vantor::engine
