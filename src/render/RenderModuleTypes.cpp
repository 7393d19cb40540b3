#include "render/RenderModuleTypes.h"

#include "engine/render/RenderTypes.h"
#include "render/ShaderIDs.h"

namespace vantor::render {

// The shader tables are C++ only (no script names); the engine types they use come first.
void RegisterRenderModuleTypes() {
    engine::RegisterRenderTypes();
    (void)ShaderIDs::MainTex;  // the ids exist before any pipeline asks
}

}  // namespace vantor::render
