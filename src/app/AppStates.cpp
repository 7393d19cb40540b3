#include "app/AppStates.h"

namespace vantor::app {

// Each entry is defined beside its module's state (VANTOR_STATE).

engine::StateList AppStates() { return {}; }

}  // namespace vantor::app
