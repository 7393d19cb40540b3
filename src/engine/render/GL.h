#pragma once

namespace vantor::engine {

// Global render state of the headless engine (the render device's, per runtime).
struct GL {
    static bool& wireframe();
};

}  // namespace vantor::engine
