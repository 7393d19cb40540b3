#pragma once
#include <memory>
#include <string_view>

#include "framework/application/NullServices.h"
#include "render/RenderPipelineCore.h"

namespace vantor::engine {
class Camera;
class CommandBuffer;
class GameObject;
}  // namespace vantor::engine

namespace vantor::render {

// The post-process host as the pipeline calls it at camera events.
class IPostProcessHost {
public:
    virtual ~IPostProcessHost() = default;
    virtual bool HasCameraEventRender(eCameraRenderEvent evt) = 0;
    virtual void OnCameraEventRender(engine::Camera* camera, eCameraRenderEvent evt,
                                     engine::CommandBuffer& commands) = 0;
    // Whether the host pauses the effect kind (ePostProcessEffect value).
    virtual bool IsEffectPaused(int effectKind) = 0;
    // The screen refraction effect's switch and reference count.
    virtual bool ScreenRefractEnabled() = 0;
    virtual int ScreenRefractRefCount() = 0;
};

// The instancing core as the opaque stage calls it.
class IInstancingCore {
public:
    virtual ~IInstancingCore() = default;
    virtual void DoRender(engine::CommandBuffer& commands, engine::Camera* camera, int pass, bool shadow) = 0;
};

// The kind number of the screen refraction effect among the post-process kinds
// (ePostProcessEffect::ScreenRefract).
inline constexpr int kScreenRefractEffect = 2;

class DynamicBone;

// What the pipeline, the main light, the culling and the dynamic bones ask of the subsystems
// built after them (and of the render layer's own cores, which tests replace with stand-ins).
// The client installs every one at start-up (services/GameServices); a subsystem not built yet is
// a named null service.

// PostProcessCore.Instance: the host on the main camera, or none.
class IPostProcessService {
public:
    virtual ~IPostProcessService() = default;
    virtual IPostProcessHost* Host() = 0;
};

// RenderInstancingCore.Instance: the core, or none.
class IInstancingService {
public:
    virtual ~IInstancingService() = default;
    virtual IInstancingCore* Core() = 0;
};

// UtilProxy.GetCameraFollowTarget(): the node the main camera follows, or none.
class ICameraFollowService {
public:
    virtual ~ICameraFollowService() = default;
    virtual engine::GameObject* FollowTarget() = 0;
};

// The quality settings' activity gate for each dynamic bone chain.
class IBoneQualityService {
public:
    virtual ~IBoneQualityService() = default;
    virtual bool BoneActive(DynamicBone& bone) = 0;
};

// The installed services (not owned).
struct RenderServices {
    IPostProcessService* postProcess = nullptr;
    IInstancingService* instancing = nullptr;
    ICameraFollowService* cameraFollow = nullptr;
    IBoneQualityService* boneQuality = nullptr;

    // The name of the first service that is not installed, or empty.
    std::string_view Missing() const;
    // Throws CoreFoundation::MissingServiceError naming the first missing service.
    void Require() const;

    static const RenderServices& Current() { return current_; }
    static void Install(const RenderServices& services) { current_ = services; }
    static void Clear() { current_ = {}; }

private:
    static RenderServices current_;
};

inline RenderServices RenderServices::current_;

// The render layer's own: the post-process and instancing cores of the main camera.
class PostProcessCoreService final : public IPostProcessService {
public:
    IPostProcessHost* Host() override;
};
class InstancingCoreService final : public IInstancingService {
public:
    IInstancingCore* Core() override;
};
// Until the script services give the camera's target: the main manager's third-person
// controller's target.
class TpsCameraFollowService final : public ICameraFollowService {
public:
    engine::GameObject* FollowTarget() override;
};
// Every chain runs: the render layer's own default (its tests); the client installs the quality
// presets' gate in its place.
class NullBoneQualityService final : public IBoneQualityService, public CoreFoundation::NullService {
public:
    NullBoneQualityService() : NullService("quality settings (dynamic bones)") {}
    bool BoneActive(DynamicBone&) override {
        Used("BoneActive");
        return true;
    }
};

// One of each of the above, as the client installs them.
struct RenderCoreServices {
    PostProcessCoreService postProcess;
    InstancingCoreService instancing;
    TpsCameraFollowService cameraFollow;
    NullBoneQualityService boneQuality;
    RenderServices Services() { return {&postProcess, &instancing, &cameraFollow, &boneQuality}; }
};

}  // namespace vantor::render
