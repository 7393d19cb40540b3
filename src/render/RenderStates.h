#pragma once
#include "engine/core/RuntimeState.h"

namespace vantor::render {

// The render layer's process state, in the order a runtime makes it (dropped in reverse).
engine::StateList RenderStates();

}  // namespace vantor::render
