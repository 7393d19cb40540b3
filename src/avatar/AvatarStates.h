#pragma once
#include "engine/core/RuntimeState.h"

namespace vantor::avatar {

// The avatar layer's process state, in the order a runtime makes it (dropped in reverse).
engine::StateList AvatarStates();

}  // namespace vantor::avatar
