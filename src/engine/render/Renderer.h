#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Bounds.h"
#include "engine/math/Matrix4x4.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Component.h"

namespace vantor::engine {

class Transform;

// Components on a renderer's node that want a call when the renderer is about to be drawn by a
// camera (after culling found it visible) derive from this as well.
class RenderObjectListener {
public:
    RenderObjectListener();
    RenderObjectListener(const RenderObjectListener&);
    virtual ~RenderObjectListener();
    virtual void OnWillRenderObject() = 0;
    // Culling skips the search for listeners while none exists.
    static int liveCount();
};

// What draws a node. Content files name its material by asset path ("materialName"), resolved
// through the built-in resources folder on first use when no material is set.
enum class LightProbeUsage { Off = 0, BlendProbes = 1, UseProxyVolume = 2, CustomProvided = 4 };
enum class ReflectionProbeUsage { Off = 0, BlendProbes = 1, BlendProbesAndSkybox = 2, Simple = 3 };

class Renderer : public Component {
    VANTOR_OBJECT(Renderer, Component)
public:
    ~Renderer() override;

    bool enabled() const { return enabled_; }
    void set_enabled(bool on) { enabled_ = on; }
    // Set by culling: whether a cull of the latest frame that culled found it visible, for any
    // camera (read during a frame, that is the previous frame's render).
    bool isVisible() const { return visible_; }
    void SetVisibleFromCull(bool v) { visible_ = v; }
    // The first cull of a frame clears every renderer's flag; the frame's later culls only add.
    static void BeginCull(int frame);

    Material* sharedMaterial() const;
    void set_sharedMaterial(Material* m) { shared_ = Ref<Material>(m); }
    // The renderer's own copy of the shared material, made on first use.
    Material* material();
    void set_material(Material* m) { set_sharedMaterial(m); }
    std::string materialName;

    // Per-renderer values over the material's (copied in and out, as the block API does).
    void SetPropertyBlock(const MaterialPropertyBlock& b) {
        block_ = b;
        hasBlock_ = !b.isEmpty();
    }
    void GetPropertyBlock(MaterialPropertyBlock& out) const { out = block_; }
    const MaterialPropertyBlock* propertyBlock() const { return hasBlock_ ? &block_ : nullptr; }
    bool HasPropertyBlock() const { return hasBlock_; }

    bool receiveShadows = true;
    bool castShadows = true;
    bool useLightProbes = true;
    bool useReflectionProbes = true;
    // The probe usages in the engine's numbering; a usage other than Off turns the matching flag on.
    LightProbeUsage lightProbeUsage() const { return lightProbeUsage_; }
    void set_lightProbeUsage(LightProbeUsage u) {
        lightProbeUsage_ = u;
        useLightProbes = u != LightProbeUsage::Off;
    }
    ReflectionProbeUsage reflectionProbeUsage() const { return reflectionProbeUsage_; }
    void set_reflectionProbeUsage(ReflectionProbeUsage u) {
        reflectionProbeUsage_ = u;
        useReflectionProbes = u != ReflectionProbeUsage::Off;
    }
    // Order among renderers drawn with the UI and other sorted (transparent) renderers.
    int sortingLayerID = 0;
    int sortingOrder = 0;

    // World-space bounds of what it draws.
    virtual Bounds bounds() const;
    // The mesh it draws, or null.
    virtual Mesh* drawnMesh() const { return nullptr; }
    // Calls OnWillRenderObject on the node's listeners (the culling step does).
    void WillRender();

