#pragma once
#include "engine/core/RuntimeState.h"

namespace vantor::GameWorld {

// The world layer's process state, in the order a runtime makes it (dropped in reverse).
engine::StateList WorldStates();

}  // namespace vantor::GameWorld
