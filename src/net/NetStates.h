#pragma once
#include "engine/core/RuntimeState.h"

namespace vantor::net {

// The net layer's process state, in the order a runtime makes it (dropped in reverse).
engine::StateList NetStates();

}  // namespace vantor::net
