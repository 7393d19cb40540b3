#pragma once
#include <type_traits>

#include "engine/core/Variant.h"
#include "engine/core/VariantTraits.h"

namespace vantor::CoreFoundation::detail {

// The cast behind the To<> conversions of the small value types: an untyped value (Variant) is
// read as the new type (nil stays the default, another kind raises the registry's ArgumentError);
// a typed value converts the way C++ converts it.
template <class TNew, class T>
TNew CastValue(const T& v) {
    if constexpr (std::is_same_v<T, engine::Variant>) {
        if constexpr (std::is_same_v<TNew, engine::Variant>) return v;
        else {
            if (v.IsNil()) return TNew{};
            return engine::VariantTraits<TNew>::From(v);
        }
    } else if constexpr (std::is_same_v<TNew, engine::Variant>) {
        return engine::VariantTraits<T>::To(v);
    } else {
        return static_cast<TNew>(v);
    }
}

}  // namespace vantor::CoreFoundation::detail