    // Every renderer that exists, in creation order (culling walks it).
    static const std::vector<Renderer*>& all();

protected:
    Renderer();
    virtual Bounds localBounds() const { return Bounds(Vector3(), Vector3(1, 1, 1)); }

private:
    LightProbeUsage lightProbeUsage_ = LightProbeUsage::BlendProbes;
    ReflectionProbeUsage reflectionProbeUsage_ = ReflectionProbeUsage::BlendProbes;
    bool enabled_ = true;
    bool visible_ = false;
    Ref<Material> shared_;
    std::unique_ptr<Material> own_;
    MaterialPropertyBlock block_;
    bool hasBlock_ = false;
    mutable bool nameTried_ = false;
    std::vector<Component*> scratch_;
};

// The mesh a node draws: `mesh` or, from content files, "meshName" ("Cube", "Quad" or an asset
// path in the built-in resources folder).
class MeshFilter final : public Component {
    VANTOR_OBJECT(MeshFilter, Component)
public:
    Mesh* sharedMesh() const;
    void set_sharedMesh(Mesh* m) { mesh_ = Ref<Mesh>(m); }
    std::string meshName;

private:
    Ref<Mesh> mesh_;
    mutable bool nameTried_ = false;
};

class MeshRenderer final : public Renderer {
    VANTOR_OBJECT(MeshRenderer, Renderer)
public:
    MeshRenderer() = default;
    Mesh* mesh() const;  // from the node's MeshFilter
    Mesh* drawnMesh() const override { return mesh(); }

protected:
    Bounds localBounds() const override;

private:
    mutable Ref<MeshFilter> filter_;  // the node's filter, looked up again once it is gone
};

// Draws a skinned mesh; its bounds are the authored local bounds (the pose moves the vertices).
class SkinnedMeshRenderer final : public Renderer {
    VANTOR_OBJECT(SkinnedMeshRenderer, Renderer)
public:
    SkinnedMeshRenderer() = default;
    Mesh* sharedMesh() const { return mesh_.get(); }
    void set_sharedMesh(Mesh* m) { mesh_ = Ref<Mesh>(m); }
    Mesh* drawnMesh() const override { return sharedMesh(); }
    Bounds localBoundsValue{Vector3(), Vector3(1, 1, 1)};
    Vector3 localBoundsCenter() const { return localBoundsValue.center; }
    Vector3 localBoundsSize() const { return localBoundsValue.size(); }
    void set_localBoundsCenter(Vector3 c) { localBoundsValue.center = c; }
    void set_localBoundsSize(Vector3 s) { localBoundsValue.set_size(s); }
    // The bones the mesh's weights index, and each bone's bind pose (mesh space to bone space).
    std::vector<Ref<Transform>> bones;
    std::vector<Matrix4x4> bindposes;
    bool updateWhenOffscreen = false;
    // Skins the current pose on the CPU (linear blend) into `out`, in this renderer's local space;
    // a vertex whose bone is missing keeps that weight's share at its bind position. Baking again
    // into the same mesh allocates nothing once the sizes are reached.
    void BakeMesh(Mesh* out) const;

protected:
    Bounds localBounds() const override { return localBoundsValue; }

private:
    Ref<Mesh> mesh_;
    // Scratch of BakeMesh, kept so that repeated bakes (ghost-shadow snapshots) reuse it.
    mutable std::vector<Matrix4x4> bakeSkin_;
    mutable std::vector<uint8_t> bakeHave_;
    mutable std::vector<Vector3> bakeOut_;
};

}  // namespace vantor::engine

#include "engine/core/TypeRegistry.h"
VANTOR_ENUM_TYPE(vantor::engine::LightProbeUsage, "LightProbeUsage",
                 {{"Off", vantor::engine::LightProbeUsage::Off},
                  {"BlendProbes", vantor::engine::LightProbeUsage::BlendProbes},
                  {"UseProxyVolume", vantor::engine::LightProbeUsage::UseProxyVolume},
                  {"CustomProvided", vantor::engine::LightProbeUsage::CustomProvided}})
VANTOR_ENUM_TYPE(vantor::engine::ReflectionProbeUsage, "ReflectionProbeUsage",
                 {{"Off", vantor::engine::ReflectionProbeUsage::Off},
                  {"BlendProbes", vantor::engine::ReflectionProbeUsage::BlendProbes},
                  {"BlendProbesAndSkybox", vantor::engine::ReflectionProbeUsage::BlendProbesAndSkybox},
                  {"Simple", vantor::engine::ReflectionProbeUsage::Simple}})
