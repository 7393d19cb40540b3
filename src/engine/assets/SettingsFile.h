#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/assets/ZipArchive.h"

namespace vantor::engine {

// The content's settings file (settings.json, see docs/content-format.md): layer names, tags, the
// scene to start with, and quality presets kept as given until the renderer reads them.
struct ContentSettings {
    std::vector<std::pair<int, std::string>> layers;  // number, name
    std::vector<std::string> tags;  // besides the built-in ones
    std::string startScene;
    nlohmann::json quality = nlohmann::json::object();
    std::optional<ZipLimits> zip;  // what an archive extraction may write; the defaults without it

    // Into TagManager (layer names and tags) and the zip limits.
    void Apply() const;
};

class SettingsFile {
public:
    static constexpr const char* kFormat = "vantor-settings";
    static constexpr int kVersion = 1;
    // FormatError "<file>:<line>: <reason>"; nothing is applied by reading.
    static ContentSettings Read(const std::string& path);
    static ContentSettings Parse(std::string_view text, const std::string& fileName);
    static std::string Write(const ContentSettings& s);
};

}  // namespace vantor::engine
