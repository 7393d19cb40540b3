#pragma once
#include "engine/core/RuntimeState.h"

namespace vantor::variables {

// The variables layer's process state, in the order a runtime makes it (dropped in reverse).
engine::StateList VariablesStates();

}  // namespace vantor::variables
