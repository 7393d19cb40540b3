#pragma once

namespace vantor::services {

// Fills the game application's hooks with the subsystems built so far (bundles and loaders, the
// network manager and the native script modules, the script modules of this folder) and
// registers the entry definition's type. Call once before the boot scene loads.
struct GameServices {
    static void Install();
    // The world: registry start-up and passes, pool sweeps, the pick test of the input handler.
    static void InstallWorld();
};

}  // namespace vantor::services
