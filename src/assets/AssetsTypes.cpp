#include "assets/AssetsTypes.h"

#include "assets/CameraManager.h"
#include "assets/NavMeshHelper.h"
#include "assets/SceneManager.h"
#include "assets/VantorDownloadFile.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::assets {

void RegisterAssetsTypes() {
    engine::TypeRegistration r;
    r.AddAll<HidePlayerOccParams, CameraController, ImageEffect, ImageEffectProcessor, CameraManager, SceneRoot, VantorDownloadFile, NavMeshHelper>();
    r.Bind();
}

}  // namespace vantor::assets
