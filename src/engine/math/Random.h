#pragma once
#include <cstdint>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace vantor::engine {

// The runtime's random generator (xorshift128), for the main thread. The same seed gives the same
// sequence; before InitState it starts from an unpredictable seed.
class Random {
public:
    struct State {
        uint32_t s0, s1, s2, s3;
        friend bool operator==(const State&, const State&) = default;
    };

    static void InitState(int seed);
    static State state();
    static void set_state(State s);

    // [0, 1], both ends included.
    static float value();
    // [min, max], both ends included.
    static float Range(float min, float max);
    // [min, max); min when they are equal; (max, min] when max < min.
    static int Range(int min, int max);

    static Vector2 insideUnitCircle();
    static Vector3 insideUnitSphere();
    static Vector3 onUnitSphere();
    // Uniformly distributed rotation.
    static Quaternion rotation();
    static Quaternion rotationUniform() { return rotation(); }

private:
    friend struct RandomState;
    static uint32_t Next();
    static State Seeded(uint32_t seed);
    // The current runtime's (runtime/RandomState.cpp: math sits below the runtime's state).
    static State& Current();
};

}  // namespace vantor::engine
