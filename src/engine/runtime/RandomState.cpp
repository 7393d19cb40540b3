#include <random>

#include "engine/core/RuntimeState.h"
#include "engine/math/Random.h"

namespace vantor::engine {

// Each runtime starts from a fresh seed, as a process does.
struct RandomState {
    Random::State state = Random::Seeded(std::random_device{}());
};

namespace {
StateSlot<RandomState> randomState;
}  // namespace

VANTOR_STATE(kRandomState, "Random", randomState);

Random::State& Random::Current() { return randomState.Get("Random").state; }

}  // namespace vantor::engine
