#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace vantor::CoreFoundation {

// An integer grid point.
struct Point {
    int32_t X = 0;
    int32_t Y = 0;

    constexpr Point() = default;
    constexpr Point(int32_t x, int32_t y) : X(x), Y(y) {}

    constexpr bool operator==(const Point&) const = default;
    std::string ToString() const { return "x=" + std::to_string(X) + ", y=" + std::to_string(Y); }
    size_t GetHashCode() const { return std::hash<uint64_t>{}((uint64_t(uint32_t(X)) << 32) | uint32_t(Y)); }
};

}  // namespace vantor::CoreFoundation

template <>
struct std::hash<vantor::CoreFoundation::Point> {
    size_t operator()(const vantor::CoreFoundation::Point& p) const { return p.GetHashCode(); }
};
