#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/TypeHooks.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector4.h"
#include "framework/application/VantorController.h"
#include "world/WorldPeers.h"

namespace vantor::engine {
class Material;
class Mesh;
class SkinnedMeshRenderer;
class Texture;
}  // namespace vantor::engine

namespace vantor::render {
class RenderInstancing;
}

namespace vantor::avatar {

// One snapshot of a rendered mesh (the after-image effects draw them). With mesh_ref false the
// record owns its baked copy (`owned`), freed with the record.
struct BakedMesh {
    engine::Mesh* mesh = nullptr;
    engine::Ref<engine::Material> material;
    engine::Matrix4x4 wmat;
    bool mesh_ref = false;
    std::shared_ptr<engine::Mesh> owned;
};

// Gives its node a model: the model root's children move under the node, and the material
// settings of scripts and timelines go to the model's own material (or to the object's GPU
// instancing component) and on to every child controller.
class SkinController final : public CoreFoundation::VantorController, public GameWorld::ISkinController {
    VANTOR_SYSTEM_TYPE(SkinController)
public:
    using Callback = std::function<void()>;

    void OnInitialize() override;
    void OnShutdown() override;

    // Applies a model root (an instance, never an asset). With cacheSkin the emptied root is kept
    // so the next model hands the children back to it; otherwise it is destroyed.
    void Skin(engine::GameObject* skinObject, render::RenderInstancing* renderInstancing, bool cacheSkin);
    void SetParent(SkinController* controller);

    void SetMaterialMacro(const std::string& key, bool enabled) override;
    void SetMaterialTexture(int nameid, engine::Object* val) override;
    void SetMaterialFloat(int nameid, float val) override;
    void SetMaterialColor(int nameid, engine::Color val) override;
    void SetMaterialVec4(int nameid, engine::Vector4 val) override;
    void SetTintColor(engine::Color tint) override;
    void SetAddColor(engine::Color clr) override;
    // Fills `meshs` with baked snapshots of this controller's skinned renderer, then of every
    // descendant controller's, depth first. Records already in it (a recycled snapshot's) keep
    // their own meshes and are baked into again, so re-sampling allocates nothing; the list ends
    // at the records sampled.
    void SampleBakedMesh(std::vector<BakedMesh>& meshs);
    // The timeline's form: the baked meshes alone, kept by this controller until its next sample
    // or its shutdown.
    void SampleBakedMesh(std::vector<engine::Object*>& meshs) override;

    // Raised at the end of every model change; the id unsubscribes.
    int AddSkinChanged(Callback cb);
    void RemoveSkinChanged(int id);

    engine::Material* material() const;
    engine::Color tintColor() const { return tintColor_; }
    engine::Color addColor() const { return addColor_; }
    engine::SkinnedMeshRenderer* skinMeshRenderer() const;
    engine::GameObject* lastSkinRoot() const { return lastSkinRoot_.get(); }
    const std::vector<engine::Ref<engine::Transform>>& lastChildren() const { return lastChildren_; }
    SkinController* parentController() const { return parent_.lock().get(); }
    size_t childCount() const { return children_.size(); }
    int MacroCount(const std::string& key) const;

private:
    void SetMaterial(engine::Material* mat, render::RenderInstancing* renderInstance);
    void ResetMaterial(engine::Material* mat, bool resetColor);
    void ProcessLastSkin();
    void UnbindSetters();
    void CountedMacro(const std::string& name, bool val);
    void RemoveChild(const SkinController* child);
    template <class F>
    void ForChildren(F f);
    void SampleInto(std::vector<BakedMesh>& meshs, size_t& used);

    std::vector<BakedMesh> lastSampled_;
    std::vector<std::pair<int, Callback>> skinChanged_;
    int nextSubscription_ = 1;
    std::vector<std::weak_ptr<SkinController>> children_;
    std::weak_ptr<SkinController> parent_;
    engine::Ref<engine::Material> material_;
    engine::Color tintColor_ = engine::Color(1, 1, 1, 1);
    engine::Color addColor_ = engine::Color(0, 0, 0, 1);
    engine::Ref<engine::SkinnedMeshRenderer> skinMeshRenderer_;
    engine::Ref<engine::GameObject> lastSkinRoot_;
    std::vector<engine::Ref<engine::Transform>> lastChildren_;
    std::map<std::string, int32_t> macrosRefTable_;
    std::function<void(int, engine::Texture*)> setMaterialTexture_;
    std::function<void(int, float)> setMaterialFloat_;
    std::function<void(int, engine::Vector4)> setMaterialVec4_;
    std::function<void(int, engine::Color)> setMaterialColor_;
    std::function<void(const std::string&, bool)> setMaterialMacro_;
};

}  // namespace vantor::avatar
