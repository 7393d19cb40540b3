#pragma once
#include <memory>
#include <span>

#include "engine/core/RuntimeState.h"

#include "app/loop/GameAppServices.h"
#include "framework/application/AppServices.h"

namespace vantor::assets {
class ICameraRenderService;
}

namespace vantor::services {

// The client's runtime: owns the implementation of every service the framework and the game
// application call, installs them in one place and, when dropped, tears the process-wide state of
// the layers above the engine down in reverse (the Lua host and its modules, timers, the game loop,
// input, the network manager, the scene, camera and asset managers, the bundle loader, the launcher
// and the application). One per run: PlayerCommand makes one, every test makes its own.
//
// Made in this order: the registered types of the layers above the engine, the asset and scene
// services, the bundle service, the script modules, the network service, the null services of the
// subsystems not built yet. Install() checks the two sets and then puts them in force.
class GameServices {
public:
    // Every layer's state list, engine first: what this runtime makes and drops.
    static std::span<const engine::StateList> Layers();

    GameServices();
    ~GameServices();
    GameServices(const GameServices&) = delete;
    GameServices& operator=(const GameServices&) = delete;

    // The sets Install puts in force; a test may replace one entry with a fake or clear it first.
    CoreFoundation::AppServices app;
    app::GameAppServices game;
    assets::ICameraRenderService* cameraRender = nullptr;  // the render layer for the camera managers

    // Throws CoreFoundation::MissingServiceError naming the first service not installed;
    // otherwise installs both sets.
    void Install();

private:
    engine::Runtime states_;  // first made, last dropped: the services below use it
    struct Owned;
    std::unique_ptr<Owned> owned_;
};

}  // namespace vantor::services
