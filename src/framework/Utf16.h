#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vantor::CoreFoundation {

// Walks a UTF-8 string as the UTF-16 units it stands for (code points above U+FFFF give their
// surrogate pair); a malformed byte sequence reads as U+FFFD. Text keys (hashes, positions) are
// defined over UTF-16 units, strings are stored as UTF-8.
template <class F>
inline void ForEachUtf16Unit(std::string_view s, F&& f) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        unsigned c = *p;
        if (c < 0x80) {
            f(char16_t(c));
            ++p;
            continue;
        }
        int n = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? (c < 0xF0 ? 2 : -1) : c >= 0xC2 ? 1 : -1;
        if (n < 0 || end - p <= n) {
            f(char16_t(0xFFFD));
            ++p;
            continue;
        }
        uint32_t cp = c & (0x3F >> n);
        bool ok = true;
        for (int i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed too.
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[n] || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF) {
            f(char16_t(0xFFFD));
            ++p;
            continue;
        }
        p += n + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            f(char16_t(0xD800 + (cp >> 10)));
            f(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            f(char16_t(cp));
        }
    }
}

// The multiply-by-31 hash over UTF-16 units after a unit map, with 32-bit wrap-around.
template <class Map>
inline int32_t UnitHash(std::string_view s, Map map) {
    uint32_t h = 0;
    ForEachUtf16Unit(s, [&](char16_t u) { h = h * 31u + uint32_t(map(u)); });
    return int32_t(h);
}
template <class Map>
inline int32_t UnitHash(std::u16string_view s, Map map) {
    uint32_t h = 0;
    for (char16_t u : s) h = h * 31u + uint32_t(map(u));
    return int32_t(h);
}

}  // namespace vantor::CoreFoundation
