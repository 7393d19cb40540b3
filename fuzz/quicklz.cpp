// QuickLZ: decompressing any block stays in bounds; compressing any input round-trips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/Error.h"
#include "net/QuickLZ.h"
#include "engine/core/RuntimeState.h"
#include "services/GameServices.h"

using vantor::net::QuickLZ;

// The client's state every input of this target runs in, made before the first input.
// Never dropped: it outlives the process's static objects (the handle table among them).
static vantor::engine::Runtime& fuzzRuntime = *new vantor::engine::Runtime(vantor::services::GameServices::Layers());

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // As a received block, into a destination just as large as the header claims (capped).
    try {
        const int n = QuickLZ::GetUncompressedLength(data, int(size));
        std::vector<uint8_t> out(static_cast<size_t>(n));
        QuickLZ::Decompress(data, int(size), out.data(), n);
    } catch (const vantor::Error&) {}
    // As data to send.
    std::vector<uint8_t> block(size + QuickLZ::kOverhead);
    const int len = QuickLZ::Compress(data, int(size), block.data(), int(block.size()));
    if (len > 0) {
        std::vector<uint8_t> back(size);
        if (QuickLZ::Decompress(block.data(), len, back.data(), int(back.size())) != int(size) ||
            (size > 0 && std::memcmp(back.data(), data, size) != 0))
            std::abort();
    }
    return 0;
}
