#pragma once
#include <utility>

#include "framework/values/ValueCast.h"

namespace vantor::CoreFoundation {

// A value with a success flag.
template <class T>
struct TResult {
    bool result = false;
    T value{};

    TResult() = default;
    TResult(bool r, T v) : result(r), value(std::move(v)) {}

    static TResult Succeed(T v) { return TResult(true, std::move(v)); }
    static inline const TResult Failed{};

    bool Result() const { return result; }
    const T& Value() const { return value; }

    template <class TNew>
    TResult<TNew> To() const {
        return TResult<TNew>(result, detail::CastValue<TNew>(value));
    }
};

}  // namespace vantor::CoreFoundation
