#include "render/RenderModuleTypes.h"

#include "render/ShaderIDs.h"

namespace vantor::render {

// The shader tables are C++ only (no script names); the engine's render types are registered
// by the engine's own registration, before this.
void RegisterRenderModuleTypes() {
    (void)ShaderIDs::MainTex;  // the ids exist before any pipeline asks
}

}  // namespace vantor::render
