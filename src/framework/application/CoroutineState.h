#pragma once
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Routine.h"

namespace vantor::CoreFoundation {

// The value a start-up step yields to end itself (Skipped) or to fail start-up (Failed). Any
// routine started through App::StartCoroutine ends when it yields one.
enum class CoroutineState : int { Failed = 0, Skipped = 1 };

}  // namespace vantor::CoreFoundation

VANTOR_ENUM_TYPE(vantor::CoreFoundation::CoroutineState, "CoroutineState",
                 {{"Failed", vantor::CoreFoundation::CoroutineState::Failed},
                  {"Skipped", vantor::CoreFoundation::CoroutineState::Skipped}})

namespace vantor::CoreFoundation {

// Whether a routine's current wait is a yielded CoroutineState (any, or the given one).
inline bool IsCoroutineState(const engine::YieldInstruction& y) {
    return y.IsForeign() && y.value.kind() == engine::VariantKind::Enum &&
           y.value.AsEnum().type == engine::EnumTraits<CoroutineState>::Type();
}
inline bool IsCoroutineState(const engine::YieldInstruction& y, CoroutineState s) {
    return IsCoroutineState(y) && y.value.AsEnum().value == int64_t(s);
}

}  // namespace vantor::CoreFoundation
