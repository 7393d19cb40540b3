/*
 * Draws crowd objects that share a model in instanced batches of at most MaxInstanceCount.
 * AddRenderInstancing puts an object into the table of its resHashCode, and AddRenderQueue files
 * it under a material group keyed by macroCode, kept apart per animation texture. DoRender then
 * walks the tables, while RenderInstances culls the objects, fills the table's shared arrays and
 * records one draw per batch. The core owns tables and groups and the objects hold raw pointers
 * into them, so both sides must be unlinked when either goes. The current core sits in a state
 * slot that UpdateInstance sets from the main camera's node.
 */
#include "render/RenderInstancingCore.h"

#include <span>

#include "assets/CameraManager.h"
#include "engine/animation/Animation.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/GeometryUtility.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/core/RuntimeState.h"
#include "framework/log/Log.h"
#include "render/MacroNames.h"
#include "render/ShaderIDs.h"

namespace vantor::render {

using CoreFoundation::Log;

namespace {

struct RenderInstancingCoreState {
    RenderInstancingCore* instance = nullptr;  // a component of the main camera's node, not owned
};

engine::StateSlot<RenderInstancingCoreState> renderInstancingCoreState;

// Returns a reference, so callers both read and replace the current core through it.
RenderInstancingCore*& InstanceSlot() { return renderInstancingCoreState.Get("RenderInstancingCore").instance; }

}  // namespace

VANTOR_STATE(kRenderInstancingCoreState, "RenderInstancingCore", renderInstancingCoreState);

RenderInstancingCore* RenderInstancingCore::Instance() { return InstanceSlot(); }

RenderInstancingCore::RenderInstancingCore() {
    // Claims the slot only while there is no main camera and no other core. In the other cases
    // Start calls UpdateInstance, which picks the core on the main camera's node.
    if (!assets::CameraManager::Main() && !InstanceSlot()) InstanceSlot() = this;
}

RenderInstancingCore::~RenderInstancingCore() {
    // The tables and groups die with the core: the objects must not keep pointing at them.
    for (RenderInstancing* o : renderInstances_) o->DetachFromCore();
    // A core the engine drops after this runtime's state is gone has nothing to unregister.
    if (auto* st = renderInstancingCoreState.TryGet(); st && st->instance == this) st->instance = nullptr;
}

// The slot is emptied first because UpdateInstance leaves it untouched when there is no main
// camera, and this core would then stay registered. The lookup may also find this same core again,
// hence the second check.
void RenderInstancingCore::OnDestroy() {
    if (InstanceSlot() == this) InstanceSlot() = nullptr;
    UpdateInstance();
    if (InstanceSlot() == this) InstanceSlot() = nullptr;  // still on the camera's node while it goes
}

void RenderInstancingCore::UpdateInstance() {
    engine::Camera* camera = assets::CameraManager::MainCamera();
    if (!camera || !camera->gameObject()) return;
    InstanceSlot() = camera->gameObject()->GetComponent<RenderInstancingCore>();
}

void RenderInstancingCore::PrepareBones(RenderInstancing* object, engine::Mesh* mesh) {
    if (!mesh || meshBonesProcessed_.count(mesh)) return;
    if (!dynamic_cast<engine::SkinnedMeshRenderer*>(object->renderer())) return;
    // Marked before the checks below, so a mesh that is unreadable or has no weights is tried, and
    // warned about, only once.
    meshBonesProcessed_.insert(mesh);
    if (!mesh->isReadable()) {
        Log::Warning("RenderInstancingCore: mesh '" + mesh->name() +
                     "' is not readable; its bones stay out of uv1/uv2");
        return;
    }
    std::span<const engine::BoneWeight> weights = mesh->boneWeights();
    if (weights.empty()) return;
    std::vector<float> indices, values;
    // Four influences per vertex, flattened: vertex v takes floats 4v to 4v+3 in both arrays,
    // indices going to uv1 and weights to uv2.
    indices.reserve(weights.size() * 4);
    values.reserve(weights.size() * 4);
    for (const engine::BoneWeight& w : weights) {
        indices.insert(indices.end(),
                       {float(w.boneIndex0), float(w.boneIndex1), float(w.boneIndex2), float(w.boneIndex3)});
        values.insert(values.end(), {w.weight0, w.weight1, w.weight2, w.weight3});
    }
    mesh->SetUVs(1, 4, indices);
    mesh->SetUVs(2, 4, values);
    mesh->UploadMeshData(true);
}

void RenderInstancingCore::AddRenderInstancing(RenderInstancing* object) {
    if (!object || renderInstances_.count(object)) return;
    renderInstances_.insert(object);
    object->core_ = this;
    // The first object with a given hash code decides the table's layer, mesh and frame vectors;
    // later ones just join it. The table is held by pointer, so its address stays valid while the
    // map grows.
    std::unique_ptr<RenderInstancings>& slot = tables_[object->resHashCode];
    if (!slot) {
        slot = std::make_unique<RenderInstancings>();
        engine::GameObject* node = object->gameObject();
        // Stored as a bit mask, ready to be tested against a camera's cullingMask: layer 8 becomes
        // 256. The & 31 keeps the shift inside 32 bits.
        slot->layer = int(1u << ((node ? node->layer() : 0) & 31));
        slot->mesh = engine::Ref<engine::Mesh>(object->mesh());
        slot->worldMatrixs.fill(engine::Matrix4x4::identity());
        if (object->anim) {
            slot->frameParams = std::make_unique<std::array<engine::Vector4, MaxInstanceCount>>();
            slot->frameParams->fill(engine::Vector4());
        }
        PrepareBones(object, object->mesh());
    }
    object->SetRenderInstancings(slot.get());
}

// Unlinks the object from its group and table, which themselves stay for the objects still in
// them. An object that was never added passes through without effect on the set.
void RenderInstancingCore::RemoveRenderInstancing(RenderInstancing* object) {
    if (!object) return;
    if (object->container() || object->renderInstancings()) {
        object->SetContainer(nullptr);
        object->SetRenderInstancings(nullptr);
    }
    renderInstances_.erase(object);  // never keep a pointer to an object that goes
    if (object->core_ == this) object->core_ = nullptr;
}

void RenderInstancingCore::AddRenderQueue(RenderInstancings& table, RenderInstancing* object) {
    if (!object) return;
    AnimTexture* texture = object->animTexture();
    // Both are needed: an object with a clip component but no baked texture goes to the static
    // groups.
    bool animated = object->anim && texture;
    MaterialGroups& groups = animated ? table.AnimGroups(texture) : table.staticinstances;
    auto it = groups.find(object->macroCode());
    if (it != groups.end()) {
        object->SetContainer(it->second.get());
        return;
    }
    auto group = std::make_unique<MaterialRenderInstancings>(object->macroCode(), animated ? texture->nameid : 0);
    // Works on a copy, so that instancing and the keywords do not leak into the object's own
    // material. Without a material it gives null, and RenderInstances then skips the group's
    // batches.
    auto copy = [&](std::initializer_list<const std::string*> keywords) -> std::unique_ptr<engine::Material> {
        if (!object->material()) return nullptr;
        auto m = std::make_unique<engine::Material>(object->material());
        m->enableInstancing = true;
        for (const std::string* k : keywords) m->EnableKeyword(*k);
        return m;
    };
    if (animated) {
        group->materialProperties.materials[0] = copy({&MacroNames::INSTANCING_ANIMATION_ON});
        group->materialProperties.materials[1] =
            copy({&MacroNames::INSTANCING_ANIMATION_ON, &MacroNames::INSTANCING_ANIMATION_DUALQUAT});
        // A table made by an object without a clip component has no frame vectors yet.
        if (!table.frameParams) {
            table.frameParams = std::make_unique<std::array<engine::Vector4, MaxInstanceCount>>();
            table.frameParams->fill(engine::Vector4());
        }
    } else {
        // Static groups fill only entry 0, the one RenderInstances picks when it is given no
        // texture.
        group->materialProperties.materials[0] = copy({});
    }
    object->AllocMaterialParams(group->materialProperties);
    // Taken before the move, which leaves group null.
    MaterialRenderInstancings* made = group.get();
    groups[object->macroCode()] = std::move(group);
    object->SetContainer(made);
}

void RenderInstancingCore::DoRender(engine::CommandBuffer& commands, engine::Camera* camera, int pass, bool shadow) {
    if (!camera) return;
    engine::Plane planes[6];
    // World-space planes, because the view matrix is part of the product; the boxes tested against
    // them are in world space too.
    engine::GeometryUtility::CalculateFrustumPlanes(camera->projectionMatrix() * camera->worldToCameraMatrix(), planes);
    for (auto& [code, table] : tables_) {
        if ((camera->cullingMask & table->layer) == 0) continue;
        if (shadow && !table->castShadow) continue;
        // Counts across all groups of the table, not per group, so no two batches of this call
        // share a property block.
        size_t batch = 0;
        for (auto& [texture, groups] : table->animInstances)
            for (auto& [macro, group] : groups) RenderInstances(*table, *group, texture, planes, pass, commands, batch);
        for (auto& [macro, group] : table->staticinstances)
            RenderInstances(*table, *group, nullptr, planes, pass, commands, batch);
    }
}

void RenderInstancingCore::RenderInstances(RenderInstancings& table, MaterialRenderInstancings& group,
                                           AnimTexture* texture, const engine::Plane planes[6], int pass,
                                           engine::CommandBuffer& commands, size_t& batch) {
    const std::vector<RenderInstancing*>& list = group.renderInstancings;
    size_t next = 0;
    // One round per batch, with next carried over. Of 45 objects with 3 culled, the rounds draw
    // 20, 20 and 2; a skipped object takes no slot.
    while (next < list.size()) {
        table.instanceCount = 0;
        while (next < list.size() && table.instanceCount < MaxInstanceCount) {
            RenderInstancing* o = list[next++];
            engine::GameObject* node = o->gameObject();
            if (!node || !node->activeInHierarchy() || !o->enabled()) continue;
            engine::Bounds box = o->bounds;
            box.center = box.center + node->transform()->position();  // moved only, never turned
            if (!engine::GeometryUtility::TestPlanesAABB(planes, box)) continue;
            // The count goes up only after this call, so during it instanceCount is still the
            // index of the slot that this object takes.
            o->FullMaterialParams(table, group);
            ++table.instanceCount;
        }
        // Only reached with the list used up, since a round ends early for no other reason; the
        // outer loop then stops.
        if (table.instanceCount == 0) continue;
        engine::Material* material = group.materialProperties.materials[texture ? texture->aidx : 0].get();
        if (!material || !table.mesh) continue;  // nothing to draw the model with
        engine::MaterialPropertyBlock& block = table.BatchBlock(batch++);
        if (texture) {
            material->SetTexture(ShaderIDs::AnimTex, texture->texture.get());
            if (table.frameParams) block.SetVectorArray(ShaderIDs::FrameParams, *table.frameParams);
            block.SetVector(ShaderIDs::AnimTexSize, texture->animTexSize);
        }
        group.materialProperties.Apply(block);
        // The span is cut to instanceCount because the entries after it may be left over from an
        // earlier batch.
        commands.DrawMeshInstanced(
            table.mesh.get(), 0, material, pass,
            std::span<const engine::Matrix4x4>(table.worldMatrixs.data(), size_t(table.instanceCount)), &block);
    }
}

VANTOR_DEFINE_TYPE(RenderInstancingCore, "RenderInstancingCore")
void RenderInstancingCore::Bind(engine::ClassBuilder<RenderInstancingCore>& b) {
    // Scripts see null here while no core is registered.
    b.StaticProperty<RenderInstancingCore*>("Instance", [] { return InstanceSlot(); });
    b.Property("Enabled", &RenderInstancingCore::Enabled);
}

}  // namespace vantor::render
