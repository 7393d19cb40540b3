#include "engine/audio/AudioMixer.h"

#include "engine/assets/AssetDecoders.h"
#include "engine/assets/JsonDocument.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

AudioMixer::AudioMixer(std::string name, const std::vector<std::string>& groups) {
    set_name(std::move(name));
    for (const std::string& g : groups) {
        auto group = std::make_unique<AudioMixerGroup>();
        group->set_name(g);
        group->mixer_ = this;
        groups_.push_back(std::move(group));
    }
}

AudioMixer::~AudioMixer() = default;

std::vector<AudioMixerGroup*> AudioMixer::FindMatchingGroups(std::string_view subPath) const {
    std::vector<AudioMixerGroup*> out;
    for (const auto& g : groups_)
        if (g->name().find(subPath) != std::string::npos) out.push_back(g.get());
    return out;
}

AudioMixerGroup* AudioMixer::FindGroup(const std::string& subPath) const {
    for (const auto& g : groups_)
        if (g->name().find(subPath) != std::string::npos) return g.get();
    return nullptr;
}

std::unique_ptr<AudioMixer> AudioMixer::Parse(std::string_view text, const std::string& fileName) {
    using Json = JsonDocument::Json;
    Json doc = JsonDocument::Parse(text, fileName);
    const int line = std::max(JsonDocument::LineOf(doc), 1);
    if (!doc.is_object() || doc.value("format", Json()) != "vantor-mixer")
        JsonDocument::Fail(fileName, line, "not a mixer (format must be \"vantor-mixer\")");
    if (auto v = doc.find("version"); v == doc.end() || !v->is_number_integer() || *v != 1)
        JsonDocument::Fail(fileName, JsonDocument::LineOfKey(doc, "version"),
                           "unsupported version (this build reads 1)");
    auto groups = doc.find("groups");
    if (groups == doc.end() || !groups->is_array() || groups->size() > kMaxGroups)
        JsonDocument::Fail(fileName, line, "needs \"groups\": a list of at most 256 group names");
    std::vector<std::string> names;
    for (size_t k = 0; k < groups->size(); ++k) {
        const Json& g = (*groups)[k];
        if (!g.is_string() || g.get<std::string>().empty())
            JsonDocument::Fail(fileName, JsonDocument::LineOfItem(doc, "groups", k),
                               "a group name is a non-empty string");
        names.push_back(g.get<std::string>());
    }
    return std::make_unique<AudioMixer>(fileName, names);
}

void RegisterAudioMixerDecoder() {
    AssetDecoders::Register("AudioMixer", AudioMixer::StaticType(), [](const std::string& n, std::vector<uint8_t> b) {
        auto m = AudioMixer::Parse(std::string_view((const char*)b.data(), b.size()), n + ".mixer");
        m->set_name(n);
        return std::unique_ptr<Object>(std::move(m));
    });
}

VANTOR_DEFINE_TYPE(AudioMixerGroup, "AudioMixerGroup")
void AudioMixerGroup::Bind(ClassBuilder<AudioMixerGroup>& b) { b.Property("audioMixer", &AudioMixerGroup::audioMixer); }

VANTOR_DEFINE_TYPE(AudioMixer, "AudioMixer")
void AudioMixer::Bind(ClassBuilder<AudioMixer>& b) {
    b.Method("FindGroup", &AudioMixer::FindGroup).Property("groupCount", &AudioMixer::groupCount);
}

}  // namespace vantor::engine
