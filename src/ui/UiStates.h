#pragma once
#include "engine/core/RuntimeState.h"

namespace vantor::ui {

// The UI layer's process state, in the order it is made (dropped in reverse).
engine::StateList UiStates();

}  // namespace vantor::ui
