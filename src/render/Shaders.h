#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vantor::engine {
class Shader;
}
namespace vantor::assets {
class IShaderCache;
}

namespace vantor::render {

// Shaders by name: a cache keyed by each shader's own name, then the back end's lookup, then the
// fallback loader that the shader bundle installs. Main thread only.
class Shaders {
public:
    using ExtendLoaderType = std::function<engine::Shader*(const std::string& name)>;

    // Cache, back end, fallback loader; what is found is cached under its own name (unless that
    // name is cached already). Null when nothing supplies it.
    static engine::Shader* Find(const std::string& name);
    // Adds the shader under its own name unless that name is present; null is skipped.
    static void Cache(engine::Shader* shader);
    // Each element in order, same rule; missing (null) elements are skipped.
    static void Cache(std::span<engine::Shader* const> shaders);
    static void Cache(const std::vector<engine::Shader*>& shaders) { Cache(std::span<engine::Shader* const>(shaders)); }
    static void CleanCache();

    static const ExtendLoaderType& ExtendLoader();
    static void SetExtendLoader(ExtendLoaderType loader);

    static size_t cacheCount();
    // The cached shader under that name (no lookup), or null.
    static engine::Shader* Cached(const std::string& name);

    // The cache as the asset loaders feed it (installed at client start-up).
    static std::shared_ptr<assets::IShaderCache> AssetCache();
};

}  // namespace vantor::render
