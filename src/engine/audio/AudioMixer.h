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
    // The linear gain the mixer's exposed parameters give this group: 10^(dB/20) of every
    // parameter on the group or on a group above it in the path ("Master" is above "Master/BGM").
    float gain() const;

private:
    friend class AudioMixer;
    AudioMixer* mixer_ = nullptr;
    std::vector<int> parameters_;  // indices of the mixer's parameters that apply
};

// A volume in decibels a mixer exposes by name, attached to one of its groups.
struct AudioMixerParameter {
    std::string name;
    std::string group;  // the group's full name
    float defaultDb = 0;
    float db = 0;
};

// A mixer asset (".mixer" file): {"format": "vantor-mixer", "version": 1, "groups": ["Master", ...],
// "parameters": [{"name": "BGMVolume", "group": "Master/BGM", "value": 0}]} ("parameters" and "value"
// optional). The mixer owns its groups.
class AudioMixer final : public Object {
    VANTOR_OBJECT(AudioMixer, Object)
public:
    static constexpr size_t kMaxGroups = 256;
    static constexpr size_t kMaxParameters = 256;

    AudioMixer() = default;
    AudioMixer(std::string name, const std::vector<std::string>& groups,
               std::vector<AudioMixerParameter> parameters = {});
    ~AudioMixer() override;

    // Exposed parameters by name: false (nothing changed, `out` untouched) for a name not exposed.
    // ArgumentError for a value that is not finite.
    bool SetFloat(const std::string& name, float db);
    bool GetFloat(const std::string& name, float& db) const;
    // Back to the file's value.
    bool ClearFloat(const std::string& name);
    const std::vector<AudioMixerParameter>& parameters() const { return parameters_; }

    // The groups whose name contains `subPath`, in file order (all of them for "").
    std::vector<AudioMixerGroup*> FindMatchingGroups(std::string_view subPath) const;
    // The first of them, or null.
    AudioMixerGroup* FindGroup(const std::string& subPath) const;
    int groupCount() const { return int(groups_.size()); }

    // FormatError "<file>:<line>: ..." for a malformed file.
    static std::unique_ptr<AudioMixer> Parse(std::string_view text, const std::string& fileName);

private:
    friend class AudioMixerGroup;
    AudioMixerParameter* Find(const std::string& name);
    std::vector<std::unique_ptr<AudioMixerGroup>> groups_;
    std::vector<AudioMixerParameter> parameters_;
};

void RegisterAudioMixerDecoder();

}  // namespace vantor::engine
