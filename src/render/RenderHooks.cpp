#include "render/RenderHooks.h"

#include "assets/CameraManager.h"
#include "assets/TPSCameraController.h"

namespace vantor::render {

RenderHooks::Null& RenderHooks::nullPostProcess() {
    static Null n("post-process host");
    return n;
}
RenderHooks::Null& RenderHooks::nullInstancing() {
    static Null n("instancing core");
    return n;
}

IPostProcessHost* RenderHooks::PostProcess() {
    if (postProcess_) return postProcess_;
    nullPostProcess().Call("PostProcessCore.Instance");
    return nullptr;
}

IInstancingCore* RenderHooks::Instancing() {
    if (instancing_) return instancing_;
    nullInstancing().Call("RenderInstancingCore.Instance");
    return nullptr;
}

engine::GameObject* RenderHooks::CameraFollowTarget() {
    if (follow_) return follow_();
    assets::CameraManager* main = assets::CameraManager::Main();
    auto* tps = main ? dynamic_cast<assets::TPSCameraController*>(main->Controller()) : nullptr;
    return tps ? tps->FollowTarget() : nullptr;
}

void RenderHooks::ResetForTests() {
    postProcess_ = nullptr;
    instancing_ = nullptr;
    follow_ = nullptr;
    nullPostProcess() = Null("post-process host");
    nullInstancing() = Null("instancing core");
}

}  // namespace vantor::render
