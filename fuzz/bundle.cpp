// Bundle container reader: every malformed input must be refused without reading out of bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/assets/BundleFile.h"
#include "engine/core/RuntimeState.h"
#include "services/GameServices.h"

// The client's state every input of this target runs in, made before the first input.
// Never dropped: it outlives the process's static objects (the handle table among them).
static vantor::engine::Runtime& fuzzRuntime = *new vantor::engine::Runtime(vantor::services::GameServices::Layers());

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto b = vantor::engine::BundleFile::FromBytes(std::vector<uint8_t>(data, data + size));
        for (auto& e : b->entries()) (void)b->Read(e);
    } catch (const std::exception&) {}
    return 0;
}
