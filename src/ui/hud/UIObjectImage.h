#pragma once
#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/script/LuaState.h"
#include "engine/scene/Transform.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Image.h"

namespace vantor::render {
class ScreenLutify;
}

namespace vantor::ui {

// A 3D model shown in the UI: a raw image with a pooled render texture of its own size, into which
// one hidden camera shared by every object image renders the bound model. The camera node is moved
// to the model for each render and put back, so many images can show different models.
class UIObjectImage : public engine::RawImage, public engine::IPointerClickHandler, public engine::IDragHandler {
    VANTOR_OBJECT(UIObjectImage, engine::RawImage)
public:
    UIObjectImage() = default;
    ~UIObjectImage() override;

    engine::Vector3 offsetPosition;  // the camera stands at the model's position minus this
    engine::Vector3 offsetScale{1, 1, 1};
    engine::Vector3 offsetAngles;
    bool cameraOrthographic = true;
    float cameraOrthographicSize = 1;
    float cameraFieldOfView = 45;
    // When false the screen colour-lookup effect is held off while this image renders.
    bool allocScreenLutify = true;
    float updateDelta = 0;
    float updateInterval = 0.025f;
    engine::LuaFunctionPtr luaDragCallback, luaClickCallback;
    engine::LuaTablePtr luaDragCallbackParam, luaClickCallbackParam;

    // Renders the bound model (or, forced, whatever the camera sees) into the texture; nothing
    // without a texture.
    void Render(bool force);
    // A destroyed model reads as unbound. Binding stores the node and gives it offsetAngles; nil
    // unbinds (the image then renders only when forced).
    engine::Transform* BindTransform() const { return bindTransform_.get(); }
    void set_BindTransform(engine::Transform* t);
    engine::RenderTexture* rtMain() const { return rtMain_.get(); }

    void SetDragCallback(engine::LuaFunctionPtr callback, engine::LuaTablePtr param);
    void SetClickCallback(engine::LuaFunctionPtr callback, engine::LuaTablePtr param);
    void OnDrag(engine::PointerEventData& e) override;
    void OnPointerClick(engine::PointerEventData& e) override;

    // The shared camera, made on first use (and again once destroyed) next to the main camera.
    static engine::Camera* camera();
    static engine::Transform* cameraTransform();
    static engine::Transform* observeTransform();
    // On: every image renders every frame; off: each at most once per updateInterval.
    static bool AlwaysRenderFrame();
    static void set_AlwaysRenderFrame(bool on);

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void LateUpdate() override;

private:
    void SizeTexture();
    void ReleaseTexture();
    void ApplyOffsets();
    void Call(const engine::LuaFunctionPtr& fn, const engine::LuaTablePtr& param, engine::PointerEventData& e,
              const char* what);

    engine::Ref<engine::Transform> bindTransform_;
    engine::Ref<engine::RenderTexture> rtMain_;
    engine::Ref<render::ScreenLutify> screenLutify_;
};

}  // namespace vantor::ui
