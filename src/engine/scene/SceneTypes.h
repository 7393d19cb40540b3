#pragma once

namespace vantor::engine {

// Registers every scene-graph type with the type registry (so lookups by name find them).
void RegisterSceneTypes();

}  // namespace vantor::engine
