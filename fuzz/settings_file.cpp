// The content's settings file from untrusted bytes: refused with a FormatError or read, and what
// is read keeps the rules (layers 0-31 named once, tags non-empty, unique, not built in, free of
// control characters) and reads back the same after writing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "engine/assets/SettingsFile.h"
#include "engine/core/Error.h"
#include "engine/scene/TagManager.h"
#include "engine/core/RuntimeState.h"
#include "services/GameServices.h"

using namespace vantor::engine;

// The client's state every input of this target runs in, made before the first input.
// Never dropped: it outlives the process's static objects (the handle table among them).
static vantor::engine::Runtime& fuzzRuntime = *new vantor::engine::Runtime(vantor::services::GameServices::Layers());

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    ContentSettings s;
    try {
        s = SettingsFile::Parse(std::string_view(reinterpret_cast<const char*>(data), size), "settings.json");
    } catch (const vantor::Error&) {
        return 0;
    }
    std::set<std::string_view> tags;
    for (const std::string& t : s.tags) {
        if (t.empty() || !tags.insert(t).second) std::abort();
        for (std::string_view b : TagManager::kBuiltInTags)
            if (t == b) std::abort();
        for (char c : t)
            if ((unsigned char)c < 0x20 || c == 0x7f) std::abort();
    }
    for (auto& [n, name] : s.layers)
        if (n < 0 || n >= TagManager::kLayerCount) std::abort();
    ContentSettings back = SettingsFile::Parse(SettingsFile::Write(s), "again.json");
    if (back.layers != s.layers || back.tags != s.tags || back.startScene != s.startScene || back.quality != s.quality)
        std::abort();
    return 0;
}
