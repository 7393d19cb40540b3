#pragma once
#include <utility>

#include "framework/values/ValueCast.h"

namespace vantor::CoreFoundation {

// A key-value pair copied by value.
template <class TKey, class TValue>
struct TPair {
    TKey Key{};
    TValue Value{};

    TPair() = default;
    TPair(TKey key, TValue value) : Key(std::move(key)), Value(std::move(value)) {}

    static inline const TPair Default{};

    template <class TTKey, class TTValue>
    TPair<TTKey, TTValue> To() const {
        return TPair<TTKey, TTValue>(detail::CastValue<TTKey>(Key), detail::CastValue<TTValue>(Value));
    }
    bool operator==(const TPair&) const = default;
};

}  // namespace vantor::CoreFoundation
