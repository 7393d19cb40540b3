#pragma once

namespace vantor::engine {

// Global render state of the headless engine.
struct GL {
    static inline bool wireframe = false;
};

}  // namespace vantor::engine
