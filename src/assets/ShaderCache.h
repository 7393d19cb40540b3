#pragma once
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace vantor::engine {
class Shader;
}

namespace vantor::assets {

// The rendering subsystem's shader cache, as the loaders here feed it. Installed once at client
// start-up (ShaderCache::Install); until then the named null cache answers and logs once.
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

// Stands in until the rendering subsystem installs its cache: does nothing, logs once when used.
class NullShaderCache final : public IShaderCache {
public:
    void Cache(std::span<engine::Shader* const>) override { Note(); }
    void CleanCache() override { Note(); }
    void SetExtendLoader(ExtendLoaderType) override { Note(); }
    bool used() const { return logged_; }

private:
    void Note();
    bool logged_ = false;
};

class ShaderCache {
public:
    static void Install(std::shared_ptr<IShaderCache> cache);  // null puts the null cache back
    static IShaderCache& Get();
    static void ResetForTests() { Install(nullptr); }
};

}  // namespace vantor::assets
