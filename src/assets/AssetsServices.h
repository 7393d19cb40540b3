#pragma once
#include <string_view>

namespace vantor::assets {

class ICameraRenderService;
class IShaderCache;

// The video widget's folder switch, which the bundle loader's LoadABFromExt sets with its own:
// videos resolve between the same two folders as the bundles.
class IVideoFolderService {
public:
    virtual ~IVideoFolderService() = default;
    virtual void SetLoadFromExt(bool preferDownloaded) = 0;
};

// The asset layer's calls into the layers built after it (the camera managers' shaders and
// main-camera change, the loaders' shader cache, the video widget's folder switch). The client installs every one at start-up
// (services/GameServices); until the render layer is built, each has a named null service.
struct AssetsServices {
    ICameraRenderService* cameraRender = nullptr;
    IShaderCache* shaders = nullptr;
    IVideoFolderService* videoFolder = nullptr;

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
