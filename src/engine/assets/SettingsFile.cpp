#include "engine/assets/SettingsFile.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <unordered_set>

#include "engine/assets/JsonDocument.h"
#include "engine/scene/TagManager.h"

namespace vantor::engine {
namespace {

using Json = nlohmann::json;

// A copy without the hidden line members, for values kept as given.
Json Clean(const Json& j) {
    if (j.is_object()) {
        Json out = Json::object();
        for (auto& [k, v] : j.items())
            if (!JsonDocument::IsHidden(k)) out[k] = Clean(v);
        return out;
    }
    if (j.is_array()) {
        Json out = Json::array();
        for (auto& e : j) out.push_back(Clean(e));
        return out;
    }
    return j;
}

}  // namespace

void ContentSettings::Apply() const {
    for (auto& [n, name] : layers) TagManager::SetLayerName(n, name);
    for (auto& t : tags) TagManager::AddTag(t);
    ZipLimits::SetCurrent(zip.value_or(ZipLimits{}));
}

ContentSettings SettingsFile::Parse(std::string_view text, const std::string& file) {
    Json doc = JsonDocument::Parse(text, file);
    auto fail = [&](const Json& at, std::string_view key, const std::string& why) {
        JsonDocument::Fail(file, key.empty() ? JsonDocument::LineOf(at) : JsonDocument::LineOfKey(at, key), why);
    };
    if (!doc.is_object()) fail(doc, "", "the file is not a JSON object");
    ContentSettings s;
    for (auto& [k, v] : doc.items()) {
        if (JsonDocument::IsHidden(k)) continue;
        if (k == "format") {
            if (v != kFormat) fail(doc, k, "format must be \"vantor-settings\"");
        } else if (k == "version") {
            if (!v.is_number_integer() || v.get<int64_t>() != kVersion) fail(doc, k, "unsupported version");
        } else if (k == "layers") {
            if (!v.is_object()) fail(doc, k, "\"layers\" must map layer numbers to names");
            for (auto& [num, name] : v.items()) {
                if (JsonDocument::IsHidden(num)) continue;
                int n = -1;
                auto r = std::from_chars(num.data(), num.data() + num.size(), n);
                // Only the plain spelling: "06" beside "6" would name one layer twice.
                if (r.ec != std::errc() || r.ptr != num.data() + num.size() || n < 0 || n >= TagManager::kLayerCount ||
                    num != std::to_string(n))
                    fail(v, num, "layer \"" + num + "\" is not a number 0-31");
                if (!name.is_string()) fail(v, num, "layer " + num + " needs a name");
                std::string nm = name.get<std::string>();
                for (auto& [on, oname] : s.layers)
                    if (!nm.empty() && oname == nm) fail(v, num, "layer name \"" + nm + "\" is used twice");
                s.layers.emplace_back(n, nm);
            }
        } else if (k == "tags") {
            if (!v.is_array()) fail(doc, k, "\"tags\" must be a list of names");
            // One set of every name seen: each tag is checked in constant time.
            std::unordered_set<std::string_view> seen;
            seen.reserve(v.size() + TagManager::kBuiltInTags.size());
            for (size_t i = 0; i < v.size(); ++i) {
                auto failAt = [&](const std::string& why) {
                    JsonDocument::Fail(file, JsonDocument::LineOfItem(doc, "tags", i), why);
                };
                const Json& t = v[i];
                if (!t.is_string() || t.get_ref<const std::string&>().empty())
                    failAt("a tag must be a non-empty string");
                const std::string& name = t.get_ref<const std::string&>();
                if (std::any_of(name.begin(), name.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; }))
                    failAt("a tag may not hold a control character");
                if (std::find(TagManager::kBuiltInTags.begin(), TagManager::kBuiltInTags.end(), name) !=
                    TagManager::kBuiltInTags.end())
                    failAt("tag \"" + name + "\" is built in");
                if (!seen.insert(name).second) failAt("tag \"" + name + "\" is listed twice");
                s.tags.push_back(name);
            }
        } else if (k == "startScene") {
            if (!v.is_string()) fail(doc, k, "\"startScene\" must be a scene name");
            s.startScene = v.get<std::string>();
        } else if (k == "quality") {
            if (!v.is_object()) fail(doc, k, "\"quality\" must be an object");
            s.quality = Clean(v);
        } else if (k == "zip") {
            if (!v.is_object()) fail(doc, k, "\"zip\" must be an object");
            ZipLimits z;
            for (auto& [zk, zv] : v.items()) {
                if (JsonDocument::IsHidden(zk)) continue;
                uint64_t* field = zk == "maxEntryBytes"   ? &z.maxEntryBytes
                                  : zk == "maxTotalBytes" ? &z.maxTotalBytes
                                  : zk == "maxEntries"    ? &z.maxEntries
                                                          : nullptr;
                if (!field) fail(v, zk, "unknown key \"" + zk + "\" in \"zip\"");
                if (!zv.is_number_unsigned()) fail(v, zk, "\"" + zk + "\" must be a whole number >= 0");
                *field = zv.get<uint64_t>();
            }
            s.zip = z;
        } else {
            fail(doc, k, "unknown key \"" + k + "\"");
        }
    }
    if (!doc.contains("format")) fail(doc, "", "\"format\": \"vantor-settings\" is missing");
    return s;
}

ContentSettings SettingsFile::Read(const std::string& path) { return Parse(JsonDocument::ReadFile(path), path); }

std::string SettingsFile::Write(const ContentSettings& s) {
    Json doc = Json::object();
    doc["format"] = kFormat;
    doc["version"] = kVersion;
    Json layers = Json::object();
    for (auto& [n, name] : s.layers) layers[std::to_string(n)] = name;
    doc["layers"] = std::move(layers);
    doc["tags"] = s.tags;
    if (!s.startScene.empty()) doc["startScene"] = s.startScene;
    doc["quality"] = s.quality;
    if (s.zip)
        doc["zip"] = {{"maxEntryBytes", s.zip->maxEntryBytes},
                      {"maxTotalBytes", s.zip->maxTotalBytes},
                      {"maxEntries", s.zip->maxEntries}};
    return doc.dump(2) + "\n";
}

}  // namespace vantor::engine
