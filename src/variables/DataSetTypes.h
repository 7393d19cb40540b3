#pragma once

namespace vantor::variables {

// Registers the data-set types (and the engine values they hold) with the type registry, in
// dependency order. Called once at start-up, before content is loaded.
void RegisterDataSetTypes();

}  // namespace vantor::variables
