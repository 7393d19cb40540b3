#include "variables/VariablesStates.h"

namespace vantor::CoreFoundation {
// Each entry is defined beside its module's state (VANTOR_STATE).
extern const engine::StateType kUObjectAgentState;
}  // namespace vantor::CoreFoundation

namespace vantor::variables {

// The object agents' finder-type table, the layer's one piece of state.
engine::StateList VariablesStates() {
    static const engine::StateType* const list[] = {
        &CoreFoundation::kUObjectAgentState,
    };
    return list;
}

}  // namespace vantor::variables
