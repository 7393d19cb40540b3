#pragma once
// The asset layer's services as a run without the render layer has them: the named null camera
// render service and shader cache, installed on construction and taken out again when dropped.
#include "assets/AssetsServices.h"
#include "assets/CameraManager.h"
#include "assets/ShaderCache.h"
#include "assets/SimpleBundleLoader.h"

namespace vantor::testing {

struct NullAssetsServices {
    assets::NullCameraRenderService cameraRender;
    assets::NullShaderCache shaders;
    assets::NullVideoFolderService videoFolder;
    NullAssetsServices() { assets::AssetsServices::Install({&cameraRender, &shaders, &videoFolder}); }
    ~NullAssetsServices() { assets::AssetsServices::Clear(); }
    NullAssetsServices(const NullAssetsServices&) = delete;
    NullAssetsServices& operator=(const NullAssetsServices&) = delete;
};

}  // namespace vantor::testing
