#include "assets/AssetsTypes.h"

#include "assets/CameraManager.h"
#include "assets/NavMeshHelper.h"
#include "assets/SceneManager.h"
#include "assets/TPSCameraController.h"
#include "assets/VantorDownloadFile.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::assets {

void RegisterAssetsTypes() {
    engine::TypeRegistration r;
    r.AddAll<HidePlayerOccParams, CameraController, TPSCameraController, ImageEffect, ImageEffectProcessor,
             CameraManager, SceneRoot, VantorDownloadFile, NavMeshHelper>();
    r.Bind();
}

}  // namespace vantor::assets
