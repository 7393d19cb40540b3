#pragma once

namespace vantor::engine {

// Registers every type of the engine layer (classes, components, static libraries, value types,
// enumerations) in dependency order. The first of the layer registrations that start-up runs;
// idempotent.
void RegisterEngineTypes();

}  // namespace vantor::engine
