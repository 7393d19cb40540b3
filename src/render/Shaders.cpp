/*
 * Keeps shaders by name so that repeated lookups skip the engine and the fallback loader. The map
 * and the loader live in one runtime state slot, which the static methods and the adapter given to
 * the asset loaders all share. Entries can outlive their shader, so reads go through Cached, which
 * drops dead ones.
 */
#include "render/Shaders.h"

#include <string_view>
#include <unordered_map>

#include "assets/ShaderCache.h"
#include "engine/core/Ref.h"
#include "engine/core/RuntimeState.h"
#include "engine/render/Shader.h"

namespace vantor::render {

namespace {
struct ShadersState {
    std::unordered_map<std::string, engine::Ref<engine::Shader>> shaderMap;
    Shaders::ExtendLoaderType extendLoader;
};

engine::StateSlot<ShadersState> shadersState;

ShadersState& ShadersS() { return shadersState.Get("Shaders"); }

class AssetShaderCache final : public assets::IShaderCache {
public:
    void Cache(std::span<engine::Shader* const> shaders) override { Shaders::Cache(shaders); }
    void CleanCache() override { Shaders::CleanCache(); }
    void SetExtendLoader(ExtendLoaderType loader) override { Shaders::SetExtendLoader(std::move(loader)); }
};
}  // namespace

VANTOR_STATE(kShadersState, "Shaders", shadersState);

engine::Shader* Shaders::Cached(const std::string& name) {
    auto& m = ShadersS().shaderMap;
    auto it = m.find(name);
    if (it == m.end()) return nullptr;
    if (engine::Shader* s = it->second.get()) return s;
    m.erase(it);  // destroyed since: look it up again
    return nullptr;
}

// The result is stored under the shader's own name: if asking for "A" yields a shader named "B",
// the next request for "A" searches again.
engine::Shader* Shaders::Find(const std::string& name) {
    if (engine::Shader* s = Cached(name)) return s;
    engine::Shader* s = engine::Shader::Find(name);
    if (!s && ShadersS().extendLoader) s = ShadersS().extendLoader(name);
    if (!s) return nullptr;
    Cache(s);
    return s;
}

void Shaders::Cache(engine::Shader* shader) {
    if (!shader) return;
    // Cached also removes a destroyed shader's entry, so a new shader of that name can take its
    // place.
    if (Cached(shader->name())) return;
    ShadersS().shaderMap[shader->name()] = engine::Ref<engine::Shader>(shader);
}

void Shaders::Cache(std::span<engine::Shader* const> shaders) {
    for (engine::Shader* s : shaders) Cache(s);
}

// The fallback loader stays installed.
void Shaders::CleanCache() { ShadersS().shaderMap.clear(); }

const Shaders::ExtendLoaderType& Shaders::ExtendLoader() { return ShadersS().extendLoader; }
void Shaders::SetExtendLoader(ExtendLoaderType loader) { ShadersS().extendLoader = std::move(loader); }
// Counts entries of destroyed shaders too, until a lookup by their name erases them.
size_t Shaders::cacheCount() { return ShadersS().shaderMap.size(); }

std::shared_ptr<assets::IShaderCache> Shaders::AssetCache() { return std::make_shared<AssetShaderCache>(); }

}  // namespace vantor::render
