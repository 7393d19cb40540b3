#pragma once
// Replaces the global operator new/delete of one benchmark program with counting versions, so a
// benchmark can check that a steady-state frame allocates nothing. Include from exactly one file.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace vantor::bench {
inline std::atomic<size_t> gAllocs{0};
// This thread's allocations only: for a benchmark whose worker threads allocate meanwhile.
inline thread_local size_t tAllocs = 0;
}

// GCC sees malloc/free behind the replaced operators and warns about a mismatch that is not one.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t n) {
    vantor::bench::gAllocs.fetch_add(1, std::memory_order_relaxed);
    ++vantor::bench::tAllocs;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
