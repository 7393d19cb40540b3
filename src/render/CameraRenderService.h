#pragma once
#include <string>

#include "assets/CameraManager.h"

namespace vantor::render {

// What the camera manager asks of the render layer: shaders by name, and a word when the main
// camera changes (the post-process host and the instancing core re-read theirs from the new
// camera's node).
class CameraRenderService final : public assets::ICameraRenderService {
public:
    engine::Object* FindShader(const std::string& name) override;
    void MainCameraChanged() override;
};

}  // namespace vantor::render
