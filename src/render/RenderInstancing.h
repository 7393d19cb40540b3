#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Bounds.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector4.h"
#include "engine/animation/Animation.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/Behaviour.h"

namespace vantor::engine {
class GameObject;
}  // namespace vantor::engine

namespace vantor::render {

class RenderInstancing;
class RenderInstancingCore;

enum class MaterialParamType : int32_t { Color = 0, Float = 1, Float4 = 2, Matrix = 3 };

// One per-object material value of a model: its kind and shader property name.
class MaterialParam {
    VANTOR_SYSTEM_TYPE(MaterialParam)
public:
    virtual ~MaterialParam() = default;  // shared by reference
    MaterialParamType type = MaterialParamType::Color;
    std::string name;
    int32_t nameid = -1;  // the property id once allocated
};

// One per-object material value as an array over a batch.
class MaterialLocalParams {
public:
    std::shared_ptr<MaterialParam> param;
    std::vector<float> fdata;
    std::vector<engine::Vector4> vdata;
    std::vector<engine::Matrix4x4> mdata;
    int count = 0;
    void Alloc(int n);
};

// A group's materials ([0] instanced, [1] its dual-quaternion variant) and per-object values.
class InstanceMaterialProperties {
public:
    std::unique_ptr<engine::Material> materials[2];
    std::map<int, MaterialLocalParams> localParams;  // by property id
    void Apply(engine::MaterialPropertyBlock& block) const;
};

// The objects of one table drawn with one material variant: same keywords, same animation texture.
class MaterialRenderInstancings {
public:
    MaterialRenderInstancings(int macro, int animName) : macroCode_(macro), animNameCode_(animName) {}
    int macroCode() const { return macroCode_; }
    int animNameCode() const { return animNameCode_; }
    InstanceMaterialProperties materialProperties;
    std::vector<RenderInstancing*> renderInstancings;

private:
    int macroCode_;
    int animNameCode_;
};

// A baked animation texture read from a clip's ".bytes" file.
class AnimTexture {
public:
    std::string name;
    int32_t nameid = 0;
    int32_t psize = 0;
    int32_t pitch = 0;
    int16_t fcount = 0;
    int16_t bcount = 0;
    int16_t maxframe = 0;
    int32_t aidx = 0;
    std::unique_ptr<engine::Texture2D> texture;
    engine::Vector4 animTexSize{1, 1, 1, 1};
};

using MaterialGroups = std::map<int, std::unique_ptr<MaterialRenderInstancings>>;

// The objects of one model (one resource hash code) and the batch being built for them.
class RenderInstancings {
public:
    static constexpr int kMaxInstances = 20;
    bool castShadow = false;
    int instanceCount = 0;
    int layer = 0;
    engine::Ref<engine::Mesh> mesh;
    engine::Vector4 animTexSize;
    std::array<engine::Matrix4x4, kMaxInstances> worldMatrixs;
    std::unique_ptr<std::array<engine::Vector4, kMaxInstances>> frameParams;  // animated tables only
    engine::MaterialPropertyBlock propertyBlock;
    std::vector<RenderInstancing*> instances;
    MaterialGroups staticinstances;
    // Per animation texture, in the order the textures first came.
    std::vector<std::pair<AnimTexture*, MaterialGroups>> animInstances;

    MaterialGroups& AnimGroups(AnimTexture* texture);
    // A property set for the n-th batch of a camera's draw: the draws are played after all are
    // recorded, so each batch needs values of its own. Made once, reused every frame.
    engine::MaterialPropertyBlock& BatchBlock(size_t n);

private:
    std::vector<std::unique_ptr<engine::MaterialPropertyBlock>> batchBlocks_;
};

// Puts a world object's model into the main camera's instanced draws in place of its own renderer.
class RenderInstancing final : public engine::Behaviour {
    VANTOR_OBJECT(RenderInstancing, engine::Behaviour)
public:
    RenderInstancing();
    ~RenderInstancing() override;

