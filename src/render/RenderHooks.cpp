#include "render/RenderHooks.h"

#include "render/RenderInstancingCore.h"

namespace vantor::render {

RenderHooks::Null& RenderHooks::nullPostProcess() {
    static Null n("post-process host");
    return n;
}
RenderHooks::Null& RenderHooks::nullFollow() {
    static Null n("camera follow target");
    return n;
}

IPostProcessHost* RenderHooks::PostProcess() {
    if (postProcess_) return postProcess_;
    nullPostProcess().Call("PostProcessCore.Instance");
    return nullptr;
}

IInstancingCore* RenderHooks::Instancing() {
    if (instancing_) return instancing_;
    return RenderInstancingCore::Instance();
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
    nullPostProcess() = Null("post-process host");
    nullFollow() = Null("camera follow target");
}

}  // namespace vantor::render
