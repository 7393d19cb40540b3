#pragma once
#include <string_view>

namespace vantor::assets {

class ICameraRenderService;
class IShaderCache;

// The asset layer's calls into the render layer built after it (the camera managers' shaders and
// main-camera change, the loaders' shader cache). The client installs every one at start-up
// (services/GameServices); until the render layer is built, each has a named null service.
struct AssetsServices {
    ICameraRenderService* cameraRender = nullptr;
    IShaderCache* shaders = nullptr;

    // The name of the first service that is not installed, or empty.
    std::string_view Missing() const;
    // Throws CoreFoundation::MissingServiceError naming the first missing service.
    void Require() const;

    static const AssetsServices& Current() { return current_; }
    static void Install(const AssetsServices& services) { current_ = services; }
    static void Clear() { current_ = {}; }

private:
    static AssetsServices current_;
};

inline AssetsServices AssetsServices::current_;

}  // namespace vantor::assets
