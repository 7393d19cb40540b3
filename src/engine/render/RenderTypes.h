#pragma once

namespace vantor::engine {

class TypeRegistration;

// The rendering types, added to the engine's registration batch (for lookup by name, content
// files and scripts), and the bundle and resources decoders of shader, shader variant collection
// and material files, installed once the types exist. Both are part of RegisterEngineTypes.
void AddRenderTypes(TypeRegistration& r);
void RegisterRenderDecoders();

}  // namespace vantor::engine
