#pragma once

namespace vantor::engine {

// Registers the rendering types (for lookup by name, content files and scripts) and the bundle
// and resources decoders of shader, shader variant collection and material files.
void RegisterRenderTypes();

}  // namespace vantor::engine
