/*
 * Passes shader lookups on to Shaders and, when the main camera changes, refreshes the
 * post-process instance first, then the instancing core.
 */
#include "render/CameraRenderService.h"

#include "engine/render/Shader.h"
#include "render/PostProcessCore.h"
#include "render/RenderInstancingCore.h"
#include "render/Shaders.h"

namespace vantor::render {

engine::Object* CameraRenderService::FindShader(const std::string& name) { return Shaders::Find(name); }

void CameraRenderService::MainCameraChanged() {
    PostProcessCore::UpdateInstance();
    RenderInstancingCore::UpdateInstance();
}

}  // namespace vantor::render
