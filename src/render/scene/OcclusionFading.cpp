/*
 * Fades scene objects that a ray from the main camera hits on its way to the followed object, and
 * restores them afterwards. OnEnable prepares two materials, the ray's layer mask and the map from
 * hit node to the renderer that fades. Each Update sorts nodes into a hide list and a show list,
 * then FadeDown or FadeUp moves the alpha kept in the node's record, which also remembers the
 * material to put back. A separate small component at the end turns off probe lighting for one
 * renderer and feeds its material an ambient value.
 */
#include "render/scene/OcclusionFading.h"

#include <algorithm>

#include "assets/CameraManager.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Ray.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Time.h"
#include "engine/scene/TagManager.h"
#include "engine/scene/Transform.h"
#include "framework/log/Log.h"
#include "render/Shaders.h"

namespace vantor::render {

using engine::GameObject;
using engine::Shader;

namespace {
int Id(const char* name) { return Shader::PropertyToID(name); }
}  // namespace

bool OcclusionManager::Listed(const std::vector<engine::Ref<GameObject>>& list, const GameObject* node) {
    return std::any_of(list.begin(), list.end(), [&](const auto& n) { return n.get() == node; });
}

// Stores the lists and nothing more: the pairs are built in OnEnable, so new lists count from the
// next time the component is enabled.
void OcclusionManager::RefreshOcclusionObjs(std::vector<engine::Ref<GameObject>> objs,
                                            std::vector<engine::Ref<GameObject>> replace) {
    occlusionObjs = std::move(objs);
    replaceRecord = std::move(replace);
}

void OcclusionManager::OnEnable() {
    // Authored materials are kept and just the missing ones are made. The unique_ptr members own
    // those, while the public references point at them, so a later enable finds both set and makes
    // no more.
    if (!material || !cutoutMaterial) {
        Shader* shader = Shaders::Find(kShader);
        if (!material) {
            madeMaterial_ = std::make_unique<engine::Material>(shader);
            material = engine::Ref<engine::Material>(madeMaterial_.get());
        }
        if (!cutoutMaterial) {
            madeCutout_ = std::make_unique<engine::Material>(shader);
            madeCutout_->EnableKeyword(kAlphaClip);
            cutoutMaterial = engine::Ref<engine::Material>(madeCutout_.get());
        }
    }
    int layer = engine::TagManager::NameToLayer("Occlusion");
    if (layer < 0 || layer > 31) {
        if (!warnedLayer_) CoreFoundation::Log::Warning("OcclusionManager: no \"Occlusion\" layer; using layer 31");
        warnedLayer_ = true;
        layer = 31;
    }
    // The range check above keeps the shift inside 32 bits, and the unsigned 1 makes layer 31 a
    // valid shift, giving 0x80000000.
    filterLayer_ = 1u << unsigned(layer);

    map_.clear();
    if (occlusionObjs.size() != replaceRecord.size())
        CoreFoundation::Log::Warning("OcclusionManager: " + std::to_string(occlusionObjs.size()) +
                                     " occlusion objects against " + std::to_string(replaceRecord.size()) +
                                     " hit objects; pairing the first " +
                                     std::to_string(std::min(occlusionObjs.size(), replaceRecord.size())));
    const size_t n = std::min(occlusionObjs.size(), replaceRecord.size());
    // Pairs by index: replaceRecord[i] is the node the ray hits, occlusionObjs[i] the one whose
    // renderer fades. If a hit node is listed twice, the later pair wins.
    for (size_t i = 0; i < n; ++i) {
        GameObject* hit = replaceRecord[i].get();
        GameObject* obj = occlusionObjs[i].get();
        if (!hit || !obj) continue;
        map_[hit->GetInstanceID()] = engine::Ref<engine::Renderer>(obj->GetComponent<engine::Renderer>());
    }
    hideList_.reserve(kMaxHits * 2);
    showList_.reserve(kMaxHits * 2);
}

void OcclusionManager::Update() {
    engine::Camera* cam = assets::CameraManager::MainCamera();
    if (!cam) return;
    engine::Transform* c = cam->transform();
    // Scene files name nodes, so an agent holding a node stands for its transform.
    engine::Transform* t = nullptr;
    if (objectAgent) {
        t = objectAgent->To<engine::Transform>();
        if (!t)
            if (auto* g = objectAgent->To<GameObject>()) t = g->transform();
    }
    if (!t) return;
    const float dist = engine::Vector3::Distance(c->position(), t->position());

    // Records of destroyed nodes or renderers are dropped, never touched.
    std::erase_if(record_, [](const auto& e) { return !e.second.node || !e.second.render; });
    std::erase_if(showList_, [](const auto& n) { return !n; });
    // The last frame's hits are all moved to the show list first; those hit again are taken out
    // below, so what remains there is no longer in the way. The Listed test keeps a node from
    // being entered twice, which would fade it up twice in a frame.
    for (const auto& n : hideList_)
        if (n && !Listed(showList_, n.get())) showList_.push_back(n);
    hideList_.clear();

    // The ray follows the camera's forward axis for the distance to the target, and hits_ has room
    // for kMaxHits results.
    const int count = engine::Physics::RaycastNonAlloc(engine::Ray(c->position(), c->forward()), hits_, dist,
                                                       static_cast<int>(filterLayer_));
    for (int i = 0; i < count; ++i)
        if (GameObject* g = hits_[size_t(i)].gameObject()) hideList_.emplace_back(g);

    const float dt = engine::Time::deltaTime();
    for (const auto& n : hideList_) {
        std::erase_if(showList_, [&](const auto& s) { return s.get() == n.get(); });
        FadeDown(n.get(), dt);
    }
    // Nodes fully back leave the list after the walk, so each gets exactly one step.
    size_t keep = 0;
    // Compacts the list in place: keep never passes i, so a write can't overwrite an entry not yet
    // visited.
    for (size_t i = 0; i < showList_.size(); ++i) {
        auto node = showList_[i];
        if (!FadeUp(node.get(), dt)) showList_[keep++] = node;
    }
    showList_.resize(keep);
}

// Lowers the alpha by one step, making the record and swapping the material on the first hit. With
// fadeSpeed 3, minAplha 0.2 and dt 0.1, alpha goes 1, 0.7, 0.4, then stays at 0.2 because 0.1 is
// under the floor.
void OcclusionManager::FadeDown(GameObject* node, float dt) {
    if (!node) return;
    const int32_t id = node->GetInstanceID();
    auto mapped = map_.find(id);
    if (mapped == map_.end() || !mapped->second) return;
    auto it = record_.find(id);
    if (it == record_.end()) {
        engine::Renderer* r = mapped->second.get();
        // Must be read before the swap below, since FadeUp puts this material back.
        engine::Material* own = r->sharedMaterial();
        if (own && own->renderQueue() >= 3000) {
            // A transparent occluder has no cutout or opaque form to fade through.
            if (!warnedQueue_)
                CoreFoundation::Log::Warning("OcclusionManager: " + node->name() +
                                             " has a transparent material (queue 3000 or more); not faded");
            warnedQueue_ = true;
            return;
        }
        Data d;
        d.node = engine::Ref<GameObject>(node);
        d.render = engine::Ref<engine::Renderer>(r);
        d.mat = engine::Ref<engine::Material>(own);
        if (!own || own->renderQueue() < 2450) {
            r->set_sharedMaterial(material.get());
        } else {
            cutoutMaterial->SetFloat(Id("_Cutout"), own->GetFloat(Id("_Cutout")));
            r->set_sharedMaterial(cutoutMaterial.get());
        }
        if (own) {
            // The texture and its tiling go into the renderer's own property block because the
            // fading material is shared between nodes.
            d.properties.SetTexture(Id("_MainTex"), own->GetTexture(Id("_MainTex")));
            d.properties.SetVector(Id("_MainTex_ST"), own->GetVector(Id("_MainTex_ST")));
        }
        it = record_.emplace(id, std::move(d)).first;
    }
    Data& d = it->second;
    d.alpha = std::max(minAplha, d.alpha - dt * fadeSpeed);
    d.properties.SetFloat(Id("_OcclusionAlpha"), d.alpha);
    d.render->SetPropertyBlock(d.properties);
}

// Raises the alpha by one step and ends the fade once it reaches 1. From 0.2 with fadeSpeed 3 and
// dt 0.1 it goes 0.5, 0.8, then 1.1, which restores the renderer. A null node counts as finished,
// so the caller drops it from the list.
bool OcclusionManager::FadeUp(GameObject* node, float dt) {
    if (!node) return true;
    auto it = record_.find(node->GetInstanceID());
    if (it == record_.end()) return false;
    Data& d = it->second;
    d.alpha += dt * fadeSpeed;
    if (d.alpha < 1) {
        d.properties.SetFloat(Id("_OcclusionAlpha"), d.alpha);
        d.render->SetPropertyBlock(d.properties);
        return false;
    }
    if (d.mat) d.render->set_sharedMaterial(d.mat.get());
    // An empty block replaces the overrides, so the restored material shows its own values. The
    // record is erased last because d refers into it.
    d.render->SetPropertyBlock(engine::MaterialPropertyBlock());
    record_.erase(it);
    return true;
}

const OcclusionManager::Data* OcclusionManager::RecordOf(const GameObject* node) const {
    if (!node) return nullptr;
    auto it = record_.find(node->GetInstanceID());
    return it == record_.end() ? nullptr : &it->second;
}

VANTOR_DEFINE_TYPE(OcclusionManager, "OcclusionManager")
void OcclusionManager::Bind(engine::ClassBuilder<OcclusionManager>& b) {
    b.Field("fadeSpeed", &OcclusionManager::fadeSpeed)
        .Field("minAplha", &OcclusionManager::minAplha)
        .Field("objectAgent", &OcclusionManager::objectAgent)
        .Field("occlusionObjs", &OcclusionManager::occlusionObjs)
        .Field("replaceRecord", &OcclusionManager::replaceRecord)
        .Field("material", &OcclusionManager::material)
        .Field("cutoutMaterial", &OcclusionManager::cutoutMaterial)
        .Method("RefreshOcclusionObjs", &OcclusionManager::RefreshOcclusionObjs);
}

// ---- VantorAmbientFilter ----

void VantorAmbientFilter::Awake() {
    // An authored target is kept; otherwise the renderer on this same node is used, and Update
    // does nothing if there is none.
    if (!targetRenderer) targetRenderer = engine::Ref<engine::Renderer>(gameObject()->GetComponent<engine::Renderer>());
}

void VantorAmbientFilter::Update() {
    engine::Renderer* r = targetRenderer.get();
    if (!r) return;
    r->useLightProbes = false;
    r->useReflectionProbes = false;
    // Written every frame, so a changed ambientFactor shows at the next update; 0.3 is stored as
    // 0.7. The value goes to the shared material, so it isn't private to this renderer.
    if (engine::Material* m = r->sharedMaterial()) m->SetFloat(Id("_VantorAmbientFilter"), 1 - ambientFactor);
}

VANTOR_DEFINE_TYPE(VantorAmbientFilter, "VantorAmbientFilter")
void VantorAmbientFilter::Bind(engine::ClassBuilder<VantorAmbientFilter>& b) {
    b.Field("targetRenderer", &VantorAmbientFilter::targetRenderer)
        .Field("ambientFactor", &VantorAmbientFilter::ambientFactor);
}

}  // namespace vantor::render
