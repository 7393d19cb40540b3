/*
 * Checks that the four service pointers are set, and answers three of the lookups afresh on each
 * call from the live cores and the main camera's controller.
 */
#include "render/RenderServices.h"

#include "assets/CameraManager.h"
#include "assets/TPSCameraController.h"
#include "framework/application/AppServices.h"
#include "render/PostProcessCore.h"
#include "render/RenderInstancingCore.h"

namespace vantor::render {

// The order is fixed: with postProcess and boneQuality both unset, only "post-process host" is
// reported.
std::string_view RenderServices::Missing() const {
    if (!postProcess) return "post-process host";
    if (!instancing) return "instancing core";
    if (!cameraFollow) return "camera follow target";
    if (!boneQuality) return "quality settings (dynamic bones)";
    return {};
}

void RenderServices::Require() const {
    if (std::string_view m = Missing(); !m.empty())
        throw CoreFoundation::MissingServiceError(CoreFoundation::MissingServiceMessage(m));
}

IPostProcessHost* PostProcessCoreService::Host() { return PostProcessCore::Instance(); }

IInstancingCore* InstancingCoreService::Core() { return RenderInstancingCore::Instance(); }

engine::GameObject* TpsCameraFollowService::FollowTarget() {
    assets::CameraManager* main = assets::CameraManager::Main();
    // The cast also gives null for a null controller or one of another kind.
    auto* tps = main ? dynamic_cast<assets::TPSCameraController*>(main->Controller()) : nullptr;
    return tps ? tps->FollowTarget() : nullptr;
}

}  // namespace vantor::render
