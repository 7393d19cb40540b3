#include "assets/AssetsServices.h"

#include "framework/application/AppServices.h"

namespace vantor::assets {

std::string_view AssetsServices::Missing() const {
    if (!cameraRender) return "render layer (cameras)";
    if (!shaders) return "shader cache";
    if (!videoFolder) return "video image (bundle folder choice)";
    return {};
}

void AssetsServices::Require() const {
    if (std::string_view m = Missing(); !m.empty())
        throw CoreFoundation::MissingServiceError(CoreFoundation::MissingServiceMessage(m));
}

}  // namespace vantor::assets
