#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "engine/core/Callable.h"

namespace vantor::engine {
class Camera;
class GameObject;
class TypeRegistration;
template <class T>
class ClassBuilder;
}  // namespace vantor::engine

namespace vantor::assets {
class TPSCameraController;
}

namespace vantor::services {

// The scripts' `Util` (beside the script host's raw functions in the same table): the third-person
// camera the scripts steer, the main and UI cameras, value tweens, gesture settings, preferences,
// text files, one-shot HTTP gets, application arguments, UI grey and model glow materials, and
// small UI helpers.
//
// Guarded against what comes from outside (scripts arrive in downloaded bundles): file paths are
// normalised and must lie inside the persistent folder (reads also inside the streaming and data
// folders); a write goes to a temporary file renamed over the target; HTTP takes http and https
// only, runs on the engine's HTTP worker, keeps at most Settings().maxHttpBodyBytes of a body and
// calls nothing back once the client has shut down.
struct UtilProxy {
    struct Config {
        size_t maxHttpBodyBytes = size_t(16) << 20;  // a larger answer fails the request
    };
    static Config& Settings();

    // The shared third-person controller, made with its defaults on first use.
    static const std::shared_ptr<assets::TPSCameraController>& MainCameraController();
    // Installs the shared controller on the main camera manager unless it drives a third-person
    // controller already; answers the controller the steering functions use, or null.
    static assets::TPSCameraController* MakeTPSCameraController();
    static engine::GameObject* GetCameraFollowTarget();
    // The camera of the node "UICamera" below the launcher's node, looked up again once destroyed.
    static engine::Camera* UICamera();

    static void Register(engine::TypeRegistration& r);

private:
    static void BindCamera(engine::ClassBuilder<void>& b);
    static void BindServices(engine::ClassBuilder<void>& b);
};

}  // namespace vantor::services
