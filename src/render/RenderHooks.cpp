#include "render/RenderHooks.h"

#include "render/PostProcessCore.h"
#include "render/RenderInstancingCore.h"

namespace vantor::render {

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
    nullFollow() = Null("camera follow target");
}

}  // namespace vantor::render
