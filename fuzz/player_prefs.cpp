// Prefs file reader: a damaged file must be refused as a whole, never read out of bounds.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>

#include "engine/runtime/PlayerPrefs.h"
#include "engine/core/RuntimeState.h"
#include "services/GameServices.h"

// The client's state every input of this target runs in, made before the first input.
// Never dropped: it outlives the process's static objects (the handle table among them).
static vantor::engine::Runtime& fuzzRuntime = *new vantor::engine::Runtime(vantor::services::GameServices::Layers());

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        (void)vantor::engine::PlayerPrefs::CheckFile(std::span<const uint8_t>(data, size));
    } catch (const std::exception&) {}
    return 0;
}
