#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/AppStartHook.h"
#include "engine/core/Ref.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/math/Ray.h"
#include "engine/render/Camera.h"
#include "engine/scene/Behaviour.h"
#include "framework/values/Delegate.h"
#include "framework/application/NullServices.h"
#include "framework/application/Whether.h"

namespace vantor::engine {
class RenderTexture;
}

namespace vantor::assets {

class CameraManager;

// The render layer as the camera manager needs it.
class ICameraRenderService {
public:
    virtual ~ICameraRenderService() = default;
    virtual engine::Object* FindShader(const std::string& name) = 0;  // the shader by name, or null
    // The post-process host and the instancing core re-read their components from the new main camera.
    virtual void MainCameraChanged() = 0;
};

// Stands in until the render layer is built: no shader, nothing to re-read (logs once).
class NullCameraRenderService final : public ICameraRenderService, public CoreFoundation::NullService {
public:
    NullCameraRenderService() : NullService("render layer (cameras)") {}
    engine::Object* FindShader(const std::string&) override {
        Used("FindShader");
        return nullptr;
    }
    void MainCameraChanged() override { Used("MainCameraChanged"); }
};

// Fading of scenery between the camera and the player, read by the third-person controller.
class HidePlayerOccParams {
    VANTOR_SYSTEM_TYPE(HidePlayerOccParams)
public:
    // Shared by reference, not a value type: the registry would otherwise treat it as one.
    virtual ~HidePlayerOccParams() = default;
    bool enableHideOcc = true;
    float hideOccCheckBoxHalfWidth = 0.5f;
    float hideOccCheckBoxHalfHeight = 0.5f;
    float hideOccFadeTime = 2;  // seconds
    float hideOccAlpha = 0.2f;
    engine::Object* shaderHideOccScene = nullptr;  // a shader of the render layer
};

// Moves the view; the manager drives it each frame while it is enabled.
class CameraController : public std::enable_shared_from_this<CameraController> {
    VANTOR_SYSTEM_TYPE(CameraController)
public:
    virtual ~CameraController() = default;
    bool IsEnabled = false;
    CameraManager* Manager = nullptr;
    virtual void OnUpdating() {}
    virtual void OnLateUpdating() {}
    // The manager stopped driving it: replaced, disabled or the manager is gone.
    virtual void OnReleased() {}
    virtual void SetYaw(float val) = 0;
    virtual void SetPitch(float val) = 0;
    virtual void SetZoom(float val) = 0;
};

// One step of the camera's image chain.
class ImageEffect : public std::enable_shared_from_this<ImageEffect> {
    VANTOR_SYSTEM_TYPE(ImageEffect)
public:
    explicit ImageEffect(std::string name) : Name(std::move(name)) {}
    virtual ~ImageEffect() = default;
    std::string Name;
    int32_t Priority = -1;
    bool IsEnabled = true;

    virtual void Refresh(int key, float value) {}
    virtual void Commond(const std::vector<engine::Variant>& args) {}
    virtual void OnInitialize() {}
    virtual void OnShutdown() {}
    virtual bool IsValid() { return true; }
    virtual void OnUpdating() {}
    virtual void OnPreCull() {}
    virtual void OnPreRender() {}
    virtual void OnPostRender() {}
    virtual void OnRenderImage(engine::RenderTexture* src, engine::RenderTexture* dst) = 0;

    void DoInitialize() { OnInitialize(); }
    void DoShutdown() { OnShutdown(); }
    bool CheckIsValid() { return IsValid(); }
    void DoUpdating() { OnUpdating(); }
    void DoPreCull() { OnPreCull(); }
    void DoPreRender() { OnPreRender(); }
    void DoPostRender() { OnPostRender(); }
    void DoRenderImage(engine::RenderTexture* src, engine::RenderTexture* dst) { OnRenderImage(src, dst); }
};

// Runs the effect chain around its camera's rendering. Added disabled.
class ImageEffectProcessor final : public engine::Behaviour, public engine::CameraRenderListener {
    VANTOR_OBJECT(ImageEffectProcessor, engine::Behaviour)
public:
    ImageEffectProcessor() = default;
    std::vector<ImageEffect*> imageEffectList;  // not owned
    const std::vector<ImageEffect*>& ImageEffectList() const { return imageEffectList; }

