#include "assets/AssetsStates.h"

namespace vantor::assets {

// Each entry is defined beside its module's state (VANTOR_STATE).

engine::StateList AssetsStates() { return {}; }

}  // namespace vantor::assets
