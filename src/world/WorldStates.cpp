#include "world/WorldStates.h"

namespace vantor::GameWorld {

// Each entry is defined beside its module's state (VANTOR_STATE).

engine::StateList WorldStates() { return {}; }

}  // namespace vantor::GameWorld
