/*
 * Builds sound clips that hold only a frame count, channel count and sample rate, either from
 * numbers the caller gives or from the chunks of a WAV file. FromWav walks the chunks with the
 * little-endian readers U32 and U16, remembers the format, and works out the length when it
 * reaches the data; bad input leaves through Bad as a FormatError. Create keeps its clips in the
 * module's state and hands out plain pointers, while FromWav gives ownership to its caller.
 */
#include "engine/audio/AudioClip.h"

#include <string>
#include <vector>

#include "engine/assets/AssetDecoders.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"

namespace vantor::engine {

namespace {

struct AudioState {
    std::vector<std::unique_ptr<AudioClip>> made;  // clips made by Create
};

StateSlot<AudioState> audioState;
AudioState& AudioS() { return audioState.Get("Audio"); }

// Neither reader checks bounds, so the caller must first know that four bytes (two for U16) exist
// at `at`.
uint32_t U32(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

[[noreturn]] void Bad(const std::string& name, const std::string& why) {
    throw FormatError("audio clip '" + name + "': " + why);
}

}  // namespace

VANTOR_STATE(kAudioState, "Audio", audioState);

AudioClip::AudioClip(std::string name, int channelCount, int rate, int sampleFrames)
    : samples(sampleFrames), channels(channelCount), frequency(rate) {
    set_name(std::move(name));
}

AudioClip* AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency) {
    if (lengthSamples < 0) throw ArgumentError("AudioClip.Create: a negative sample count");
    if (channels < 1) throw ArgumentError("AudioClip.Create: at least one channel");
    if (frequency < 1) throw ArgumentError("AudioClip.Create: a sample rate of at least 1");
    AudioState& s = AudioS();
    // The constructor takes channels, rate and then frames, unlike Create. The unique_ptr keeps
    // the returned pointer valid when the vector grows.
    s.made.push_back(std::make_unique<AudioClip>(std::move(name), channels, frequency, lengthSamples));
    return s.made.back().get();
}

std::unique_ptr<AudioClip> AudioClip::FromWav(std::string name, std::span<const uint8_t> b) {
    if (b.size() < 12 || U32(b, 0) != 0x46464952u || U32(b, 8) != 0x45564157u) Bad(name, "not a RIFF/WAVE file");
    int channels = 0, frequency = 0, blockAlign = 0;
    bool haveFormat = false;
    size_t at = 12;
    // Chunks: 8-byte header, body padded to an even size. Every length is checked against the file.
    while (b.size() - at >= 8) {
        const uint32_t id = U32(b, at), size = U32(b, at + 4);
        at += 8;
        // Comparing with the bytes left, instead of adding `size` to `at`, cannot overflow.
        if (size > b.size() - at) Bad(name, "a chunk runs past the end of the file");
        if (id == 0x20746d66u) {  // "fmt "
            if (size < 16) Bad(name, "format chunk too short");
            const uint16_t tag = U16(b, at);
            if (tag != 1 && tag != 3 && tag != 0xFFFE) Bad(name, "unsupported sample format " + std::to_string(tag));
            channels = U16(b, at + 2);
            // A rate of 2^31 or more turns negative in this cast and is refused below as less than
            // 1.
            frequency = int(U32(b, at + 4));
            blockAlign = U16(b, at + 12);
            if (channels < 1 || frequency < 1 || frequency > 1000000 || blockAlign < 1)
                Bad(name, "bad channel count, frequency or block size");
            haveFormat = true;
        } else if (id == 0x61746164u) {  // "data"
            if (!haveFormat) Bad(name, "data before the format chunk");
            // Whole frames only: 1002 data bytes with 4-byte blocks give 250 frames. Chunks after
            // the data are not looked at.
            return std::make_unique<AudioClip>(std::move(name), channels, frequency, int(size / uint32_t(blockAlign)));
        }
        at += size + (size & 1u);
        // An odd-sized last chunk without its pad byte leaves `at` one past the end; the unsigned
        // subtraction in the loop test would then wrap to a huge value.
        if (at > b.size()) break;
    }
    Bad(name, haveFormat ? "no data chunk" : "no format chunk");
}

void RegisterAudioClipDecoder() {
    AssetDecoders::Register("AudioClip", AudioClip::StaticType(), [](const std::string& n, std::vector<uint8_t> b) {
        return std::unique_ptr<Object>(AudioClip::FromWav(n, b));
    });
}

VANTOR_DEFINE_TYPE(AudioClip, "AudioClip")
void AudioClip::Bind(ClassBuilder<AudioClip>& b) {
    b.Field("samples", &AudioClip::samples)
        .Field("channels", &AudioClip::channels)
        .Field("frequency", &AudioClip::frequency)
        .Property("length", &AudioClip::length)
        .Property("loadState", &AudioClip::loadState)
        .Method("LoadAudioData", &AudioClip::LoadAudioData)
        .Method("UnloadAudioData", &AudioClip::UnloadAudioData)
        .StaticMethod("Create", &AudioClip::Create);
}

}  // namespace vantor::engine
