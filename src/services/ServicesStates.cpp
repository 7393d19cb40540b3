#include "services/ServicesStates.h"

namespace vantor::services {

// Each entry is defined beside its module's state (VANTOR_STATE).
extern const engine::StateType kLuaTimerState;
extern const engine::StateType kScriptModulesState;

// The scripts' timer slots (cleared last: the callback goes while the interpreter is there), then
// the script modules' scratch.
engine::StateList ServicesStates() {
    static const engine::StateType* const list[] = {
        &kLuaTimerState,
        &kScriptModulesState,
    };
    return list;
}

}  // namespace vantor::services
