/*
 * Holds volume settings in decibels and turns them into a linear gain for each named output group.
 * Parse checks a mixer file and passes its names and parameters to the constructor, which works
 * out once which parameters reach which group. After that SetFloat and ClearFloat only change
 * decibel values, and a group's gain() reads them afresh on each call, so a change is heard
 * without any update step. Groups point back at their mixer, which owns them.
 */
#include "engine/audio/AudioMixer.h"

#include <cmath>

#include "engine/assets/AssetDecoders.h"
#include "engine/assets/JsonDocument.h"
#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

namespace {

// "Master" is on the path of "Master/BGM" and of itself, not of "MasterX".
bool OnPath(const std::string& above, const std::string& group) {
    return group.starts_with(above) && (group.size() == above.size() || group[above.size()] == '/');
}

}  // namespace

// Multiplying the factors equals adding the decibels: -20 on "Master" and -20 on "Master/BGM" give
// 0.1 × 0.1 = 0.01 for "Master/BGM". A group with no parameters gets 1.
float AudioMixerGroup::gain() const {
    // A group made by default construction belongs to no mixer.
    if (!mixer_) return 1;
    float g = 1;
    for (int i : parameters_) g *= std::pow(10.0f, mixer_->parameters_[size_t(i)].db / 20.0f);
    return g;
}

// The argument `parameters` is already moved from when the body runs, so the body must read the
// member `parameters_`.
AudioMixer::AudioMixer(std::string name, const std::vector<std::string>& groups,
                       std::vector<AudioMixerParameter> parameters)
    : parameters_(std::move(parameters)) {
    set_name(std::move(name));
    for (const std::string& g : groups) {
        auto group = std::make_unique<AudioMixerGroup>();
        group->set_name(g);
        group->mixer_ = this;
        // Stores indices into parameters_, which stay right because the list is not resized or
        // reordered after construction. A parameter on "Master" is added to "Master" and
        // "Master/BGM"; one on "Master/BGM" is not added to "Master".
        for (size_t i = 0; i < parameters_.size(); ++i)
            if (OnPath(parameters_[i].group, g)) group->parameters_.push_back(int(i));
        groups_.push_back(std::move(group));
    }
}

// The pointer leads into parameters_, so writing through it changes what gain() reads.
AudioMixerParameter* AudioMixer::Find(const std::string& name) {
    for (AudioMixerParameter& p : parameters_)
        if (p.name == name) return &p;
    return nullptr;
}

bool AudioMixer::SetFloat(const std::string& name, float db) {
    // Checked before the lookup, so a NaN or infinite value throws even for a name that is not
    // exposed. Stored, it would spoil the gain of every group the parameter applies to.
    if (!std::isfinite(db)) throw ArgumentError("AudioMixer.SetFloat(" + name + "): the value is not finite");
    AudioMixerParameter* p = Find(name);
    if (!p) return false;
    p->db = db;
    return true;
}

// Repeats the search because Find is not const.
bool AudioMixer::GetFloat(const std::string& name, float& db) const {
    for (const AudioMixerParameter& p : parameters_)
        if (p.name == name) {
            db = p.db;
            return true;
        }
    return false;
}

bool AudioMixer::ClearFloat(const std::string& name) {
    AudioMixerParameter* p = Find(name);
    if (!p) return false;
    p->db = p->defaultDb;
    return true;
}

AudioMixer::~AudioMixer() = default;

// Matches anywhere in the full name, not by path component: "BGM" finds "Master/BGM" and also
// "Master/BGM2". The mixer keeps ownership of the groups returned.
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

