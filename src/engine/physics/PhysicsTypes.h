#pragma once

namespace vantor::engine {

// Registers the collider types with the type registry (content files and scripts find them by name).
void RegisterPhysicsTypes();

}  // namespace vantor::engine
