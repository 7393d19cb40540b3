#pragma once
#include <cstdint>

namespace vantor::engine {

// The process's memory as the C allocator reports it. These stand in for a full engine's own
// counters: `reserved` is what the allocator holds from the system (its heap plus mapped blocks),
// `allocated` what is handed out of that, `heap` the size of the allocator's main heap. Figures
// are 0 where the allocator reports nothing (a sanitizer's allocator, another C library).
struct MemoryStats {
    uint64_t reserved = 0;
    uint64_t allocated = 0;
    uint64_t heap = 0;

    static MemoryStats Read();
};

}  // namespace vantor::engine
