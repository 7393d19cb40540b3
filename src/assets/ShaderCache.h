#pragma once
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "assets/AssetsServices.h"
#include "framework/application/NullServices.h"

namespace vantor::engine {
class Shader;
}

namespace vantor::assets {

// The rendering subsystem's shader cache, as the loaders here feed it. Installed at client start-up
// among the asset layer's services (AssetsServices); NullShaderCache stands in without a render layer.
class IShaderCache {
public:
    using ExtendLoaderType = std::function<engine::Shader*(const std::string& name)>;
    virtual ~IShaderCache() = default;
    // Adds each shader under its own name unless that name is cached already; nulls are skipped.
    virtual void Cache(std::span<engine::Shader* const> shaders) = 0;
    // Forgets every cached shader.
    virtual void CleanCache() = 0;
    // Replaces the fallback loader asked for names the back end does not know.
    virtual void SetExtendLoader(ExtendLoaderType loader) = 0;
};

// Stands in where no render layer caches shaders: does nothing, logs once when used.
class NullShaderCache final : public IShaderCache, public CoreFoundation::NullService {
public:
    NullShaderCache() : NullService("shader cache") {}
    void Cache(std::span<engine::Shader* const>) override { Used("Cache"); }
    void CleanCache() override { Used("CleanCache"); }
    void SetExtendLoader(ExtendLoaderType) override { Used("SetExtendLoader"); }
};

class ShaderCache {
public:
    // The installed cache (AssetsServices::Current().shaders).
    static IShaderCache& Get() { return *AssetsServices::Current().shaders; }
};

}  // namespace vantor::assets
