/*
 * Works out what a renderer draws with and where: its material, mesh, world bounds and visible
 * flag. Renderers enter a shared list on construction; BeginCull walks it to clear the flags
 * before culling sets them again, and WillRender then notifies the listeners on the node.
 * Materials and meshes given by name are loaded at the first request and kept. A
 * SkinnedMeshRenderer can also bake its current pose into a plain mesh, and the Bind functions
 * describe the classes to the type system.
 */
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/Resources.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace vantor::engine {

namespace {
struct RendererState {
    std::vector<Renderer*> all;
    int listeners = 0;  // live RenderObjectListeners
    // Starts at -1 so that a first cull numbered 0 still counts as a new frame and clears the
    // flags.
    int cullFrame = -1;  // the frame of the latest cull
};
StateSlot<RendererState> rendererState;
std::vector<Renderer*>& All() { return rendererState.Get("Renderers").all; }
}  // namespace

VANTOR_STATE(kRendererState, "Renderers", rendererState);

// A renderer or listener made or freed while no runtime holds the lists has no entry to keep.
RenderObjectListener::RenderObjectListener() {
    if (RendererState* s = rendererState.TryGet()) ++s->listeners;
}
// A copy has to count itself as well, because its destructor will subtract one. Without this the
// count could reach 0 while listeners still live, and WillRender would stop calling them.
RenderObjectListener::RenderObjectListener(const RenderObjectListener&) : RenderObjectListener() {}
RenderObjectListener::~RenderObjectListener() {
    if (RendererState* s = rendererState.TryGet()) --s->listeners;
}
int RenderObjectListener::liveCount() { return rendererState.Get("Renderers").listeners; }

Renderer::Renderer() { All().push_back(this); }
Renderer::~Renderer() {
    // std::erase keeps the order of the remaining entries, which all() relies on for creation
    // order.
    if (RendererState* s = rendererState.TryGet()) std::erase(s->all, this);
}
const std::vector<Renderer*>& Renderer::all() { return All(); }

void Renderer::BeginCull(int frame) {
    RendererState& s = rendererState.Get("Renderers");
    if (s.cullFrame == frame) return;
    s.cullFrame = frame;
    for (Renderer* r : s.all) r->visible_ = false;
}

Material* Renderer::sharedMaterial() const {
    // Once material() has made an own copy, that copy is the answer here too, so drawing picks up
    // edits made to it.
    if (own_) return own_.get();
    if (!shared_ && !materialName.empty() && !nameTried_) {
        // Marked before the load, so a name that yields nothing is looked up once and not again on
        // each call.
        nameTried_ = true;
        const_cast<Renderer*>(this)->shared_ = Ref<Material>(Resources::Load<Material>(materialName));
    }
    return shared_.get();
}

Material* Renderer::material() {
    if (!own_) {
        // With own_ still null this gives the shared material, loading it by name if needed. When
        // there is none, nothing is stored, so a later call can still make the copy after a
        // material has been set.
        Material* s = sharedMaterial();
        if (!s) return nullptr;
        own_ = std::make_unique<Material>(s);
        own_->set_name(s->name() + " (Instance)");
    }
    return own_.get();
}

Bounds Renderer::bounds() const {
    Bounds local = localBounds();
    const Matrix4x4& m = transform()->localToWorldMatrix();
    // The centre is transformed as a point and so carries the translation; the extents below use
    // only the 3x3 part. For a quarter turn about z, extents (1, 2, 3) become (2, 1, 3). Without
    // the absolute values, negative terms would shrink the box or give it negative extents.
    Vector3 c = m.MultiplyPoint3x4(local.center);
    Vector3 e = local.extents;
    // The box around the transformed box: |M| applied to the extents.
    Vector3 we(std::abs(m(0, 0)) * e.x + std::abs(m(0, 1)) * e.y + std::abs(m(0, 2)) * e.z,
               std::abs(m(1, 0)) * e.x + std::abs(m(1, 1)) * e.y + std::abs(m(1, 2)) * e.z,
               std::abs(m(2, 0)) * e.x + std::abs(m(2, 1)) * e.y + std::abs(m(2, 2)) * e.z);
    Bounds b;
    b.center = c;
    b.extents = we;
    return b;
}

void Renderer::WillRender() {
    if (RenderObjectListener::liveCount() == 0) return;
    gameObject()->GetComponents(Component::StaticType(), scratch_);
    // RenderObjectListener is not a base of Component, so only a dynamic_cast can cross from one
    // to the other. Components that are not listeners give null and are passed over.
    for (Component* c : scratch_)
        if (auto* l = dynamic_cast<RenderObjectListener*>(c)) l->OnWillRenderObject();
}

Mesh* MeshFilter::sharedMesh() const {
    if (!mesh_ && !meshName.empty() && !nameTried_) {
        nameTried_ = true;
        // The two built-in names are tested first, so an asset with either name is not reached
        // through meshName. As with the renderer's material, a failed load is not tried again.
        Mesh* m = meshName == "Cube"   ? Mesh::Cube()
                  : meshName == "Quad" ? Mesh::Quad()
                                       : Resources::Load<Mesh>(meshName);
        const_cast<MeshFilter*>(this)->mesh_ = Ref<Mesh>(m);
    }
    return mesh_.get();
}

Mesh* MeshRenderer::mesh() const {
    // The cached filter saves a component search per call. While the node has no filter the cache
    // stays null, so the search repeats and a filter added later is found.
    MeshFilter* f = filter_.get();
    if (!f) {
        f = gameObject()->GetComponent<MeshFilter>();
        filter_ = Ref<MeshFilter>(f);
    }
    return f ? f->sharedMesh() : nullptr;
}
Bounds MeshRenderer::localBounds() const {
    Mesh* m = mesh();
    // With no mesh the box has no size, so bounds() shrinks to a point instead of taking the base
    // class's default box.
    return m ? m->bounds() : Bounds(Vector3(), Vector3());
}

VANTOR_DEFINE_TYPE(Renderer, "Renderer")
void Renderer::Bind(ClassBuilder<Renderer>& b) {
    b.Abstract()
        .Property("enabled", &Renderer::enabled, &Renderer::set_enabled)
        .Property("isVisible", &Renderer::isVisible)
        .Property("sharedMaterial", &Renderer::sharedMaterial, &Renderer::set_sharedMaterial)
        .Property("material", &Renderer::material, &Renderer::set_material)
        .Field("materialName", &Renderer::materialName)
        .Field("receiveShadows", &Renderer::receiveShadows)
        .Field("castShadows", &Renderer::castShadows)
        .Field("useLightProbes", &Renderer::useLightProbes)
        .Field("useReflectionProbes", &Renderer::useReflectionProbes)
        .Property("lightProbeUsage", &Renderer::lightProbeUsage, &Renderer::set_lightProbeUsage)
        .Property("reflectionProbeUsage", &Renderer::reflectionProbeUsage, &Renderer::set_reflectionProbeUsage)
        .Field("sortingLayerID", &Renderer::sortingLayerID)
        .Field("sortingOrder", &Renderer::sortingOrder)
        .Method("HasPropertyBlock", &Renderer::HasPropertyBlock)
        .Method("SetPropertyBlock",
                [](Renderer& r, std::shared_ptr<MaterialPropertyBlock> p) {
                    // A null block is turned into an empty one, which replaces whatever values
                    // were set before.
                    r.SetPropertyBlock(p ? *p : MaterialPropertyBlock());
                })
        .Method("GetPropertyBlock", [](Renderer& r, std::shared_ptr<MaterialPropertyBlock> p) {
            // Copies into the block the caller passed, replacing its contents; a null block is
            // ignored.
            if (p) r.GetPropertyBlock(*p);
        });
}

VANTOR_DEFINE_TYPE(MeshFilter, "MeshFilter")
void MeshFilter::Bind(ClassBuilder<MeshFilter>& b) {
    // Both mesh and sharedMesh lead to the same accessors, so reading mesh makes no private copy,
    // unlike material on a renderer.
    b.Field("meshName", &MeshFilter::meshName)
        .Property("sharedMesh", &MeshFilter::sharedMesh, &MeshFilter::set_sharedMesh)
        .Property("mesh", &MeshFilter::sharedMesh, &MeshFilter::set_sharedMesh);
}

VANTOR_DEFINE_TYPE(MeshRenderer, "MeshRenderer")
void MeshRenderer::Bind(ClassBuilder<MeshRenderer>&) {}

void SkinnedMeshRenderer::BakeMesh(Mesh* out) const {
    if (!out) throw ArgumentError("SkinnedMeshRenderer.BakeMesh: no mesh to bake into");
    Mesh* src = sharedMesh();
    if (!src) {
        // Without a source mesh the target is emptied, so that it does not keep the vertices of an
        // earlier bake.
        out->SetVertices({});
        return;
    }
    std::span<const Vector3> in = src->vertices();
    std::span<const BoneWeight> weights = src->boneWeights();
    // Each bone's skinning matrix, taken into this renderer's local space once.
    const Matrix4x4 toLocal = transform()->worldToLocalMatrix();
    std::vector<Matrix4x4>& skin = bakeSkin_;
    std::vector<uint8_t>& have = bakeHave_;
    skin.assign(bones.size(), Matrix4x4());
    have.assign(bones.size(), 0);
    // Stops at the shorter list. With 3 bones and 2 bind poses, bone 2 keeps have = 0 and is
    // treated as missing below.
    for (size_t i = 0; i < bones.size() && i < bindposes.size(); ++i) {
        if (Transform* b = bones[i].get()) {
            // Read from right to left: mesh space to bone space, to world by the bone's current
            // pose, then into this renderer's space.
            skin[i] = toLocal * b->localToWorldMatrix() * bindposes[i];
            have[i] = 1;
        }
    }
    std::vector<Vector3>& baked = bakeOut_;
    // Starting from the bind positions gives a result for vertices that are not skinned: those
    // whose weights sum to 0, and all of them when the weight count differs from the vertex count.
    baked.assign(in.begin(), in.end());
    if (weights.size() == in.size()) {
        for (size_t v = 0; v < in.size(); ++v) {
            const BoneWeight& w = weights[v];
            const int idx[4] = {w.boneIndex0, w.boneIndex1, w.boneIndex2, w.boneIndex3};
            const float wt[4] = {w.weight0, w.weight1, w.weight2, w.weight3};
            Vector3 sum;
            float total = 0;
            for (int k = 0; k < 4; ++k) {
                if (wt[k] == 0) continue;
                total += wt[k];
                // The sign is tested before the cast, since a negative index would turn into a
                // huge size_t.
                const bool ok = idx[k] >= 0 && size_t(idx[k]) < skin.size() && have[size_t(idx[k])];
                sum = sum + (ok ? skin[size_t(idx[k])].MultiplyPoint3x4(in[v]) : in[v]) * wt[k];
            }
            // Dividing by the sum makes the weights count as if they added up to 1. Weights 0.5
            // and 0.25 give 0.75, so the sum is scaled by 1/0.75; unscaled, the vertex would be
            // pulled towards the origin.
            if (total > 0) baked[v] = sum * (1.0f / total);
        }
    }
    out->SetVertices(baked);
    if (!src->triangles().empty()) out->SetTriangles(src->triangles());
}

VANTOR_DEFINE_TYPE(SkinnedMeshRenderer, "SkinnedMeshRenderer")
void SkinnedMeshRenderer::Bind(ClassBuilder<SkinnedMeshRenderer>& b) {
    // The bounds are exposed as centre and size, both backed by localBoundsValue. The bones and
    // bind poses are not bound here.
    b.Property("sharedMesh", &SkinnedMeshRenderer::sharedMesh, &SkinnedMeshRenderer::set_sharedMesh)
        .Property("localBoundsCenter", &SkinnedMeshRenderer::localBoundsCenter,
                  &SkinnedMeshRenderer::set_localBoundsCenter)
        .Property("localBoundsSize", &SkinnedMeshRenderer::localBoundsSize, &SkinnedMeshRenderer::set_localBoundsSize)
        .Field("updateWhenOffscreen", &SkinnedMeshRenderer::updateWhenOffscreen);
}

}  // namespace vantor::engine
