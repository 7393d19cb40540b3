#pragma once
#include <memory>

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

// What the pipeline and the main light ask of subsystems built after them; tests install their
// own stand-ins.
class RenderHooks {
public:
    // PostProcessCore.Instance (the host on the main camera, or none), unless a test installed one.
    static IPostProcessHost* PostProcess();
    // The core installed by a test, else RenderInstancingCore.Instance, or none.
    static IInstancingCore* Instancing();
    // UtilProxy.GetCameraFollowTarget(): the node the main camera follows, or none. Until the
    // script services install their finder: the main manager's third-person controller's target.
    static engine::GameObject* CameraFollowTarget();

    // Installed by the subsystems (and by tests); null puts the default back.
    static void SetPostProcess(IPostProcessHost* host) { postProcess_ = host; }
    static void SetInstancing(IInstancingCore* core) { instancing_ = core; }
    static void SetCameraFollowTarget(engine::GameObject* (*finder)()) { follow_ = finder; }

    static void ResetForTests();

private:
    static inline IPostProcessHost* postProcess_ = nullptr;
    static inline IInstancingCore* instancing_ = nullptr;
    static inline engine::GameObject* (*follow_)() = nullptr;
};

}  // namespace vantor::render
