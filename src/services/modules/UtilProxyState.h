#pragma once
// The process state of the `Util` module, shared by its two halves (UtilProxy.cpp and
// UtilProxyServices.cpp); nothing else includes it.
#include <cstdint>
#include <memory>
#include <vector>

#include "assets/TPSCameraController.h"
#include "engine/core/Ref.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/tween/Tween.h"
#include "services/modules/UtilProxy.h"

namespace vantor::services {

struct UtilProxyState {
    UtilProxy::Config config;
    std::shared_ptr<assets::TPSCameraController> mainCameraController;  // made on first use
    int32_t targetControllerType = 0;  // 1: always the shared controller
    engine::Ref<engine::Camera> uiCamera;
    std::vector<engine::Tween> cameraTweeners;  // yaw and location tweens until RestCameraTweeners
    std::unique_ptr<engine::Material> grayMaterial;  // the shared grey UI material
    std::vector<engine::Component*> tempCahce;  // scratch for the glow functions
    unsigned tempSerial = 0;  // names the temporary files of writes

    void Clear() { cameraTweeners.clear(); }
};

UtilProxyState& UtilS();

}  // namespace vantor::services
