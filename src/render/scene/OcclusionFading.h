#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "variables/UObjectAgent.h"

namespace vantor::render {

// Fades the "Occlusion" layer objects between the main camera and the followed object down to
// `minAplha` through two shared materials and a per-renderer property set, and back up once
// they are no longer hit.
class OcclusionManager : public engine::Behaviour {
    VANTOR_OBJECT(OcclusionManager, engine::Behaviour)
public:
    static constexpr const char* kShader = "Quorvane/Effect/Occlusion";
    static constexpr const char* kAlphaClip = "VANTOR_ALPHACLIP";
    static constexpr int kMaxHits = 10;

    // One faded node.
    struct Data {
        engine::Ref<engine::GameObject> node;
        engine::Ref<engine::Material> mat;  // the renderer's own, put back at the end
        float alpha = 1;
        engine::Ref<engine::Renderer> render;
        engine::MaterialPropertyBlock properties;
    };

    float fadeSpeed = 3;
    float minAplha = 0.2f;
    std::shared_ptr<CoreFoundation::UObjectAgent> objectAgent = std::make_shared<CoreFoundation::UObjectAgent>();
    std::vector<engine::Ref<engine::GameObject>> occlusionObjs;
    std::vector<engine::Ref<engine::GameObject>> replaceRecord;
    engine::Ref<engine::Material> material;
    engine::Ref<engine::Material> cutoutMaterial;

    void RefreshOcclusionObjs(std::vector<engine::Ref<engine::GameObject>> objs,
                              std::vector<engine::Ref<engine::GameObject>> replace);

    uint32_t filterLayer() const { return filterLayer_; }
    // The node's fade record, or null when it is untouched.
    const Data* RecordOf(const engine::GameObject* node) const;
    const std::vector<engine::Ref<engine::GameObject>>& showList() const { return showList_; }

protected:
    void OnEnable() override;
    void Update() override;

private:
    void FadeDown(engine::GameObject* node, float dt);
    bool FadeUp(engine::GameObject* node, float dt);  // true once fully back
    static bool Listed(const std::vector<engine::Ref<engine::GameObject>>& list, const engine::GameObject* node);

    std::unordered_map<int32_t, engine::Ref<engine::Renderer>> map_;  // by hit node's instance id
    std::array<engine::RaycastHit, kMaxHits> hits_{};
    std::vector<engine::Ref<engine::GameObject>> hideList_;
    std::vector<engine::Ref<engine::GameObject>> showList_;
    std::unordered_map<int32_t, Data> record_;
    uint32_t filterLayer_ = 0;
    std::unique_ptr<engine::Material> madeMaterial_, madeCutout_;
    bool warnedQueue_ = false;
    bool warnedLayer_ = false;
};

// Takes one renderer out of probe lighting and writes 1 - `ambientFactor` into its material's
// "_VantorAmbientFilter".
class VantorAmbientFilter : public engine::Behaviour {
    VANTOR_OBJECT(VantorAmbientFilter, engine::Behaviour)
public:
    engine::Ref<engine::Renderer> targetRenderer;
    float ambientFactor = 0;

protected:
    void Awake() override;
    void Update() override;
};

}  // namespace vantor::render
