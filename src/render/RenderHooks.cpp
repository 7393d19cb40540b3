/*
 * Resolves each hook at the moment of the call: an installed override wins, otherwise the current
 * core or camera is looked up again. Nothing found is stored here, and the result may be null.
 */
#include "render/RenderHooks.h"

#include "assets/CameraManager.h"
#include "assets/TPSCameraController.h"
#include "render/PostProcessCore.h"
#include "render/RenderInstancingCore.h"

namespace vantor::render {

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
    assets::CameraManager* main = assets::CameraManager::Main();
    // A main camera under another kind of controller fails the cast and gives no target.
    auto* tps = main ? dynamic_cast<assets::TPSCameraController*>(main->Controller()) : nullptr;
    return tps ? tps->FollowTarget() : nullptr;
}

void RenderHooks::ResetForTests() {
    postProcess_ = nullptr;
    instancing_ = nullptr;
    follow_ = nullptr;
}

}  // namespace vantor::render
