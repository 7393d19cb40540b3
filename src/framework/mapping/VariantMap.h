#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/TypeRegistry.h"
#include "engine/core/Variant.h"

namespace vantor::CoreFoundation {

// A string-keyed map of values in insertion order: the dictionary of the type registry, which
// has no map kind of its own. JSON objects read into it and nested member data for
// ReflectHelper::CreateByMap travel in it.
class VariantMap {
    VANTOR_SYSTEM_TYPE(VariantMap)
public:
    using Entry = std::pair<std::string, engine::Variant>;

    VariantMap() = default;

    const std::vector<Entry>& entries() const { return entries_; }
    int Count() const { return int(entries_.size()); }
    bool ContainsKey(std::string_view key) const { return Find(key) != nullptr; }
    const engine::Variant* Find(std::string_view key) const {
        for (const auto& e : entries_)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    // Replaces the value of an existing key, or appends the key.
    void Set(std::string key, engine::Variant value) {
        for (auto& e : entries_)
            if (e.first == key) {
                e.second = std::move(value);
                return;
            }
        entries_.emplace_back(std::move(key), std::move(value));
    }

private:
    std::vector<Entry> entries_;
};

}  // namespace vantor::CoreFoundation
