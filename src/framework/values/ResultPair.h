#pragma once
#include <utility>

#include "engine/core/Variant.h"
#include "framework/values/ValueCast.h"

namespace vantor::CoreFoundation {

// A value and its state; the state is a bool unless given. Constructed value first.
template <class TValue = engine::Variant, class TState = bool>
struct ResultPair {
    TState Result{};
    TValue Value{};

    ResultPair() = default;
    ResultPair(TValue value, TState result) : Result(std::move(result)), Value(std::move(value)) {}

    static inline const ResultPair Failed{};

    template <class TNew>
    requires std::is_same_v<TState, bool> ResultPair<TNew, bool> To()
    const { return ResultPair<TNew, bool>(detail::CastValue<TNew>(Value), Result); }

    template <class TTValue, class TTState>
    ResultPair<TTValue, TTState> To() const {
        return ResultPair<TTValue, TTState>(detail::CastValue<TTValue>(Value), detail::CastValue<TTState>(Result));
    }
};

}  // namespace vantor::CoreFoundation
