// Scene, prefab and settings files: any bytes are refused with a FormatError or read, and a read
// or refused scene leaves no object behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/assets/SceneFile.h"
#include "engine/assets/SettingsFile.h"
#include "engine/core/Error.h"
#include "engine/EngineTypes.h"
#include "services/GameServices.h"

using namespace vantor::engine;

// The engine state every input of this target shares, made before the first input.
// Never dropped: it outlives the process's static objects (the handle table among them).
static vantor::engine::Runtime& fuzzRuntime = *new vantor::engine::Runtime(vantor::services::GameServices::Layers());

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static bool registered = (RegisterEngineTypes(), SceneManager::HoldingScene(), true);
    (void)registered;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t alive = HandleTable::AliveCount();
    try {
        SceneContent c = SceneFile::Parse(text, "fuzz.scene.json");
        std::string again = SceneFile::Write(c.roots, c.name);
        SceneContent back = SceneFile::Parse(again, "again.scene.json");
        if (back.roots.size() != c.roots.size()) std::abort();
    } catch (const vantor::Error&) {}
    if (HandleTable::AliveCount() != alive) std::abort();
    try {
        ContentSettings s = SettingsFile::Parse(text, "settings.json");
        SettingsFile::Parse(SettingsFile::Write(s), "again.json");
    } catch (const vantor::Error&) {}
    return 0;
}
