/*
 * Reads glibc's mallinfo2 counters, present from 2.33 on; mapped blocks (hblkhd) lie outside the
 * arena, so both totals add them.
 */
#include "engine/runtime/MemoryStats.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vantor::engine {

MemoryStats MemoryStats::Read() {
    MemoryStats m;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    struct mallinfo2 i = mallinfo2();
    m.heap = i.arena;
    m.reserved = uint64_t(i.arena) + uint64_t(i.hblkhd);
    m.allocated = uint64_t(i.uordblks) + uint64_t(i.hblkhd);
#endif
    return m;
}

}  // namespace vantor::engine
