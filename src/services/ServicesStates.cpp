#include "services/ServicesStates.h"

namespace vantor::services {

// Each entry is defined beside its module's state (VANTOR_STATE).
extern const engine::StateType kLuaTimerState;
extern const engine::StateType kScriptModulesState;
extern const engine::StateType kLocalPlayerFinderState;

// The scripts' timer slots (cleared last: the callback goes while the interpreter is there), the
// script modules' scratch, then the local player's finder.
engine::StateList ServicesStates() {
    static const engine::StateType* const list[] = {
        &kLuaTimerState,
        &kScriptModulesState,
        &kLocalPlayerFinderState,
    };
    return list;
}

}  // namespace vantor::services
