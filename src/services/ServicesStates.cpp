#include "services/ServicesStates.h"

namespace vantor::services {

// Each entry is defined beside its module's state (VANTOR_STATE).
extern const engine::StateType kLocalPlayerFinderState;

engine::StateList ServicesStates() {
    static const engine::StateType* const list[] = {
        &kLocalPlayerFinderState,
    };
    return list;
}

}  // namespace vantor::services
