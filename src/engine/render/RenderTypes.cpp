/*
 * Adds the rendering enums, classes and static libraries to a type registration batch, and
 * installs the decoders that turn shader, variant collection and material files into objects. Each
 * decoder views the file's bytes as text and hands them to the Parse() of its class together with
 * the name it was given.
 */
#include "engine/render/RenderTypes.h"

#include <string_view>

#include "engine/assets/AssetDecoders.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/render/TrailRenderer.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

namespace {
// Makes a view, not a copy: it is valid only while the vector lives unchanged. The length comes
// from the vector, so the bytes need no terminating zero.
std::string_view Text(const std::vector<uint8_t>& b) { return std::string_view((const char*)b.data(), b.size()); }
}  // namespace

void AddRenderTypes(TypeRegistration& r) {
    r.AddAll<TextureFormat, FilterMode, LightProbeUsage, ReflectionProbeUsage, LightType, LightShadows, FogMode,
             ParticleSystem::StopBehavior>();
    r.AddAll<Shader, ShaderVariantCollection, Material, MaterialPropertyBlock, Texture, Texture2D, Texture3D,
             RenderTexture>();
    r.AddAll<Mesh, Renderer, MeshFilter, MeshRenderer, SkinnedMeshRenderer, LineRenderer, Light, Camera, ParticleSystem,
             TrailRenderer>();
    // GraphicsSettings and RenderSettings have only static members for scripts, yet they are
    // registered in the same way as the object types.
    r.AddAll<RenderPipeline, RenderPipelineAsset, GraphicsSettings, RenderSettings>();
}

void RegisterRenderDecoders() {
    // The decoder takes the bytes by value, so they outlive the Parse() call but not the decoder;
    // a parsed object must not keep views into them. The result is handed on as a unique_ptr to
    // the Object base, the common return type of the three decoders.
    AssetDecoders::Register("Shader", Shader::StaticType(), [](const std::string& n, std::vector<uint8_t> b) {
        return std::unique_ptr<Object>(Shader::Parse(Text(b), n));
    });
    AssetDecoders::Register("ShaderVariantCollection", ShaderVariantCollection::StaticType(),
                            [](const std::string& n, std::vector<uint8_t> b) {
                                return std::unique_ptr<Object>(ShaderVariantCollection::Parse(Text(b), n));
                            });
    AssetDecoders::Register("Material", Material::StaticType(), [](const std::string& n, std::vector<uint8_t> b) {
        return std::unique_ptr<Object>(Material::Parse(Text(b), n));
    });
}

}  // namespace vantor::engine