    static constexpr int32_t Pixel16x16 = 256;
    static constexpr int32_t Pixel16x64 = 1024;
    static constexpr int32_t Pixel64x64 = 4096;
    static constexpr int32_t Pixel128x64 = 8192;
    static constexpr int32_t Pixel128x128 = 16384;
    static constexpr int32_t Pixel256x128 = 32768;
    static constexpr int32_t Pixel256x256 = 65536;
    static constexpr int32_t Pixel512x256 = 131072;
    static constexpr int32_t Pixel512x512 = 262144;
    static constexpr float frameTime = 1.0f / 30.0f;

    // Authored with the model.
    engine::Ref<engine::SkinnedMeshRenderer> skinRenderer;
    engine::Ref<engine::MeshRenderer> meshRenderer;
    engine::Ref<engine::Animation> anim;
    int32_t resHashCode = 0;
    engine::Bounds bounds{engine::Vector3(0, 0, 0), engine::Vector3(1, 1, 1)};
    std::vector<std::shared_ptr<MaterialParam>> matParams;

    void Initilize(bool forceResetQueue);
    void InitVars();
    void PlayAnimation(const std::string& path, std::shared_ptr<engine::AnimationState> state);
    void SetMaterialMacro(const std::string& key, bool enabled);
    void SetMaterialTexture(int nameid, engine::Texture* val);
    void SetMaterialVec4(int nameid, engine::Vector4 val);
    void SetMaterialFloat(int nameid, float val);
    void SetMaterialColor(int nameid, engine::Color val);
    void AllocMaterialParams(InstanceMaterialProperties& props);
    void ClearAllMaterialParams() { matParams.clear(); }
    void AddMaterialParam(std::shared_ptr<MaterialParam> p) {
        if (p) matParams.push_back(std::move(p));
    }
    void SetRendererObject(engine::GameObject* node);
    void UpdateLocalBounds();
    void FullMaterialParams(RenderInstancings& table, MaterialRenderInstancings& group);

    engine::Mesh* mesh() const { return mesh_.get(); }
    engine::Material* material() const { return material_.get(); }
    engine::Renderer* renderer() const;
    AnimTexture* animTexture() const { return animTexture_; }
    engine::AnimationState* animState() const { return animState_.get(); }
    int macroCode() const { return macroCode_; }
    int preFrame() const { return preFrame_; }
    int curFrame() const { return curFrame_; }
    float frameRatio() const { return frameRatio_; }
    engine::Matrix4x4 WorldMatrix() const;
    RenderInstancings* renderInstancings() const { return renderInstancings_; }
    void SetRenderInstancings(RenderInstancings* table);
    MaterialRenderInstancings* container() const { return container_; }
    void SetContainer(MaterialRenderInstancings* group);

    // The baked texture of a clip, read once per runtime (misses are remembered too).
    static AnimTexture* LoadAnimTexture(const std::string& path);
    static const std::unordered_map<int32_t, std::unique_ptr<AnimTexture>>& animTextures();
    static const std::unordered_set<int32_t>& animsLookup();
    // The texture size for n texels (0 x 0 above Pixel512x512).
    static std::pair<int, int> TextureSize(int64_t texels);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class RenderInstancingCore;
    void DetachFromCore() {
        renderInstancings_ = nullptr;
        container_ = nullptr;
        core_ = nullptr;
    }
    RenderInstancingCore* core_ = nullptr;  // the core it is registered with
    void UpdateRenderQueue();
    void SwitchRenderer(bool on);

    engine::Ref<engine::Mesh> mesh_;
    engine::Ref<engine::Material> material_;
    RenderInstancings* renderInstancings_ = nullptr;
    AnimTexture* animTexture_ = nullptr;
    int preFrame_ = 0, curFrame_ = 0;
    float frameRatio_ = 0;
    int macroCode_ = 0;
    MaterialRenderInstancings* container_ = nullptr;
    std::shared_ptr<engine::AnimationState> animState_;
};

}  // namespace vantor::render

VANTOR_ENUM_TYPE(vantor::render::MaterialParamType, "MaterialParamType",
                 {{"Color", vantor::render::MaterialParamType::Color},
                  {"Float", vantor::render::MaterialParamType::Float},
                  {"Float4", vantor::render::MaterialParamType::Float4},
                  {"Matrix", vantor::render::MaterialParamType::Matrix}})
