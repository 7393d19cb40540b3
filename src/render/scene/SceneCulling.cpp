/*
 * Turns scene content and screen effects off while they aren't needed, through three independent
 * components. The first deactivates a scheme's nodes while the followed object, or else the
 * camera, is inside the scheme's box; a count per node tells how many entered schemes hide it, so
 * overlapping boxes don't show it too early. The other two check in each update whether their
 * object is shown, and hold or drop the glow and refraction passes to match, with a flag per pass
 * recording the hold.
 */
#include "render/scene/SceneCulling.h"

#include <algorithm>

#include "assets/CameraManager.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/render/Shader.h"
#include "render/PostProcessEffects.h"
#include "render/RenderServices.h"

namespace vantor::render {

using engine::GameObject;

// ---- SceneOccusionCull ----

void SceneOccusionCull::UpdateSchemeBounds(CullScheme& scheme) {
    // The box comes from the link's position and world scale; its rotation plays no part. It is a
    // snapshot, so a link that moves later needs another call, and a scheme whose link is gone
    // keeps its last box.
    GameObject* link = scheme.link.get();
    if (!link) return;
    engine::Transform* t = link->transform();
    scheme.aabb = engine::Bounds(t->position(), t->lossyScale());
}

void SceneOccusionCull::UpdateSchemeBounds() {
    for (const Scheme& s : cullSchemes)
        if (s) UpdateSchemeBounds(*s);
}

void SceneOccusionCull::Start() {
    // Counts start from zero for the listed nodes, before Update enters a scheme.
    cullRefcounts_.clear();
    for (const auto& n : cullObjects)
        if (n) cullRefcounts_[n->GetInstanceID()] = 0;
    UpdateSchemeBounds();
}

void SceneOccusionCull::Update() {
    if (!assets::CameraManager::Main()) return;
    engine::Transform* source = nullptr;
    // The follow target goes before the camera. With neither, the schemes keep the state they had.
    if (GameObject* follow = RenderServices::Current().cameraFollow->FollowTarget()) source = follow->transform();
    else if (engine::Camera* cam = assets::CameraManager::MainCamera()) source = cam->transform();
    localPlayerTransform = engine::Ref<engine::Transform>(source);
    if (!source) return;
    const engine::Vector3 p = source->position();
    for (const Scheme& s : cullSchemes) {
        if (!s) continue;
        // Acts just on crossing the border. Entering again on every frame inside would keep
        // raising the counts, and one exit could then no longer show the nodes.
        if (s->aabb.Contains(p)) {
            if (!s->enter) EnterScheme(*s);
        } else if (s->enter) {
            ExitScheme(*s);
        }
    }
}

// Hides the scheme's nodes and adds one to each count. If two schemes share a node, entering both
// gives 2; leaving one gives 1 and it stays hidden; leaving the other gives 0 and ExitScheme shows
// it.
void SceneOccusionCull::EnterScheme(CullScheme& scheme) {
    if (scheme.enter) return;
    scheme.enter = true;
    for (const auto& n : scheme.culls) {
        if (!n) continue;
        auto it = cullRefcounts_.find(n->GetInstanceID());
        // A node that was not in cullObjects at the start gets its count here.
        if (it == cullRefcounts_.end()) cullRefcounts_[n->GetInstanceID()] = 1;
        else it->second = std::max(it->second, 0) + 1;
        n->SetActive(false);
    }
}

void SceneOccusionCull::ExitScheme(CullScheme& scheme) {
    if (!scheme.enter) return;
    scheme.enter = false;
    for (const auto& n : scheme.culls) {
        if (!n) continue;
        auto it = cullRefcounts_.find(n->GetInstanceID());
        // A node without a count is left as it is, active or not.
        if (it == cullRefcounts_.end()) continue;
        if (--it->second <= 0) {
            it->second = 0;
            n->SetActive(true);
        }
    }
}

// Allows one scheme per link: a null link or one already in use returns false and changes nothing.
// The box is computed here because Start may already have run.
bool SceneOccusionCull::AddScheme(GameObject* link) {
    if (!link) return false;
    for (const Scheme& s : cullSchemes)
        if (s && s->link.get() == link) return false;
    auto s = std::make_shared<CullScheme>();
    s->link = engine::Ref<GameObject>(link);
    UpdateSchemeBounds(*s);
    cullSchemes.push_back(std::move(s));
    return true;
}

void SceneOccusionCull::RemoveScheme(const Scheme& scheme) {
    if (!scheme) return;
    // Leaving comes first, while the scheme still knows its nodes; otherwise its share of their
    // counts would stay and they could remain hidden.
    ExitScheme(*scheme);
    std::erase(cullSchemes, scheme);
    UpdateCullObjects();
}

void SceneOccusionCull::RemoveInvalidSchemes() {
    // Collected first because RemoveScheme erases from cullSchemes, which would break a loop
    // running over it.
    std::vector<Scheme> dead;
    for (const Scheme& s : cullSchemes)
        if (s && !s->link) dead.push_back(s);
    for (const Scheme& s : dead) RemoveScheme(s);
}

bool SceneOccusionCull::InCullObjects(const GameObject* node) const {
    return std::any_of(cullObjects.begin(), cullObjects.end(), [&](const auto& n) { return n.get() == node; });
}

// Rebuilds the list from the schemes that are left, each node once and in order of first
// appearance. The counts are not touched.
void SceneOccusionCull::UpdateCullObjects() {
    cullObjects.clear();
    for (const Scheme& s : cullSchemes) {
        if (!s) continue;
        for (const auto& n : s->culls)
            if (n && !InCullObjects(n.get())) cullObjects.push_back(n);
    }
}

void SceneOccusionCull::AddCullObject(const Scheme& scheme, GameObject* node) {
    if (!scheme || !node) return;
    auto& c = scheme->culls;
    if (std::any_of(c.begin(), c.end(), [&](const auto& n) { return n.get() == node; })) return;
    c.emplace_back(node);
    if (!InCullObjects(node)) {
        cullObjects.emplace_back(node);
        cullRefcounts_[node->GetInstanceID()] = 0;
    }
    // EnterScheme won't run again while the scheme is entered, so a node added now has to be
    // counted and hidden here.
    if (scheme->enter) {
        ++cullRefcounts_[node->GetInstanceID()];
        node->SetActive(false);
    }
}

void SceneOccusionCull::RemoveCullObject(const Scheme& scheme, GameObject* node) {
    if (!scheme || !node) return;
    auto& c = scheme->culls;
    auto at = std::find_if(c.begin(), c.end(), [&](const auto& n) { return n.get() == node; });
    if (at == c.end()) return;
    c.erase(at);
    const int32_t id = node->GetInstanceID();
    // An entered scheme gives back its hold on the node, which is shown again unless another
    // entered scheme still counts it: 2 becomes 1 and stays hidden, 1 becomes 0 and is shown.
    if (scheme->enter) {
        auto it = cullRefcounts_.find(id);
        if (it != cullRefcounts_.end()) {
            if (it->second - 1 <= 0) {
                it->second = 0;
                node->SetActive(true);
            } else {
                --it->second;
            }
        }
    }
    // Asked after the erase above, so the answer covers the remaining uses. The list entry and the
    // count go together once no scheme names the node.
    if (!IsGameObjectExist(node)) {
        std::erase_if(cullObjects, [&](const auto& n) { return n.get() == node; });
        cullRefcounts_.erase(id);
    }
}

bool SceneOccusionCull::IsGameObjectExist(const GameObject* node) const {
    for (const Scheme& s : cullSchemes)
        if (s && std::any_of(s->culls.begin(), s->culls.end(), [&](const auto& n) { return n.get() == node; }))
            return true;
    return false;
}

// Gives -1 for a null or unknown node, which differs from 0, a known node that no entered scheme
// hides.
int SceneOccusionCull::RefCount(const GameObject* node) const {
    if (!node) return -1;
    auto it = cullRefcounts_.find(node->GetInstanceID());
    return it == cullRefcounts_.end() ? -1 : it->second;
}

VANTOR_DEFINE_SYSTEM_TYPE(CullScheme, "CullScheme", void)
void CullScheme::Bind(engine::ClassBuilder<CullScheme>& b) {
    // The box is computed from the link when the component starts.
    b.Field("culls", &CullScheme::culls).Field("link", &CullScheme::link).Field("enter", &CullScheme::enter);
}

VANTOR_DEFINE_TYPE(SceneOccusionCull, "SceneOccusionCull")
void SceneOccusionCull::Bind(engine::ClassBuilder<SceneOccusionCull>& b) {
    b.Field("cullObjects", &SceneOccusionCull::cullObjects).Field("cullSchemes", &SceneOccusionCull::cullSchemes);
}

// ---- EffectMaterialCull ----

engine::Object* EffectMaterialCull::BindObject() const {
    if (renderer_) return renderer_.get();
    return particle_.get();
}

// Clears both references first, so at most one is set afterwards. On a game object a mesh renderer
// is preferred to a particle system; null or another kind of object leaves nothing bound.
void EffectMaterialCull::SetBindObject(engine::Object* o) {
    renderer_ = {};
    particle_ = {};
    if (auto* g = dynamic_cast<GameObject*>(o)) {
        if (auto* r = g->GetComponent<engine::MeshRenderer>()) renderer_ = engine::Ref<engine::MeshRenderer>(r);
        else if (auto* p = g->GetComponent<engine::ParticleSystem>())
            particle_ = engine::Ref<engine::ParticleSystem>(p);
    } else if (auto* r = dynamic_cast<engine::MeshRenderer*>(o)) {
        renderer_ = engine::Ref<engine::MeshRenderer>(r);
    } else if (auto* p = dynamic_cast<engine::ParticleSystem*>(o)) {
        particle_ = engine::Ref<engine::ParticleSystem>(p);
    }
}

// Switching off has to drop the pass here, since Update skips an effect that is not enabled.
void EffectMaterialCull::SetEnabledGlowRef(bool on) {
    effectGlowRef_ = on;
    if (!on) RemoveGlowRef();
}

void EffectMaterialCull::SetEnabledRefractRef(bool on) {
    effectRefractRef_ = on;
    if (!on) RemoveRefractRef();
}

void EffectMaterialCull::SetCullDistance(float d) {
    cullDistance_ = d;
    // Kept squared so that Update can compare distances without a square root; both values must
    // change together.
    sqrCullDistance_ = d * d;
}

void EffectMaterialCull::AddGlowRef() { HoldPassRef<ScreenGlow>(addGlowRef_); }

void EffectMaterialCull::RemoveGlowRef() { DropPassRef<ScreenGlow>(addGlowRef_); }

void EffectMaterialCull::AddRefractRef() { HoldPassRef<ScreenRefract>(addRefractRef_); }

void EffectMaterialCull::RemoveRefractRef() { DropPassRef<ScreenRefract>(addRefractRef_); }

void EffectMaterialCull::Update() {
    engine::Camera* cam = assets::CameraManager::MainCamera();
    // Returning here leaves passes already held as they are.
    if (disableUpdate_ || !cam || (!effectGlowRef_ && !effectRefractRef_)) return;
    engine::GameObject* node = nullptr;
    bool shown = false;
    if (engine::MeshRenderer* r = renderer_.get()) {
        node = r->gameObject();
        shown = r->isVisible() && node->activeInHierarchy();
    } else if (engine::ParticleSystem* p = particle_.get()) {
        node = p->gameObject();
        // A particle system is judged by its node being active, without the visibility test used
        // for a mesh.
        shown = node->activeInHierarchy();
    }
    // With a cull distance of 20 the limit is 400: an offset of (12, 0, 16) gives 144 + 256 = 400
    // and still counts as shown, since just larger values are cut.
    if (shown && (node->transform()->position() - cam->transform()->position()).sqrMagnitude() > sqrCullDistance_)
        shown = false;
    if (shown) {
        if (effectGlowRef_) AddGlowRef();
        if (effectRefractRef_) AddRefractRef();
    } else {
        if (effectGlowRef_) RemoveGlowRef();
        if (effectRefractRef_) RemoveRefractRef();
    }
}

void EffectMaterialCull::OnDestroy() {
    // Set before the passes are dropped, so a later Update can't take them again.
    disableUpdate_ = true;
    RemoveGlowRef();
    RemoveRefractRef();
}

VANTOR_DEFINE_TYPE(EffectMaterialCull, "EffectMaterialCull")
void EffectMaterialCull::Bind(engine::ClassBuilder<EffectMaterialCull>& b) {
    b.Field("renderer", &EffectMaterialCull::renderer_)
        .Field("particle", &EffectMaterialCull::particle_)
        .Field("cullDistance", &EffectMaterialCull::cullDistance_)
        .Field("effectGlowRef", &EffectMaterialCull::effectGlowRef_)
        .Field("effectRefractRef", &EffectMaterialCull::effectRefractRef_)
        .Property(
            "BindObject", [](EffectMaterialCull& c) { return c.BindObject(); },
            [](EffectMaterialCull& c, engine::Object* o) { c.SetBindObject(o); })
        .Property(
            "EnabledGlowRef", [](EffectMaterialCull& c) { return c.EnabledGlowRef(); },
            [](EffectMaterialCull& c, bool on) { c.SetEnabledGlowRef(on); })
        .Property(
            "EnabledRefractRef", [](EffectMaterialCull& c) { return c.EnabledRefractRef(); },
            [](EffectMaterialCull& c, bool on) { c.SetEnabledRefractRef(on); })
        .Property(
            "CullDistance", [](EffectMaterialCull& c) { return c.CullDistance(); },
            [](EffectMaterialCull& c, float d) { c.SetCullDistance(d); })
        .Method("RemoveRefractRef", &EffectMaterialCull::RemoveRefractRef);
}

// ---- GlowMaterial ----

void GlowMaterial::Start() {
    auto* r = gameObject()->GetComponent<engine::MeshRenderer>();
    renderer_ = engine::Ref<engine::MeshRenderer>(r);
    if (!r) return;
    mat_ = r->material();
    if (!mat_) {
        // Kept only here: the renderer goes on without a material.
        own_ = std::make_unique<engine::Material>(engine::Shader::Find(kShader));
        mat_ = own_.get();
        return;
    }
    engine::Shader* s = mat_->shader();
    const std::string name = s ? s->name() : std::string();
    // Materials already using one of the scene glow shaders keep it; others, including one without
    // a shader, are switched to kShader.
    if (name.find("Game/Scene/Glow/") == std::string::npos && name != "Game/Scene/Vegetation/Glow")
        mat_->set_shader(engine::Shader::Find(kShader));
}

void GlowMaterial::Update() {
    engine::MeshRenderer* r = renderer_.get();
    // Checked every frame, so the glow pass is held just while the mesh is visible.
    if (mat_ && r && r->isVisible()) AddGlowRef();
    else RemoveGlowRef();
}

void GlowMaterial::AddGlowRef() { HoldPassRef<ScreenGlow>(addGlowRef_); }

void GlowMaterial::RemoveGlowRef() { DropPassRef<ScreenGlow>(addGlowRef_); }

VANTOR_DEFINE_TYPE(GlowMaterial, "GlowMaterial")
void GlowMaterial::Bind(engine::ClassBuilder<GlowMaterial>&) {}

}  // namespace vantor::render
