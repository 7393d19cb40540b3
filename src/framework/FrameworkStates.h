#pragma once
#include "engine/core/RuntimeState.h"

namespace vantor::CoreFoundation {

// The framework layer's process state, in the order a runtime makes it (dropped in reverse).
engine::StateList FrameworkStates();

}  // namespace vantor::CoreFoundation
