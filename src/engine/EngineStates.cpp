#include "engine/EngineStates.h"

namespace vantor::engine {

// Each entry is defined beside its module's state (VANTOR_STATE).
extern const StateType kTimeState;

StateList EngineStates() {
    static const StateType* const list[] = {
        &kTimeState,
    };
    return list;
}

}  // namespace vantor::engine
