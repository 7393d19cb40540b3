#pragma once
// The numbers of an attach-point file's attributes, shared by both readers of the format.
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace vantor::avatar::attachtext {

// "a b c" with single spaces, every number finite.
template <size_t N>
bool ParseFloats(const char* text, float (&out)[N]) {
    const char* p = text;
    const char* end = text + std::strlen(text);
    for (size_t i = 0; i < N; ++i) {
        if (i > 0) {
            if (p == end || *p != ' ') return false;
            ++p;
        }
        auto [next, ec] = std::from_chars(p, end, out[i]);
        if (ec != std::errc() || next == p || !std::isfinite(out[i])) return false;
        p = next;
    }
    return p == end;
}

template <class T>
bool ParseInt(const char* text, T& out) {
    const char* end = text + std::strlen(text);
    auto [next, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && next == end && next != text;
}

}  // namespace vantor::avatar::attachtext
