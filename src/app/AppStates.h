#pragma once
#include "engine/core/RuntimeState.h"

namespace vantor::app {

// The app layer's process state, in the order a runtime makes it (dropped in reverse).
engine::StateList AppStates();

}  // namespace vantor::app
