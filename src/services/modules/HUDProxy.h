#pragma once

namespace vantor::engine {
class TypeRegistration;
}

namespace vantor::services {

// The scripts' `HUD` module: the floating hint texts' root, tuning values, pools and texts, and
// placing UI rectangles against each other.
struct HUDProxy {
    static void Register(engine::TypeRegistration& r);
};

}  // namespace vantor::services
