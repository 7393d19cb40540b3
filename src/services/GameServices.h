#pragma once
#include <memory>
#include <span>

#include "engine/core/RuntimeState.h"

#include "app/loop/GameAppServices.h"
#include "assets/AssetsServices.h"
#include "avatar/scene/SceneServices.h"
#include "director/DirectorServices.h"
#include "framework/application/AppServices.h"
#include "render/RenderServices.h"
#include "world/WorldPeers.h"

namespace vantor::services {

// The client's runtime: owns the implementation of every service the framework and the game
// application call, installs them in one place and, when dropped, tears the process-wide state of
// the layers above the engine down in reverse (the Lua host and its modules, timers, the game loop,
// input, the network manager, the scene, camera and asset managers, the bundle loader, the launcher
// and the application). One per run: PlayerCommand makes one, every test makes its own.
//
// Made in this order: the registered types of the layers above the engine, the asset and scene
// services, the bundle service, the script modules, the network service, the null services of the
// subsystems not built yet. Install() checks every set and then puts them in force.
class GameServices {
public:
    // Every layer's state list, engine first: what this runtime makes and drops.
    static std::span<const engine::StateList> Layers();

    GameServices();
    ~GameServices();
    GameServices(const GameServices&) = delete;
    GameServices& operator=(const GameServices&) = delete;

    // The sets Install puts in force, one per layer that calls a later one; a test may replace one
    // entry with a fake or clear it first.
    CoreFoundation::AppServices app;  // the framework's
    app::GameAppServices game;  // the game application's
    assets::AssetsServices assets;  // the asset layer's (cameras, shader cache)
    render::RenderServices render;  // the render layer's
    GameWorld::WorldPeers world;  // the world registry's peers
    director::DirectorServices directors;  // the timeline's
    avatar::SceneServices avatarScene;  // the scene presets' and story camera's

    // Throws CoreFoundation::MissingServiceError naming the first service not installed;
    // otherwise installs every set.
    void Install();

private:
    engine::Runtime states_;  // first made, last dropped: the services below use it
    struct Owned;
    std::unique_ptr<Owned> owned_;
};

}  // namespace vantor::services
