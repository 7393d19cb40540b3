#include "engine/audio/AudioClip.h"

#include <string>

#include "engine/assets/AssetDecoders.h"
#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

namespace {

uint32_t U32(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

[[noreturn]] void Bad(const std::string& name, const std::string& why) {
    throw FormatError("audio clip '" + name + "': " + why);
}

}  // namespace

AudioClip::AudioClip(std::string name, int channels, int frequency, int samples)
    : channels_(channels), frequency_(frequency), samples_(samples) {
    set_name(std::move(name));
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
        if (size > b.size() - at) Bad(name, "a chunk runs past the end of the file");
        if (id == 0x20746d66u) {  // "fmt "
            if (size < 16) Bad(name, "format chunk too short");
            const uint16_t tag = U16(b, at);
            if (tag != 1 && tag != 3 && tag != 0xFFFE) Bad(name, "unsupported sample format " + std::to_string(tag));
            channels = U16(b, at + 2);
            frequency = int(U32(b, at + 4));
            blockAlign = U16(b, at + 12);
            if (channels < 1 || frequency < 1 || frequency > 1000000 || blockAlign < 1)
                Bad(name, "bad channel count, frequency or block size");
            haveFormat = true;
        } else if (id == 0x61746164u) {  // "data"
            if (!haveFormat) Bad(name, "data before the format chunk");
            return std::make_unique<AudioClip>(std::move(name), channels, frequency, int(size / uint32_t(blockAlign)));
        }
        at += size + (size & 1u);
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
    b.Property("length", &AudioClip::length)
        .Property("channels", &AudioClip::channels)
        .Property("frequency", &AudioClip::frequency)
        .Property("samples", &AudioClip::samples);
}

}  // namespace vantor::engine
