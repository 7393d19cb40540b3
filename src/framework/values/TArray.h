#pragma once
#include <algorithm>
#include <span>
#include <vector>

namespace vantor::CoreFoundation {

// Static helpers over arrays.
template <class T>
class TArray {
public:
    // A shared zero-length array.
    static const std::vector<T>& Empty() {
        static const std::vector<T> empty;
        return empty;
    }
    static bool Contains(std::span<const T> array, const T& value) {
        return std::find(array.begin(), array.end(), value) != array.end();
    }
    // Every element becomes the default value; an empty or missing array is left alone.
    static void Reset(std::span<T> array, const T& defaultValue = T{}) {
        std::fill(array.begin(), array.end(), defaultValue);
    }
};

}  // namespace vantor::CoreFoundation
