#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"

namespace vantor::engine {

class AudioMixer;

// One named output group of a mixer asset. It only names where a source's sound goes: the
// audio trace reports it.
class AudioMixerGroup final : public Object {
    VANTOR_OBJECT(AudioMixerGroup, Object)
public:
    AudioMixer* audioMixer() const { return mixer_; }

private:
    friend class AudioMixer;
    AudioMixer* mixer_ = nullptr;
};

// A mixer asset (".mixer" file): {"format": "vantor-mixer", "version": 1, "groups": ["Master", ...]}.
// The mixer owns its groups.
class AudioMixer final : public Object {
    VANTOR_OBJECT(AudioMixer, Object)
public:
    static constexpr size_t kMaxGroups = 256;

    AudioMixer() = default;
    AudioMixer(std::string name, const std::vector<std::string>& groups);
    ~AudioMixer() override;

    // The groups whose name contains `subPath`, in file order (all of them for "").
    std::vector<AudioMixerGroup*> FindMatchingGroups(std::string_view subPath) const;
    // The first of them, or null.
    AudioMixerGroup* FindGroup(const std::string& subPath) const;
    int groupCount() const { return int(groups_.size()); }

    // FormatError "<file>:<line>: ..." for a malformed file.
    static std::unique_ptr<AudioMixer> Parse(std::string_view text, const std::string& fileName);

private:
    std::vector<std::unique_ptr<AudioMixerGroup>> groups_;
};

void RegisterAudioMixerDecoder();

}  // namespace vantor::engine
