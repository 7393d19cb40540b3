#pragma once
#include <algorithm>
#include <map>
#include <vector>

#include "engine/core/Error.h"

namespace vantor::app {

// Lets a map pass through a serializer that stores lists but not maps: the map as two parallel
// lists, rebuilt after reading. The live map is the caller's.
template <class TKey, class TValue>
class SerializationDictionary {
public:
    std::vector<TKey> keys;
    std::vector<TValue> values;

    explicit SerializationDictionary(std::map<TKey, TValue>& target) : target_(&target) {}

    std::map<TKey, TValue>& ToDictionary() { return *target_; }

    void OnBeforeSerialize() {
        keys.clear();
        values.clear();
        for (auto& [k, v] : *target_) {
            keys.push_back(k);
            values.push_back(v);
        }
    }

    // Pairs up to the shorter list; a repeated key is an error that ends the rebuild.
    void OnAfterDeserialize() {
        size_t n = std::min(keys.size(), values.size());
        *target_ = {};
        for (size_t i = 0; i < n; ++i)
            if (!target_->emplace(keys[i], values[i]).second)
                throw ArgumentError("SerializationDictionary: an item with the same key has already been added");
    }

private:
    std::map<TKey, TValue>* target_;
};

}  // namespace vantor::app
