/*
 * Leaves fading snapshots of a target's mesh behind it while the clip runs. Begin works out the
 * timing and subscribes a render callback; OnStay turns clip time into a delta, and Update spawns
 * snapshots, ages them and retires them. Spawn captures meshes and matrices through a cached
 * sampler, and Render draws them with the snapshot's own material, which the template creates and
 * updates. Retired snapshots wait in spare_ so that their mesh and material can be used again. The
 * callback and the glow reference are taken and returned together, and Release gives up both along
 * with the snapshots.
 */
#include "director/clips/PlayerGhostShadow.h"

#include <algorithm>

#include "director/clips/MaterialSetters.h"
#include "engine/assets/Resources.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "render/PostProcessCore.h"
#include "render/PostProcessEffects.h"
#include "render/ShaderIDs.h"
#include "render/Shaders.h"

#include "director/DirectorAttributes.h"
#include "director/DirectorTrack.h"

namespace vantor::director {

using render::ShaderIDs;

// ---- material templates ----

std::unique_ptr<engine::Material> MatGlostShadowBase::AllocMaterial() {
    // Without a shader there is no material, and Update then discards the snapshot made with it.
    engine::Shader* s = GetShader();
    return s ? std::make_unique<engine::Material>(s) : nullptr;
}

engine::Shader* MatGlostShadowHighlightFadeout::GetShader() {
    // The cache is asked first, so the resource is loaded only when the name is not found there. A
    // loaded shader with another name is neither cached nor returned.
    if (engine::Shader* s = render::Shaders::Find(kShaderName)) return s;
    engine::Shader* s = engine::Resources::Load<engine::Shader>("Shaders/Actor/GhostShadow");
    if (s && s->name() == kShaderName) render::Shaders::Cache(s);
    return s && s->name() == kShaderName ? s : nullptr;
}

std::unique_ptr<engine::Material> MatGlostShadowHighlightFadeout::AllocMaterial() {
    std::unique_ptr<engine::Material> m = MatGlostShadowBase::AllocMaterial();
    if (m && dissolve) m->EnableKeyword("GS_DISSOLVE_ON");
    return m;
}

void MatGlostShadowHighlightFadeout::Initilize(engine::Material* material) {
    if (!material) return;
    // A recycled material follows the template's switch as a new one would.
    if (dissolve) material->EnableKeyword("GS_DISSOLVE_ON");
    else material->DisableKeyword("GS_DISSOLVE_ON");
    // Sent again for recycled materials too, so a change to the template shows in snapshots
    // spawned after it.
    material->SetVector(ShaderIDs::GhostShadowParam0, ghostShadowParam0);
    if (dissolve && noiseTexture) material->SetTexture(ShaderIDs::DissolveTex, noiseTexture.get());
}

// t is the snapshot's age as a fraction of its life. The template is shared by the live snapshots,
// so its x is overwritten on each call and must be sent to the given material straight away.
void MatGlostShadowHighlightFadeout::DoUpdate(float t, engine::Material* material) {
    ghostShadowParam1.x = t;
    if (material) material->SetVector(ShaderIDs::GhostShadowParam1, ghostShadowParam1);
}

void GlostShadowInstance::Destroy() {
    for (BakedMesh& b : meshes) {
        // Meshes baked for this snapshot are released here; a mesh borrowed from a renderer
        // (mesh_ref) is just let go.
        if (!b.mesh_ref) b.owned.reset();
        b.mesh = {};
    }
    meshes.clear();
    mat.reset();
}

// ---- the clip ----

PlayerGhostShadow::~PlayerGhostShadow() { Release(true); }

void PlayerGhostShadow::OnInitialize() {
    DirectorClip::OnInitialize();
    SetSpawnCount(spawnCount);
}

// Spreads the spawns over the part of the clip that leaves the last snapshot time to fade. With
// duration 2, ratio 1 and count 5, a snapshot lives 1 second and the interval is (2 - 1) / 5 =
// 0.2. A ratio above 2 would make the life longer than the clip, so the interval stops at 0; a
// count below 1 divides by 1.
void PlayerGhostShadow::CalcLifeTime() {
    lifeTime = duration * 0.5f * lifeTimeRatio;
    spawnInterval = std::max(duration - lifeTime, 0.0f) / float(std::max(spawnCount, 1));
}

void PlayerGhostShadow::Begin() {
    // With the clock back at 0, the first stay's delta is its whole selfTime.
    lastUpdateTime = 0;
    hasSpawnCount = 0;
    CalcLifeTime();
    Subscribe();
}

void PlayerGhostShadow::OnStay(float selfTime) {
    DirectorClip::OnStay(selfTime);
    // When the clip time moves backwards the delta is 0, so snapshots stop ageing but do not grow
    // younger. lastUpdateTime still follows, so the next forward step is measured from the new
    // place.
    Update(std::max(selfTime - lastUpdateTime, 0.0f));
    lastUpdateTime = selfTime;
}

// Without a post-process host nothing counts as paused.
bool PlayerGhostShadow::Paused() const {
    render::PostProcessCore* host = render::PostProcessCore::Instance();
    return host && host->IsEffectPaused(render::ePostProcessEffect::GlostShadow);
}

void PlayerGhostShadow::Update(float delta) {
    // Paused time is lost, not made up later: OnStay goes on moving lastUpdateTime while the
    // snapshots here stand still.
    if (!matTemplate || Paused()) return;
    if (hasSpawnCount < spawnCount) {
        spawnTime -= delta;
        if (spawnTime <= 0) {
            std::unique_ptr<GlostShadowInstance> made = Spawn();
            if (made && made->mat) {
                // The ageing loop below adds delta in this same call, so the new snapshot starts
                // at exactly 0.
                made->curTime = -delta;
                instances.push_back(std::move(made));
            } else if (made) {
                made->Destroy();
            }
            // Set afresh, not added to, so a long stay gives one snapshot: with an interval of
            // 0.2, a delta of 0.5 still spawns once. The count goes up even if the attempt
            // produced nothing, which limits the attempts to spawnCount.
            spawnTime = spawnInterval;
            ++hasSpawnCount;
        }
    }
    for (size_t i = 0; i < instances.size();) {
        GlostShadowInstance& g = *instances[i];
        g.curTime += delta;
        if (!g.mat || g.curTime > g.lifeTime) {
            // Only a snapshot with a material is worth keeping for reuse. Its slot is erased and i
            // stays put, because the next element has moved into it.
            if (g.mat) spare_.push_back(std::move(instances[i]));
            else g.Destroy();
            instances.erase(instances.begin() + std::ptrdiff_t(i));
            continue;
        }
        // A snapshot without a life is at its end at once (and goes on the next stay).
        matTemplate->DoUpdate(g.lifeTime > 0 ? g.curTime / g.lifeTime : 1.0f, g.mat.get());
        ++i;
    }
}

// Returns null when the target offers nothing to sample. The sampler is found once and kept, so
// later spawns go on using the node it was made for.
std::unique_ptr<GlostShadowInstance> PlayerGhostShadow::Spawn() {
    engine::GameObject* node = NodeOf(target);
    if (!GetBakedMesh && node) {
        if (IMaterialFetchers* f = DirectorServices::Current().materials) GetBakedMesh = f->SampleBakedMeshFunc(node);
    }
    if (!GetBakedMesh && node) {
        // Not a world object: the node's own renderer, held weakly.
        if (auto* skinned = node->GetComponent<engine::SkinnedMeshRenderer>()) {
            engine::Ref<engine::SkinnedMeshRenderer> ref(skinned);
            GetBakedMesh = [ref](std::vector<BakedMesh>& out) {
                engine::SkinnedMeshRenderer* r = ref.get();
                if (!r || !r->sharedMesh()) {
                    out.clear();
                    return;
                }
                // A recycled snapshot's mesh is baked into again.
                out.resize(1);
                BakedMesh& b = out[0];
                // A new mesh is needed when the slot has none or last held a borrowed one. Baking
                // must not write into a renderer's own mesh.
                if (!b.owned || b.mesh_ref) b.owned = std::make_shared<engine::Mesh>();
                r->BakeMesh(b.owned.get());
                b.mesh = engine::Ref<engine::Mesh>(b.owned.get());
                b.material = engine::Ref<engine::Material>(r->sharedMaterial());
                // The matrix is copied at this moment, which is why the snapshot stays in place
                // while the target moves on.
                b.wmat = r->transform()->localToWorldMatrix();
                b.mesh_ref = false;
            };
        } else if (auto* plain = node->GetComponent<engine::MeshRenderer>();
                   plain && node->GetComponent<engine::MeshFilter>()) {
            engine::Ref<engine::MeshRenderer> ref(plain);
            GetBakedMesh = [ref](std::vector<BakedMesh>& out) {
                engine::MeshRenderer* r = ref.get();
                if (!r || !r->mesh()) {
                    out.clear();
                    return;
                }
                out.resize(1);
                BakedMesh& b = out[0];
                b.owned.reset();  // the renderer's own mesh, drawn as it is
                b.mesh = engine::Ref<engine::Mesh>(r->mesh());
                b.material = engine::Ref<engine::Material>(r->sharedMaterial());
                b.wmat = r->transform()->localToWorldMatrix();
                b.mesh_ref = true;
            };
        }
    }
    if (!GetBakedMesh) return nullptr;
    std::unique_ptr<GlostShadowInstance> g;
    if (!spare_.empty()) {
        g = std::move(spare_.back());
        spare_.pop_back();
        g->curTime = 0;
    } else {
        g = std::make_unique<GlostShadowInstance>();
    }
    // Fills the snapshot's existing list, so a recycled one can offer its old mesh for baking.
    GetBakedMesh(g->meshes);
    g->matTemplate = matTemplate;
    // A recycled snapshot still has its material. Initilize below brings it up to the template's
    // present settings and accepts null if none could be made.
    if (!g->mat) g->mat = matTemplate->AllocMaterial();
    g->lifeTime = lifeTime;
    matTemplate->Initilize(g->mat.get());
    return g;
}

// Spares hold materials made by the current template, so they have to go before another template
// takes over.
void PlayerGhostShadow::DropSpares() {
    for (auto& g : spare_) g->Destroy();
    spare_.clear();
}

// Draws the captured meshes with the snapshot's material, not the material recorded at sampling. A
// mesh that no longer exists is skipped.
void PlayerGhostShadow::Render(engine::Camera*, engine::CommandBuffer* buffer) {
    if (!matTemplate || !buffer || Paused() || instances.empty()) return;
    for (const auto& g : instances) {
        if (!g->mat) continue;
        for (const BakedMesh& b : g->meshes)
            if (engine::Mesh* m = b.mesh.get()) buffer->DrawMesh(m, b.wmat, g->mat.get());
    }
}

void PlayerGhostShadow::Subscribe() {
    if (addRenderFunc) return;
    // The callback holds a weak handle, so it neither keeps the clip alive nor calls into a
    // destroyed one.
    engine::Ref<PlayerGhostShadow> self(this);
    token_ = render::GlostShadow::AddRenderAction([self](engine::Camera* camera, engine::CommandBuffer* buffer) {
        if (PlayerGhostShadow* s = self.get()) s->Render(camera, buffer);
    });
    render::ScreenGlow::AddRef();
    addRenderFunc = true;
}

// addRenderFunc pairs this with Subscribe: the callback and the glow reference are removed once
// per subscription, however many of stop, shutdown and destructor call Release.
void PlayerGhostShadow::Unsubscribe() {
    if (!addRenderFunc) return;
    render::GlostShadow::RemoveRenderAction(token_);
    token_ = 0;
    render::ScreenGlow::RemoveRef();
    addRenderFunc = false;
}

// Also resets the spawn count and clock. With keepSampler the mesh sampler remains, sparing the
// next run the search for a renderer.
void PlayerGhostShadow::Release(bool keepSampler) {
    Unsubscribe();
    for (auto& g : instances) g->Destroy();
    instances.clear();
    DropSpares();
    lastUpdateTime = 0;
    hasSpawnCount = 0;
    if (!keepSampler) GetBakedMesh = nullptr;
}

void PlayerGhostShadow::SwitchMaterialTemplate(GlostShadowMaterial type) {
    // Asking for the type already in use changes nothing, so running snapshots are not lost. A
    // real switch releases them first, since their materials belong to the old template.
    if (matTemplate && matTemplate->GetMaterialType() == type) return;
    Release(true);
    if (type == GlostShadowMaterial::HighlightFadeout) matTemplate = std::make_shared<MatGlostShadowHighlightFadeout>();
    Subscribe();
}

void PlayerGhostShadow::OnStop() {
    Release(true);
    DirectorClip::OnStop();
}

void PlayerGhostShadow::OnShutdown() {
    Release(true);
    DirectorClip::OnShutdown();
}

// ---- registration ----

VANTOR_DEFINE_SYSTEM_TYPE(MatGlostShadowBase, "MatGlostShadowBase", void)
void MatGlostShadowBase::Bind(engine::ClassBuilder<MatGlostShadowBase>& b) {
    b.Method("GetMaterialType", &MatGlostShadowBase::GetMaterialType);
}

// Registered with MatGlostShadowBase as its parent, which is where GetMaterialType is bound.
VANTOR_DEFINE_SYSTEM_TYPE(MatGlostShadowHighlightFadeout, "MatGlostShadowHighlightFadeout", MatGlostShadowBase)
void MatGlostShadowHighlightFadeout::Bind(engine::ClassBuilder<MatGlostShadowHighlightFadeout>& b) {
    using M = MatGlostShadowHighlightFadeout;
    b.Field("ghostShadowParam0", &M::ghostShadowParam0)
        .Field("ghostShadowParam1", &M::ghostShadowParam1)
        .Field("noiseTexture", &M::noiseTexture)
        .Field("dissolve", &M::dissolve);
}

VANTOR_DEFINE_TYPE(PlayerGhostShadow, "PlayerGhostShadow")
void PlayerGhostShadow::Bind(engine::ClassBuilder<PlayerGhostShadow>& b) {
    b.AddAttribute(std::make_shared<DirectorGraphAttribute>(
        "Player/Effect/GhostShadow", std::vector<const engine::TypeInfo*>{&DirectorGlobalTrack::StaticType()}));
    using P = PlayerGhostShadow;
    // The count and the ratio are registered both as plain fields and as properties; the property
    // route goes through the setters.
    b.Field("target", &P::target)
        .Field("lifeTimeRatio", &P::lifeTimeRatio)
        .Field("spawnCount", &P::spawnCount)
        .Field("matTemplate", &P::matTemplate)
        .Property("LifeTimeRatio", &P::LifeTimeRatio, &P::SetLifeTimeRatio)
        .Property("SpawnCount", &P::SpawnCount, &P::SetSpawnCount)
        .Method("SwitchMaterialTemplate", &P::SwitchMaterialTemplate);
}

}  // namespace vantor::director
