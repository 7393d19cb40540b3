#include "services/ServicesStates.h"

namespace vantor::services {

// Each entry is defined beside its module's state (VANTOR_STATE).

engine::StateList ServicesStates() { return {}; }

}  // namespace vantor::services
