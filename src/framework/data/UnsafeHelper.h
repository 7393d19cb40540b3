#pragma once
#include <cstdint>

namespace vantor::CoreFoundation {

struct UnsafeHelper {
    // Byte-wise, ascending: safe when the destination lies before an overlapping source.
    static void Copy(const void* source, void* destination, int size) {
        auto* s = static_cast<const uint8_t*>(source);
        auto* d = static_cast<uint8_t*>(destination);
        for (int i = 0; i < size; ++i) d[i] = s[i];
    }
};

}  // namespace vantor::CoreFoundation
