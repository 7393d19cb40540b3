#pragma once
#include "engine/core/RuntimeState.h"

namespace vantor::assets {

// The assets layer's process state, in the order a runtime makes it (dropped in reverse).
engine::StateList AssetsStates();

}  // namespace vantor::assets