    void OnPreCull() override;
    void OnPreRender() override;
    void OnPostRender() override;
    bool OnRenderImage(engine::RenderTexture* src, engine::RenderTexture* dst) override;

protected:
    void Update() override;

private:
    std::vector<ImageEffect*> validList_;
};

// The component on every camera node: the main and UI cameras, the controller, the observe
// curves, rays with the render scale and the image-effect chain.
class CameraManager final : public engine::Behaviour, public engine::CameraRenderListener {
    VANTOR_OBJECT(CameraManager, engine::Behaviour)
public:
    CameraManager();
    ~CameraManager() override;

    bool WireFrame = false;
    CoreFoundation::Delegate<void(engine::RenderTexture*)> TargetChange;

    // Scene values.
    bool mainCamera = false;
    float observePitchOffset = 0, observePitchRange = 0;
    engine::AnimationCurve curveObservePitch;
    float observeZoomOffset = 0, observeZoomRange = 0;
    engine::AnimationCurve curveObserveZoom;
    std::shared_ptr<HidePlayerOccParams> hidePlayerOccParams = std::make_shared<HidePlayerOccParams>();

    static CameraManager* Main();  // null once destroyed
    static engine::Camera* MainCamera();
    static engine::Camera* UICamera();

    engine::Camera* Camera() const { return camera_.get(); }
    CameraController* Controller() const { return cameraController_; }
    void SetController(CameraController* controller);  // not owned
    void SetController(std::shared_ptr<CameraController> controller);  // kept while installed
    ImageEffectProcessor* processor() const { return processor_.get(); }

    void SetRenderSetting(bool isRenderTex, float scale);
    bool isRenderTex() const { return isRenderTex_; }
    float scale() const { return scale_; }
    engine::Ray ScreenPointToRay(engine::Vector3 position) const;

    void AddImageEffect(ImageEffect* imageEffect);
    void AddImageEffect(std::shared_ptr<ImageEffect> imageEffect);  // kept while in the chain
    bool RemoveImageEffect(const std::string& name);
    bool RemoveImageEffect(ImageEffect* imageEffect);
    ImageEffect* GetImageEffect(const std::string& name) const;

    float ObserveLocation() const { return observeLocation_; }
    void SetObserveLocation(float v);
    float ObservePitchOffset() const { return observePitchOffset; }
    void SetObservePitchOffset(float v) { SetDirty(observePitchOffset, v); }
    float ObservePitchRange() const { return observePitchRange; }
    void SetObservePitchRange(float v) { SetDirty(observePitchRange, v); }
    float ObserveZoomOffset() const { return observeZoomOffset; }
    void SetObserveZoomOffset(float v) { SetDirty(observeZoomOffset, v); }
    float ObserveZoomRange() const { return observeZoomRange; }
    void SetObserveZoomRange(float v) { SetDirty(observeZoomRange, v); }
    bool observeLocationDirty() const { return observeLocationDirty_; }
    void UpdateObserveLocation();
    float GetObserveLocationPitch() const;
    float GetObserveLocationZoom() const;

    const std::shared_ptr<HidePlayerOccParams>& GetHidePlayerOccParams() const { return hidePlayerOccParams; }
    void UpdateCameraPos();

    void Prepare();
    void Initialize();


protected:
    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;
    void OnPreRender() override;
    void OnPostRender() override;

private:
    void SetDirty(float& field, float v);
    bool Driving() const;

    float observeLocation_ = 0.5f;
    bool observeLocationDirty_ = true;
    bool isRenderTex_ = false;
    float scale_ = 1;
    engine::Ref<engine::Camera> camera_;
    engine::Ref<ImageEffectProcessor> processor_;
    CameraController* cameraController_ = nullptr;
    AppStartHook start_;
    // What scripts handed over: the chain and the controller hold raw pointers, so the manager
    // keeps these alive while they are in use.
    std::vector<std::shared_ptr<ImageEffect>> scriptEffects_;
    std::shared_ptr<CameraController> scriptController_;
};

}  // namespace vantor::assets
