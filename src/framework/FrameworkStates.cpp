#include "framework/FrameworkStates.h"

namespace vantor::CoreFoundation {

// Each entry is defined beside its module's state (VANTOR_STATE).

engine::StateList FrameworkStates() { return {}; }

}  // namespace vantor::CoreFoundation
