#pragma once
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Bounds.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace vantor::render {

// One trigger box and the nodes it hides while the player stands in it.
class CullScheme {
    VANTOR_SYSTEM_TYPE(CullScheme)
public:
    virtual ~CullScheme() = default;  // shared by reference
    engine::Bounds aabb;
    std::vector<engine::Ref<engine::GameObject>> culls;
    engine::Ref<engine::GameObject> link;  // position and world scale give the box
    bool enter = false;
};

// Hides groups of nodes while the followed player is inside their boxes; a node shared by
// several boxes stays hidden until the player has left all of them.
class SceneOccusionCull : public engine::Behaviour {
    VANTOR_OBJECT(SceneOccusionCull, engine::Behaviour)
public:
    using Scheme = std::shared_ptr<CullScheme>;

    engine::Ref<engine::Transform> localPlayerTransform;
    std::vector<engine::Ref<engine::GameObject>> cullObjects;  // kept free of duplicates
    std::vector<Scheme> cullSchemes;

    bool AddScheme(engine::GameObject* link);
    void RemoveScheme(const Scheme& scheme);
    void RemoveInvalidSchemes();
    void AddCullObject(const Scheme& scheme, engine::GameObject* node);
    void RemoveCullObject(const Scheme& scheme, engine::GameObject* node);
    void UpdateCullObjects();
    void UpdateSchemeBounds();
    static void UpdateSchemeBounds(CullScheme& scheme);

    // The node's count, or -1 when it has none.
    int RefCount(const engine::GameObject* node) const;

protected:
    void Start() override;
    void Update() override;

private:
    void EnterScheme(CullScheme& scheme);
    void ExitScheme(CullScheme& scheme);
    bool IsGameObjectExist(const engine::GameObject* node) const;
    bool InCullObjects(const engine::GameObject* node) const;

    // Keyed by instance id: a destroyed node's address may come back for another.
    std::unordered_map<int32_t, int> cullRefcounts_;
};

// Holds a glow and/or refraction reference only while its mesh or particle effect is shown
// and within range of the main camera, so those full-screen passes run only when needed.
class EffectMaterialCull : public engine::Behaviour {
    VANTOR_OBJECT(EffectMaterialCull, engine::Behaviour)
public:
    engine::Object* BindObject() const;
    void SetBindObject(engine::Object* o);
    bool EnabledGlowRef() const { return effectGlowRef_; }
    void SetEnabledGlowRef(bool on);
    bool EnabledRefractRef() const { return effectRefractRef_; }
    void SetEnabledRefractRef(bool on);
    float CullDistance() const { return cullDistance_; }
    void SetCullDistance(float d);
    void RemoveRefractRef();

    bool holdsGlowRef() const { return addGlowRef_; }
    bool holdsRefractRef() const { return addRefractRef_; }

protected:
    void Start() override { sqrCullDistance_ = cullDistance_ * cullDistance_; }
    void Update() override;
    void OnDestroy() override;

private:
    void AddGlowRef();
    void RemoveGlowRef();
    void AddRefractRef();

    engine::Ref<engine::MeshRenderer> renderer_;
    engine::Ref<engine::ParticleSystem> particle_;
    float cullDistance_ = 1000;
    bool effectGlowRef_ = false;
    bool effectRefractRef_ = false;
    bool addGlowRef_ = false;
    bool addRefractRef_ = false;
    bool disableUpdate_ = false;
    float sqrCullDistance_ = 1000000;
};

// Gives the node's mesh a glow shader and holds a glow reference while the mesh is visible.
class GlowMaterial : public engine::Behaviour {
    VANTOR_OBJECT(GlowMaterial, engine::Behaviour)
public:
    static constexpr const char* kShader = "Game/Scene/Glow/Base";

    engine::Material* mat() const { return mat_; }
    bool holdsGlowRef() const { return addGlowRef_; }

protected:
    void Start() override;
    void Update() override;
    void OnDisable() override { RemoveGlowRef(); }
    void OnDestroy() override { RemoveGlowRef(); }

private:
    void AddGlowRef();
    void RemoveGlowRef();

    engine::Ref<engine::MeshRenderer> renderer_;
    engine::Material* mat_ = nullptr;  // the renderer's own copy, or own_
    std::unique_ptr<engine::Material> own_;  // made when the renderer has no material
    bool addGlowRef_ = false;
};

}  // namespace vantor::render
