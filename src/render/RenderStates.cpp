#include "render/RenderStates.h"

namespace vantor::render {

// Each entry is defined beside its module's state (VANTOR_STATE).

engine::StateList RenderStates() { return {}; }

}  // namespace vantor::render
