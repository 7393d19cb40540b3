// Prefs file reader: a damaged file must be refused as a whole, never read out of bounds.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>

#include "engine/runtime/PlayerPrefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        (void)vantor::engine::PlayerPrefs::CheckFile(std::span<const uint8_t>(data, size));
    } catch (const std::exception&) {}
    return 0;
}
