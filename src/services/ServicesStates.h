#pragma once
#include "engine/core/RuntimeState.h"

namespace vantor::services {

// The services layer's process state, in the order a runtime makes it (dropped in reverse).
engine::StateList ServicesStates();

}  // namespace vantor::services
