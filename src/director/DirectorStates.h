#pragma once
#include "engine/core/RuntimeState.h"

namespace vantor::director {

// The timeline layer's process state, in the order a runtime makes it (dropped in reverse).
engine::StateList DirectorStates();

}  // namespace vantor::director
