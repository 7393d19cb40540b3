#pragma once
#include <map>
#include <span>
#include <vector>

namespace vantor::CoreFoundation {

// Shared lists and arrays that spare temporary allocations. Main thread only.
template <class T>
class TList {
public:
    static const std::vector<T>& Empty() {
        static const std::vector<T> empty;
        return empty;
    }
    // The shared scratch list.
    static std::vector<T>& Temp() {
        static std::vector<T> temp;
        return temp;
    }
    static std::map<size_t, std::vector<T>>& arrayMap() {
        static std::map<size_t, std::vector<T>> map;
        return map;
    }

    // The scratch list, cleared and filled with the items; valid until the next call.
    static std::vector<T>& TempRange(std::span<const T> items) {
        std::vector<T>& t = Temp();
        if (items.data() != t.data()) t.assign(items.begin(), items.end());
        return t;
    }
    // The one cached array of the list's length, filled with its items; every list of that length
    // gets the same array, so it is valid until the next call with that length.
    static std::vector<T>& ToArray(std::span<const T> list) {
        std::vector<T>& a = arrayMap()[list.size()];
        if (a.size() != list.size()) a.resize(list.size());
        if (list.data() != a.data()) std::copy(list.begin(), list.end(), a.begin());
        return a;
    }
};

}  // namespace vantor::CoreFoundation
