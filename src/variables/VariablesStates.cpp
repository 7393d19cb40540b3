#include "variables/VariablesStates.h"

namespace vantor::variables {

// Each entry is defined beside its module's state (VANTOR_STATE).

engine::StateList VariablesStates() { return {}; }

}  // namespace vantor::variables
