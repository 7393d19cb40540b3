#pragma once
#include "engine/core/RuntimeState.h"

namespace vantor::engine {

// The engine layer's process state, in the order a runtime makes it (dropped in reverse).
StateList EngineStates();

}  // namespace vantor::engine
