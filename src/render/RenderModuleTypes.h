#pragma once

namespace vantor::render {

// Registers the rendering subsystem's types (after the engine's rendering types).
void RegisterRenderModuleTypes();

}  // namespace vantor::render
