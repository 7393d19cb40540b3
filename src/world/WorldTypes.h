#pragma once

namespace vantor::GameWorld {

// Registers the world's types with the type registry: the object, its component base and node
// behaviour, the slot enumeration and the id policies.
void RegisterWorldTypes();

}  // namespace vantor::GameWorld
