#include "render/RenderHooks.h"

#include "render/PostProcessCore.h"

namespace vantor::render {

RenderHooks::Null& RenderHooks::nullInstancing() {
    static Null n("instancing core");
    return n;
}
RenderHooks::Null& RenderHooks::nullFollow() {
    static Null n("camera follow target");
    return n;
}

IPostProcessHost* RenderHooks::PostProcess() {
    if (postProcess_) return postProcess_;
    return PostProcessCore::Instance();
}

IInstancingCore* RenderHooks::Instancing() {
    if (instancing_) return instancing_;
    nullInstancing().Call("RenderInstancingCore.Instance");
    return nullptr;
}

engine::GameObject* RenderHooks::CameraFollowTarget() {
    if (follow_) return follow_();
    nullFollow().Call("UtilProxy.GetCameraFollowTarget");
    return nullptr;
}

void RenderHooks::ResetForTests() {
    postProcess_ = nullptr;
    instancing_ = nullptr;
    follow_ = nullptr;
    nullInstancing() = Null("instancing core");
    nullFollow() = Null("camera follow target");
}

}  // namespace vantor::render
