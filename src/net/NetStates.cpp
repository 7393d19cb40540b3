#include "net/NetStates.h"

namespace vantor::net {

// Each entry is defined beside its module's state (VANTOR_STATE).

engine::StateList NetStates() { return {}; }

}  // namespace vantor::net