// Each check relies on Fail not returning, since the lines after it use the value just tested.
// Names are gathered before parameters because a parameter must refer to a known group; both are
// looked up by key, so their order in the file does not matter.
std::unique_ptr<AudioMixer> AudioMixer::Parse(std::string_view text, const std::string& fileName) {
    using Json = JsonDocument::Json;
    Json doc = JsonDocument::Parse(text, fileName);
    // Used for errors about the document as a whole; the lower bound keeps the reported line at 1
    // or more.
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
    std::vector<AudioMixerParameter> params;
    // Without this key the list stays empty and each group's gain is 1.
    if (auto ps = doc.find("parameters"); ps != doc.end()) {
        if (!ps->is_array() || ps->size() > kMaxParameters)
            JsonDocument::Fail(fileName, JsonDocument::LineOfKey(doc, "parameters"),
                               "\"parameters\" is a list of at most 256 parameters");
        for (size_t k = 0; k < ps->size(); ++k) {
            const Json& p = (*ps)[k];
            const int at = JsonDocument::LineOfItem(doc, "parameters", k);
            if (!p.is_object()) JsonDocument::Fail(fileName, at, "a parameter is an object");
            // Refusing unknown keys catches a misspelt "value", which would otherwise pass as an
            // absent one and quietly mean 0 dB.
            for (auto it = p.begin(); it != p.end(); ++it)
                if (!JsonDocument::IsHidden(it.key()) && it.key() != "name" && it.key() != "group" &&
                    it.key() != "value")
                    JsonDocument::Fail(fileName, JsonDocument::LineOfKey(p, it.key()),
                                       "unknown parameter key \"" + it.key() + "\"");
            auto n = p.find("name"), g = p.find("group"), v = p.find("value");
            if (n == p.end() || !n->is_string() || n->get<std::string>().empty())
                JsonDocument::Fail(fileName, at, "a parameter needs a non-empty \"name\"");
            // The full name is needed here: "BGM" does not stand for "Master/BGM", unlike in
            // FindGroup.
            if (g == p.end() || !g->is_string() || std::find(names.begin(), names.end(), *g) == names.end())
                JsonDocument::Fail(fileName, at, "a parameter's \"group\" names one of the groups");
            if (v != p.end() && (!v->is_number() || !std::isfinite(v->get<double>())))
                JsonDocument::Fail(fileName, at, "a parameter's \"value\" is a number (decibels)");
            AudioMixerParameter mp;
            mp.name = n->get<std::string>();
            // Lookups by name stop at the first match, so a second parameter of the same name
            // could never be set.
            for (const AudioMixerParameter& q : params)
                if (q.name == mp.name)
                    JsonDocument::Fail(fileName, at, "parameter \"" + mp.name + "\" is listed twice");
            mp.group = g->get<std::string>();
            // Both start equal; SetFloat later moves only db, which leaves defaultDb for
            // ClearFloat to restore.
            mp.defaultDb = mp.db = v != p.end() ? float(v->get<double>()) : 0.0f;
            params.push_back(std::move(mp));
        }
    }
    return std::make_unique<AudioMixer>(fileName, names, std::move(params));
}

void RegisterAudioMixerDecoder() {
    AssetDecoders::Register("AudioMixer", AudioMixer::StaticType(), [](const std::string& n, std::vector<uint8_t> b) {
        auto m = AudioMixer::Parse(std::string_view((const char*)b.data(), b.size()), n + ".mixer");
        // Parse names the mixer after the file name it uses in error messages, so the asset's own
        // name is put back here.
        m->set_name(n);
        return std::unique_ptr<Object>(std::move(m));
    });
}

VANTOR_DEFINE_TYPE(AudioMixerGroup, "AudioMixerGroup")
void AudioMixerGroup::Bind(ClassBuilder<AudioMixerGroup>& b) {
    b.Property("audioMixer", &AudioMixerGroup::audioMixer).Property("gain", &AudioMixerGroup::gain);
}

VANTOR_DEFINE_TYPE(AudioMixer, "AudioMixer")
void AudioMixer::Bind(ClassBuilder<AudioMixer>& b) {
    b.Method("FindGroup", &AudioMixer::FindGroup)
        .Method("FindMatchingGroups", [](AudioMixer& m, const std::string& sub) { return m.FindMatchingGroups(sub); })
        .Property("groupCount", &AudioMixer::groupCount)
        .Method("SetFloat", &AudioMixer::SetFloat)
        .Method("GetFloat",
                [](AudioMixer& m, const std::string& name) {
                    // Scripts get the value as the result instead of through an out parameter; an
                    // empty Variant means the name is not exposed.
                    float db = 0;
                    return m.GetFloat(name, db) ? Variant(double(db)) : Variant();
                })
        .Method("ClearFloat", &AudioMixer::ClearFloat);
}

}  // namespace vantor::engine
