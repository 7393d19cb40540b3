#pragma once
#include <memory>

#include "engine/core/Ref.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"

namespace vantor::ui {

// Shows a 3D model in the UI: an orthographic camera renders the model under a model root into a
// render texture made when the component wakes, shown on a raw image.
class UIRenderToTexture final : public engine::Behaviour {
    VANTOR_OBJECT(UIRenderToTexture, engine::Behaviour)
public:
    ~UIRenderToTexture() override;
    engine::Ref<engine::RawImage> m_RawImage;
    engine::Ref<engine::Camera> m_Camera;
    engine::Ref<engine::Transform> m_ModeRoot;
    float m_CameraZ = -2;
    int m_RTWidth = 512, m_RTHeight = 512;
    engine::Ref<engine::GameObject> m_GraphicTarget;

    // InvalidOperationError without a camera or a model root. The previous target is deactivated,
    // not destroyed.
    void SetGraphicTarget(engine::GameObject* target, float cameraPosX, float cameraPosY, float cameraSize,
                          float modelEulerX, float modelEulerY, float modelEulerZ);
    // Lets go of the texture (and destroys the target when asked); a second call does nothing.
    void ShutDown(bool destoryTarget);
    engine::RenderTexture* RTexture() const { return texture_.get(); }

protected:
    void Awake() override;

private:
    std::unique_ptr<engine::RenderTexture> texture_;
};

}  // namespace vantor::ui
