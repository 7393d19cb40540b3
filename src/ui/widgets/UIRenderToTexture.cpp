/*
 * Renders a model through a camera into a texture owned here and shows it on a raw image. Awake
 * makes the texture and hands plain pointers to the camera and the image; SetGraphicTarget then
 * frames a model under the root. ShutDown and the destructor detach the camera before the texture
 * goes.
 */
#include "ui/widgets/UIRenderToTexture.h"

#include "engine/core/Error.h"
#include "engine/runtime/Console.h"
#include "engine/scene/Lifecycle.h"
#include "framework/helpers/UObjectHelper.h"

namespace vantor::ui {

// The camera keeps a plain pointer to the texture: it must not outlive it there.
UIRenderToTexture::~UIRenderToTexture() {
    // A camera that has since been pointed at another texture keeps that one.
    if (engine::Camera* cam = m_Camera.get(); cam && texture_ && cam->targetTexture == texture_.get())
        cam->targetTexture = nullptr;
}

void UIRenderToTexture::Awake() {
    // Sizes from 1 to 8192 pass: 8192x512 is accepted, 8193x512 is not. On refusal texture_ stays
    // null, so RTexture returns null.
    if (m_RTWidth <= 0 || m_RTHeight <= 0 || m_RTWidth > 8192 || m_RTHeight > 8192) {
        engine::Console::Error("UIRenderToTexture on '" + gameObject()->name() + "': render texture size " +
                               std::to_string(m_RTWidth) + "x" + std::to_string(m_RTHeight) + " is out of range");
        return;
    }
    texture_ = std::make_unique<engine::RenderTexture>(m_RTWidth, m_RTHeight, 16);
    texture_->set_name("UIRenderToTexture");
    if (engine::Camera* cam = m_Camera.get()) cam->targetTexture = texture_.get();
    else engine::Console::Error("UIRenderToTexture on '" + gameObject()->name() + "' has no camera");
    if (engine::RawImage* img = m_RawImage.get()) img->set_texture(texture_.get());
}

void UIRenderToTexture::SetGraphicTarget(engine::GameObject* target, float x, float y, float size, float ex, float ey,
                                         float ez) {
    engine::Camera* cam = m_Camera.get();
    engine::Transform* root = m_ModeRoot.get();
    // Both checks come before the first change, so a throw leaves the previous target and the
    // framing as they were.
    if (!cam) throw vantor::InvalidOperationError("UIRenderToTexture.SetGraphicTarget: no camera (m_Camera) is set");
    if (!root)
        throw vantor::InvalidOperationError("UIRenderToTexture.SetGraphicTarget: no model root (m_ModeRoot) is set");
    // Passing the current target again only reframes it, without switching it off. A null target
    // switches off the previous one and clears the reference.
    if (engine::GameObject* prev = m_GraphicTarget.get(); prev && prev != target) prev->SetActive(false);
    cam->transform()->set_localPosition(engine::Vector3(x, y, m_CameraZ));
    cam->orthographicSize = size;
    root->set_localEulerAngles(engine::Vector3(ex, ey, ez));
    if (target) {
        CoreFoundation::UObjectHelper::AttachChild(root, target->transform());
        CoreFoundation::UObjectHelper::Normalize(target);
        CoreFoundation::UObjectHelper::SyncLayer(root, target->transform());
    }
    m_GraphicTarget = engine::Ref<engine::GameObject>(target);
}

void UIRenderToTexture::ShutDown(bool destoryTarget) {
    if (engine::GameObject* t = m_GraphicTarget.get(); destoryTarget && t) {
        t->SetActive(false);
        engine::DestroyImmediate(t);
    }
    // Without destoryTarget the model stays in the scene and stays referenced, so a later
    // SetGraphicTarget can still deactivate it.
    if (destoryTarget) m_GraphicTarget = {};
    if (engine::RawImage* img = m_RawImage.get()) img->set_texture(nullptr);
    if (engine::Camera* cam = m_Camera.get(); cam && cam->targetTexture == texture_.get()) cam->targetTexture = nullptr;
    // Comes last, once the image and the camera have dropped their pointers. Only Awake creates a
    // texture.
    texture_.reset();
}

VANTOR_DEFINE_TYPE(UIRenderToTexture, "UIRenderToTexture")
void UIRenderToTexture::Bind(engine::ClassBuilder<UIRenderToTexture>& b) {
    using U = UIRenderToTexture;
    b.Field("m_RawImage", &U::m_RawImage)
        .Field("m_Camera", &U::m_Camera)
        .Field("m_ModeRoot", &U::m_ModeRoot)
        .Field("m_CameraZ", &U::m_CameraZ)
        .Field("m_RTWidth", &U::m_RTWidth)
        .Field("m_RTHeight", &U::m_RTHeight)
        .Field("m_GraphicTarget", &U::m_GraphicTarget)
        .Method("SetGraphicTarget", &U::SetGraphicTarget)
        .Method("ShutDown", &U::ShutDown)
        .Property("RTexture", &U::RTexture);
}

}  // namespace vantor::ui
