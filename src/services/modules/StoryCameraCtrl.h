#pragma once

namespace vantor::engine {
class TypeRegistration;
}

namespace vantor::services {

// The scripts' `StoryCameraCtrl`: during a story scene the one story camera controller takes the
// main camera from the third-person controller, runs the scripts' timed moves, turns, tilts,
// zooms and camera clips, and at the end the shared third-person controller gets the camera back
// with the view it had (or the view the scripts recorded meanwhile).
//
// Taking the camera checks the current controller first: when it is not a third-person
// controller the call is a script error and nothing changes, so the module never sticks in the
// story state without holding the camera.
struct StoryCameraCtrl {
    static void Register(engine::TypeRegistration& r);
};

}  // namespace vantor::services
