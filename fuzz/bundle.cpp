// Bundle container reader: every malformed input must be refused without reading out of bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/assets/BundleFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto b = vantor::engine::BundleFile::FromBytes(std::vector<uint8_t>(data, data + size));
        for (auto& e : b->entries()) (void)b->Read(e);
    } catch (const std::exception&) {}
    return 0;
}
