/*
 * Hangs a model's children under the controller's node and sends material changes to whatever
 * draws them. Skin swaps the children and picks the material, SetMaterial then binds a set of
 * setter functions, either to the instancing component or to the material itself, and the public
 * setters call these and pass the same change on to attached controllers. Tint and added colour
 * are remembered, so a new model takes them over, and a newly attached controller takes its
 * parent's. Parent and children hold each other weakly, and shutdown undoes the links before it
 * gives the model back.
 */
#include "avatar/skin/SkinController.h"

#include <algorithm>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Texture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "framework/helpers/UObjectHelper.h"
#include "framework/log/Log.h"
#include "render/MacroNames.h"
#include "render/RenderInstancing.h"
#include "render/ShaderIDs.h"

namespace vantor::avatar {

using CoreFoundation::Log;
using CoreFoundation::UObjectHelper;
using engine::Color;
using engine::Material;

namespace {

const Color kWhite(1, 1, 1, 1);
const Color kBlack(0, 0, 0, 1);

// The node's own renderer (not a descendant's), or null.
engine::Renderer* OwnRenderer(engine::Transform* t) {
    return t ? t->gameObject()->GetComponent<engine::Renderer>() : nullptr;
}

// The renderer's own copy of its material: copies of one model share the template's material, so
// writing the shared one would reach every copy.
Material* OwnMaterial(engine::Renderer* r) { return r && r->sharedMaterial() ? r->material() : nullptr; }

}  // namespace

Material* SkinController::material() const { return material_.get(); }
engine::SkinnedMeshRenderer* SkinController::skinMeshRenderer() const { return skinMeshRenderer_.get(); }

int SkinController::MacroCount(const std::string& key) const {
    // Only keywords written straight to the material are counted; with instancing the count stays
    // 0.
    auto it = macrosRefTable_.find(key);
    return it == macrosRefTable_.end() ? 0 : it->second;
}

void SkinController::OnInitialize() {
    tintColor_ = kWhite;
    addColor_ = kBlack;
}

template <class F>
void SkinController::ForChildren(F f) {
    // The count is taken first: a child that joins during the walk waits for the next call.
    const size_t n = children_.size();
    // Testing the current size as well keeps the walk in range when a child leaves during it.
    for (size_t i = 0; i < n && i < children_.size(); ++i)
        if (auto c = children_[i].lock()) f(*c);
}

void SkinController::Skin(engine::GameObject* skinObject, render::RenderInstancing* renderInstancing, bool cacheSkin) {
    // The model already on is ignored, and no change notice follows.
    if (!skinObject || skinObject == lastSkinRoot_.get()) return;
    if (UObjectHelper::IsAsset(skinObject)) {
        Log::Warning("The skin object cannot be a asset. please instance it first.");
        return;
    }
    // Binding null first makes the later SetMaterial bind afresh even if the next model brings the
    // same material.
    SetMaterial(nullptr, renderInstancing);
    for (const auto& child : lastChildren_) {
        if (Material* m = OwnMaterial(OwnRenderer(child.get()))) {
            ResetMaterial(m, false);
            break;
        }
    }
    auto self = shared_from_this();  // the announcements may shut this controller down
    TouchSkinning();
    ProcessLastSkin();
    // A handler has shut the controller down: the new object stays untouched and is left to the
    // caller.
    if (!gameObject) {
        lastSkinRoot_ = nullptr;
        return;
    }
    engine::Transform* root = skinObject->transform();
    const int layer = gameObject->layer();
    // Attaching a child takes it away from the root, so the next one is again at index 0; counting
    // up would skip every second child.
    while (root->childCount() > 0) {
        engine::Transform* child = root->GetChild(0);
        UObjectHelper::AttachChild(transform.get(), child, false);
        child->gameObject()->set_layer(layer);
        lastChildren_.emplace_back(child);
    }
    TouchSkinned();
    skinMeshRenderer_ = nullptr;
    // The first child whose own renderer has a material ends the search. If that renderer is not
    // skinned, skinMeshRenderer_ is null and the controller adds no baked mesh of its own.
    for (const auto& child : lastChildren_) {
        engine::Renderer* r = OwnRenderer(child.get());
        if (!r) continue;
        skinMeshRenderer_ = dynamic_cast<engine::SkinnedMeshRenderer*>(r);
        if (Material* m = OwnMaterial(r)) {
            SetMaterial(m, renderInstancing);
            break;
        }
    }
    auto subscribers = skinChanged_;  // a handler may unsubscribe
    for (auto& [id, cb] : subscribers)
        if (cb) cb();
    // A cached root is kept so that ProcessLastSkin can give the children back to it; without it
    // they are destroyed at the next change.
    if (cacheSkin) {
        lastSkinRoot_ = skinObject;
    } else {
        lastSkinRoot_ = nullptr;
        UObjectHelper::Destroy(skinObject);
    }
}

void SkinController::ProcessLastSkin() {
    engine::Transform* root = lastSkinRoot_ ? lastSkinRoot_->transform() : nullptr;
    for (const auto& child : lastChildren_) {
        if (!child) continue;
        if (root) UObjectHelper::AttachChild(root, child.get(), false);
        else UObjectHelper::DestroyImmediate(child->gameObject());
    }
    lastChildren_.clear();
}

void SkinController::UnbindSetters() {
    // With empty setters a change skips this controller's model but still reaches the attached
    // ones.
    setMaterialTexture_ = nullptr;
    setMaterialFloat_ = nullptr;
    setMaterialVec4_ = nullptr;
    setMaterialColor_ = nullptr;
    setMaterialMacro_ = nullptr;
}

void SkinController::SetMaterial(Material* mat, render::RenderInstancing* renderInstance) {
    if (mat == material_.get()) return;
    // The material let go gets neutral colours, the new one the remembered ones; both lose the
    // keywords listed in ResetMaterial, as counting starts afresh.
    ResetMaterial(material_.get(), true);
    material_ = mat;
    ResetMaterial(mat, false);
    if (!mat) {
        UnbindSetters();
        return;
    }
    if (renderInstance) {
        mat->enableInstancing = true;
        renderInstance->InitVars();
        engine::Ref<render::RenderInstancing> ri(renderInstance);
        setMaterialTexture_ = [ri](int id, engine::Texture* t) {
            if (ri) ri->SetMaterialTexture(id, t);
        };
        setMaterialFloat_ = [ri](int id, float v) {
            if (ri) ri->SetMaterialFloat(id, v);
        };
        setMaterialVec4_ = [ri](int id, engine::Vector4 v) {
            if (ri) ri->SetMaterialVec4(id, v);
        };
        setMaterialColor_ = [ri](int id, Color v) {
            if (ri) ri->SetMaterialColor(id, v);
        };
        setMaterialMacro_ = [ri](const std::string& k, bool on) {
            if (ri) ri->SetMaterialMacro(k, on);
        };
        return;
    }
    mat->enableInstancing = false;
    // Weak: a material destroyed while bound takes no more writes.
    engine::Ref<Material> m(mat);
    setMaterialTexture_ = [m](int id, engine::Texture* t) {
        if (m) m->SetTexture(id, t);
    };
    setMaterialFloat_ = [m](int id, float v) {
        if (m) m->SetFloat(id, v);
    };
    setMaterialVec4_ = [m](int id, engine::Vector4 v) {
        if (m) m->SetVector(id, v);
    };
    setMaterialColor_ = [m](int id, Color v) {
        if (m) m->SetColor(id, v);
    };
    setMaterialMacro_ = [this](const std::string& k, bool on) { CountedMacro(k, on); };
}

void SkinController::ResetMaterial(Material* mat, bool resetColor) {
    if (mat) {
        mat->SetColor(render::ShaderIDs::Tint, resetColor ? kWhite : tintColor_);
        mat->SetColor(render::ShaderIDs::AddColor, resetColor ? kBlack : addColor_);
        mat->DisableKeyword(render::MacroNames::DISSOLVE_ON);
        mat->DisableKeyword(render::MacroNames::HIDE_ON);
        mat->DisableKeyword(render::MacroNames::HIGHLIGHTEDGE_ON);
    }
    // The counts go with the keywords: a leftover count of 2 would make the next on and off leave
    // the keyword enabled.
    macrosRefTable_.clear();
}

// Counts switches so that several users can share a keyword: on, on gives 2, one off gives 1 and
// leaves it enabled, the next off gives 0 and disables it.
void SkinController::CountedMacro(const std::string& name, bool val) {
    Material* mat = material_.get();
    if (!mat) {
        // Unbinding destroys this very closure: nothing may run after it.
        setMaterialMacro_ = nullptr;
        return;
    }
    auto it = macrosRefTable_.find(name);
    const bool present = it != macrosRefTable_.end();
    const int32_t count = present ? it->second : 0;
    if (val) {
        macrosRefTable_[name] = count + 1;
        mat->EnableKeyword(name);
        return;
    }
    // Held at 0, so surplus offs do not cancel a later on.
    if (present) it->second = std::max(count - 1, 0);
    // A keyword that was never counted is disabled too, as the material may have come with it
    // enabled.
    if (!present || count - 1 <= 0) mat->DisableKeyword(name);
}

void SkinController::SetMaterialMacro(const std::string& key, bool enabled) {
    if (setMaterialMacro_) {
        auto f = setMaterialMacro_;  // the counting switch may unbind itself
        f(key, enabled);
    }
    ForChildren([&](SkinController& c) { c.SetMaterialMacro(key, enabled); });
}

void SkinController::SetMaterialTexture(int nameid, engine::Object* val) {
    auto* tex = dynamic_cast<engine::Texture*>(val);
    if (setMaterialTexture_) setMaterialTexture_(nameid, tex);
    ForChildren([&](SkinController& c) { c.SetMaterialTexture(nameid, val); });
}

void SkinController::SetMaterialFloat(int nameid, float val) {
    if (setMaterialFloat_) setMaterialFloat_(nameid, val);
    ForChildren([&](SkinController& c) { c.SetMaterialFloat(nameid, val); });
}

void SkinController::SetMaterialColor(int nameid, Color val) {
    if (setMaterialColor_) setMaterialColor_(nameid, val);
    ForChildren([&](SkinController& c) { c.SetMaterialColor(nameid, val); });
}

void SkinController::SetMaterialVec4(int nameid, engine::Vector4 val) {
    if (setMaterialVec4_) setMaterialVec4_(nameid, val);
    ForChildren([&](SkinController& c) { c.SetMaterialVec4(nameid, val); });
}

void SkinController::SetTintColor(Color tint) {
    // Remembered even when no material is bound, so the next model starts with it.
    tintColor_ = tint;
    if (setMaterialColor_) setMaterialColor_(render::ShaderIDs::Tint, tint);
    ForChildren([&](SkinController& c) { c.SetTintColor(tint); });
}

void SkinController::SetAddColor(Color clr) {
    addColor_ = clr;
    if (setMaterialColor_) setMaterialColor_(render::ShaderIDs::AddColor, clr);
    ForChildren([&](SkinController& c) { c.SetAddColor(addColor_); });
}

void SkinController::RemoveChild(const SkinController* child) {
    std::erase_if(children_, [&](const std::weak_ptr<SkinController>& w) {
        auto c = w.lock();
        return !c || c.get() == child;
    });
}

void SkinController::SetParent(SkinController* controller) {
    auto current = parent_.lock();
    // Also keeps a controller from being listed twice under one parent.
    if (controller == current.get()) return;
    if (current) {
        current->RemoveChild(this);
        if (!controller) {
            ResetMaterial(material_.get(), true);
            parent_.reset();
            return;
        }
    }
    if (!controller) {
        parent_.reset();
        return;
    }
    // shared_from_this requires both controllers to be owned by a shared_ptr.
    controller->children_.push_back(std::static_pointer_cast<SkinController>(shared_from_this()));
    // The parent's colours replace the controller's own before ResetMaterial writes them; the
    // keywords go off and their counts start again.
    addColor_ = controller->addColor_;
    tintColor_ = controller->tintColor_;
    ResetMaterial(material_.get(), false);
    parent_ = std::static_pointer_cast<SkinController>(controller->shared_from_this());
}

void SkinController::SampleBakedMesh(std::vector<BakedMesh>& meshs) {
    // Works through the records from the last call: with three in the vector and two skinned
    // models now, two meshes are baked again in place and the resize drops the third.
    size_t used = 0;
    SampleInto(meshs, used);
    meshs.resize(used);
}

void SkinController::SampleInto(std::vector<BakedMesh>& meshs, size_t& used) {
    if (engine::SkinnedMeshRenderer* r = skinMeshRenderer_.get()) {
        if (used == meshs.size()) meshs.emplace_back();
        BakedMesh& rec = meshs[used++];
        if (!rec.owned) rec.owned = std::make_shared<engine::Mesh>();
        r->BakeMesh(rec.owned.get());
        rec.mesh = rec.owned.get();
        rec.material = r->sharedMaterial() ? r->material() : nullptr;
        rec.wmat = r->transform()->localToWorldMatrix();
        rec.mesh_ref = false;
    }
    ForChildren([&](SkinController& c) { c.SampleInto(meshs, used); });
}

void SkinController::SampleBakedMesh(std::vector<engine::Object*>& meshs) {
    // The pointers handed out belong to lastSampled_, so they hold until the next call or
    // shutdown; they are added to meshs, which is not cleared.
    lastSampled_.clear();
    SampleBakedMesh(lastSampled_);
    for (const BakedMesh& r : lastSampled_)
        if (r.mesh) meshs.push_back(r.mesh);
}

int SkinController::AddSkinChanged(Callback cb) {
    const int id = nextSubscription_++;
    skinChanged_.emplace_back(id, std::move(cb));
    return id;
}

void SkinController::RemoveSkinChanged(int id) {
    // Skin walks a copy of the list, so a handler removed during a notice is still called for that
    // one.
    std::erase_if(skinChanged_, [id](const auto& s) { return s.first == id; });
}

void SkinController::OnShutdown() {
    // Reset first, because ResetMaterial below writes the remembered colours, here neutral, to the
    // material.
    tintColor_ = kWhite;
    addColor_ = kBlack;
    ResetMaterial(material_.get(), false);
    material_ = nullptr;
    while (!children_.empty()) {
        // SetParent(nullptr) already takes the child out of children_; the erase below removes an
        // entry that is still there, such as one whose controller is gone, so that the loop ends.
        auto first = children_.front().lock();
        if (first) first->SetParent(nullptr);
        if (!children_.empty() && children_.front().lock() == first) children_.erase(children_.begin());
    }
    children_.clear();
    if (auto p = parent_.lock()) p->RemoveChild(this);
    parent_.reset();
    lastSampled_.clear();
    // Children go back to a cached root, or are destroyed when there is none; SkinComponent relies
    // on this before it frees the root.
    ProcessLastSkin();
}

// ---- script surface: the controller a skin component hands out ----

VANTOR_DEFINE_SYSTEM_TYPE(SkinController, "avatar::SkinController", void)
void SkinController::Bind(engine::ClassBuilder<SkinController>& b) {
    using C = SkinController;
    b.Method("SetMaterialMacro", &C::SetMaterialMacro)
        .Method("SetMaterialFloat", &C::SetMaterialFloat)
        .Method("SetMaterialColor", &C::SetMaterialColor)
        .Method("SetMaterialVec4", &C::SetMaterialVec4)
        .Method("SetTintColor", &C::SetTintColor)
        .Method("SetAddColor", &C::SetAddColor);
}

}  // namespace vantor::avatar
