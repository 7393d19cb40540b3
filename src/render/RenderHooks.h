#pragma once
#include <memory>

#include "framework/NullServices.h"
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
    virtual void OnCameraEventRender(engine::Camera* camera, eCameraRenderEvent evt, engine::CommandBuffer& commands) = 0;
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

// The kind number of the screen refraction effect among the post-process kinds.
inline constexpr int kScreenRefractEffect = 1;

// What the pipeline and the main light ask of subsystems built after them. Each hook answers
// from what its subsystem installs; until then a named null answers none and logs once.
class RenderHooks {
public:
    // PostProcessCore.Instance: the host on the main camera, or none.
    static IPostProcessHost* PostProcess();
    // RenderInstancingCore.Instance, or none.
    static IInstancingCore* Instancing();
    // UtilProxy.GetCameraFollowTarget(): the node the main camera follows, or none. Until the
    // script services install their finder: the main manager's third-person controller's target.
    static engine::GameObject* CameraFollowTarget();

    // Installed by the subsystems (and by tests); null puts the named null back.
    static void SetPostProcess(IPostProcessHost* host) { postProcess_ = host; }
    static void SetInstancing(IInstancingCore* core) { instancing_ = core; }
    static void SetCameraFollowTarget(engine::GameObject* (*finder)()) { follow_ = finder; }

    // Whether a named null logged its first use.
    static bool PostProcessNullUsed() { return nullPostProcess().used(); }
    static bool InstancingNullUsed() { return nullInstancing().used(); }
    static void ResetForTests();

private:
    struct Null : CoreFoundation::NullService {
        using NullService::NullService;
        void Call(std::string_view what) { Used(what); }
    };
    static Null& nullPostProcess();
    static Null& nullInstancing();
    static inline IPostProcessHost* postProcess_ = nullptr;
    static inline IInstancingCore* instancing_ = nullptr;
    static inline engine::GameObject* (*follow_)() = nullptr;
};

}  // namespace vantor::render
