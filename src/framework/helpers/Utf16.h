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
// Runs of ASCII go four units at a time (h·31⁴ + a·31³ + b·31² + c·31 + d, the same value in
// 32-bit wrap-around arithmetic) to shorten the multiply chain.
template <class Map>
inline int32_t UnitHash(std::string_view s, Map map) {
    uint32_t h = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        while (end - p >= 4 && ((p[0] | p[1] | p[2] | p[3]) & 0x80) == 0) {
            h = h * 923521u + uint32_t(map(p[0])) * 29791u + uint32_t(map(p[1])) * 961u + uint32_t(map(p[2])) * 31u +
                uint32_t(map(p[3]));
            p += 4;
        }
        if (p == end) break;
        // Unit by unit up to the next run of four ASCII bytes (or the end). An ASCII byte is never
        // inside a sequence, so decoding the piece alone gives the units the whole text gives.
        const auto* q = p + 1;
        while (q < end && !(end - q >= 4 && ((q[0] | q[1] | q[2] | q[3]) & 0x80) == 0)) ++q;
        ForEachUtf16Unit(std::string_view(reinterpret_cast<const char*>(p), size_t(q - p)),
                         [&](char16_t u) { h = h * 31u + uint32_t(map(u)); });
        p = q;
    }
    return int32_t(h);
}
template <class Map>
inline int32_t UnitHash(std::u16string_view s, Map map) {
    uint32_t h = 0;
    for (char16_t u : s) h = h * 31u + uint32_t(map(u));
    return int32_t(h);
}

}  // namespace vantor::CoreFoundation
