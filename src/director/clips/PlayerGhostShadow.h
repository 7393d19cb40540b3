#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "director/DirectorClip.h"
#include "director/DirectorServices.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector4.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "variables/NObject.h"

namespace vantor::engine {
class Camera;
class CommandBuffer;
}  // namespace vantor::engine

namespace vantor::director {

enum class GlostShadowMaterial : int32_t { HighlightFadeout = 0 };

// Sets up the material of each after-image: made once per snapshot, then given its fade (0 to 1).
class MatGlostShadowBase {
    VANTOR_SYSTEM_TYPE(MatGlostShadowBase)
public:
    virtual ~MatGlostShadowBase() = default;
    virtual GlostShadowMaterial GetMaterialType() const { return GlostShadowMaterial::HighlightFadeout; }
    virtual engine::Shader* GetShader() { return nullptr; }
    virtual void Initilize(engine::Material* material) {}
    virtual void DoUpdate(float t, engine::Material* material) {}
    // A new material with GetShader()'s shader, or none without a shader.
    virtual std::unique_ptr<engine::Material> AllocMaterial();
};

// The "Game/Actor/GhostShadow" material: fixed first parameters, the fade in the second's x, and an
// optional dissolve noise.
class MatGlostShadowHighlightFadeout : public MatGlostShadowBase {
    VANTOR_SYSTEM_TYPE(MatGlostShadowHighlightFadeout)
public:
    static constexpr const char* kShaderName = "Game/Actor/GhostShadow";

    engine::Vector4 ghostShadowParam0{1, 0, 0, 1};
    engine::Vector4 ghostShadowParam1{1, 1, 1, 1};
    engine::Ref<engine::Texture> noiseTexture;
    bool dissolve = true;

    GlostShadowMaterial GetMaterialType() const override { return GlostShadowMaterial::HighlightFadeout; }
    // Looked up by name through the shader cache (which keeps it), else from the built-in resources.
    engine::Shader* GetShader() override;
    std::unique_ptr<engine::Material> AllocMaterial() override;
    void Initilize(engine::Material* material) override;
    void DoUpdate(float t, engine::Material* material) override;
};

// One live after-image: its meshes, its own material and its age.
struct GlostShadowInstance {
    std::vector<BakedMesh> meshes;
    std::shared_ptr<MatGlostShadowBase> matTemplate;
    std::unique_ptr<engine::Material> mat;
    float curTime = 0;
    float lifeTime = 0;

    // Destroys the meshes baked for it (not the object's own) and its material.
    void Destroy();
};

// Leaves fading after-images of the object `target` holds: a fixed number of snapshots over the
// clip, each drawn into the ghost-shadow pass for its life. Subscribed to the pass, with one glow
// reference, from enter until release.
class PlayerGhostShadow : public DirectorClip {
    VANTOR_OBJECT(PlayerGhostShadow, DirectorClip)
public:
    using Sampler = std::function<void(std::vector<BakedMesh>&)>;

    ~PlayerGhostShadow() override;

    std::shared_ptr<CoreFoundation::NObject> target = std::make_shared<CoreFoundation::NObject>();
    float lifeTimeRatio = 1;
    int32_t spawnCount = 1;
    std::shared_ptr<MatGlostShadowHighlightFadeout> matTemplate = std::make_shared<MatGlostShadowHighlightFadeout>();
    std::vector<std::unique_ptr<GlostShadowInstance>> instances;
    Sampler GetBakedMesh;
    bool addRenderFunc = false;
    float lastUpdateTime = 0;
    float spawnTime = 0;
    float lifeTime = 0;
    float spawnInterval = 0;
    int32_t hasSpawnCount = 0;

    float LifeTimeRatio() const { return lifeTimeRatio; }
    void SetLifeTimeRatio(float r) { lifeTimeRatio = r; }
    int32_t SpawnCount() const { return spawnCount; }
    void SetSpawnCount(int32_t n) { spawnCount = n < 1 ? 1 : n; }
    MatGlostShadowHighlightFadeout* GetMaterialTemplate() const { return matTemplate.get(); }
    void SwitchMaterialTemplate(GlostShadowMaterial type);

    void CalcLifeTime();
    void Update(float delta);
    // Records every live snapshot's meshes into the ghost-shadow pass's buffer.
    void Render(engine::Camera* camera, engine::CommandBuffer* buffer);
    void Release(bool keepSampler);

    void OnInitialize() override;
    void OnEnter() override { Begin(); }
    void OnReverseEnter() override { Begin(); }
    void OnStay(float selfTime) override;
    void OnExit() override { Release(false); }
    void OnReverseExit() override { Release(false); }
    void OnStop() override;
    void OnShutdown() override;
    void OnDestroy() override { Release(true); }

private:
    void Begin();
    bool Paused() const;
    std::unique_ptr<GlostShadowInstance> Spawn();
    void Subscribe();
    void Unsubscribe();
    void DropSpares();
    uint64_t token_ = 0;
    // Snapshots past their life, kept with their meshes and material for the next snapshots to
    // bake into: a clip allocates only while its live count grows.
    std::vector<std::unique_ptr<GlostShadowInstance>> spare_;
};

}  // namespace vantor::director

VANTOR_ENUM_TYPE(vantor::director::GlostShadowMaterial, "GlostShadowMaterial",
                 {{"HighlightFadeout", vantor::director::GlostShadowMaterial::HighlightFadeout}})
