#pragma once
// The state every benchmark of a program runs in: one runtime of all layers, as the client's
// services make it, for the whole program.
#include "engine/core/RuntimeState.h"
#include "services/GameServices.h"

namespace vantor::benchsupport {

struct BenchRuntime {
    engine::Runtime runtime{services::GameServices::Layers()};
};

}  // namespace vantor::benchsupport
