/*
 * Gives a world object its model from pooled copies and keeps the node, its scale and near hiding
 * in step with it. The first copy passes from the constructor's load through a queue that
 * UpdateStatic empties into ApplyFirst, so something has to call UpdateStatic while queueing is
 * on; later swaps go from ChangeSkinCallback straight to OnChanged. Both hand the copy to
 * SkinController::Skin, whose change notice comes back to OnSkinChanged, where the node is
 * finished. Requests are numbered so that a late copy cannot replace a newer model, and the queue
 * and its settings are shared by the components.
 */
#include "avatar/skin/SkinComponent.h"

#include <algorithm>
#include <deque>
#include <span>
#include <vector>

#include "assets/CameraManager.h"
#include "avatar/skin/SkinController.h"
#include "engine/animation/Animation.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeInfo.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "framework/helpers/UObjectHelper.h"
#include "framework/log/Log.h"
#include "render/MacroNames.h"
#include "render/RenderInstancing.h"
#include "render/RenderInstancingCore.h"
#include "variables/INamedDatabase.h"
#include "variables/NamedVariable.h"
#include "world/BaseObject.h"
#include "world/PooledAssets.h"

namespace vantor::avatar {

using CoreFoundation::Log;
using CoreFoundation::UObjectHelper;
using GameWorld::PooledAssets;

namespace {

// A first application waiting for its turn. Weak on the component: the object may go first.
struct PendingSkin {
    engine::Ref<SkinComponent> component;
    engine::Ref<engine::GameObject> clone;
    bool hadClone = false;
    uint64_t seq = 0;
    engine::CallablePtr callback;
    GameWorld::LuaTablePtr parameters;
};

struct SkinComponentState {
    std::deque<PendingSkin> asyncAssetLoadCallbacks;
    int32_t asyncAssetLoadCountPerFrame = 1;
    float nearHideDistanceSq = 1;
    bool enableNearHide = false;
    bool enabledAsyncAssetLoad = true;
};

engine::StateSlot<SkinComponentState> skinComponentState;
SkinComponentState& S() { return skinComponentState.Get("SkinComponent"); }

// Sets an enumeration property of a component by the value's name; false when either is unknown.
bool SetEnumByName(engine::Component* c, std::string_view prop, std::string_view value) {
    const engine::PropertyInfo* p = c ? c->GetType().FindProperty(prop) : nullptr;
    if (!p || !p->set || !p->valueType) return false;
    for (const engine::ConstantInfo& k : p->valueType->constants) {
        if (k.name != value) continue;
        p->set(c, engine::Variant(engine::EnumValue{p->valueType, k.value.AsInt()}));
        return true;
    }
    return false;
}

// What an "owner" variable takes: the node itself when it holds scene nodes, else the node's
// transform; a variable that can hold neither (a number, another component type) is left alone.
engine::Object* OwnerFor(const CoreFoundation::NamedVariable& v, engine::GameObject* node) {
    const CoreFoundation::ValueTypeInfo t = v.ValueType();
    if (!t.IsObject()) return nullptr;
    if (t.type->IsSubclassOf(engine::GameObject::StaticType())) return node;
    // The test runs the other way round here: the transform must fit the variable's type, so a
    // variable typed as one of the transform's base types takes it too.
    if (node->transform()->GetType().IsSubclassOf(*t.type)) return node->transform();
    return nullptr;
}

}  // namespace

VANTOR_STATE(kSkinComponentState, "SkinComponent", skinComponentState);

SkinComponent::SkinComponent(GameWorld::BaseObject* obj, const std::string& path, float scale,
                             engine::CallablePtr callback, LuaTablePtr parameters)
    : BaseComponent(obj), Scale(scale) {
    type = GameWorld::ComponentType::SKIN;
    skinController = obj->AttchController<SkinController>();
    if (!skinController) throw ArgumentError("SkinComponent: the object has no node");
    engine::Ref<SkinComponent> self(this);
    subscription = skinController->AddSkinChanged([self] {
        if (SkinComponent* c = self.get()) c->OnSkinChanged();
    });
    // Numbers start at 1, and applied stays 0 until a model is on, so the first copy to arrive is
    // never taken for a late one.
    const uint64_t seq = ++requested;
    PooledAssets::Load(path, false, [self, seq, callback, parameters](engine::GameObject* clone) {
        PendingSkin p{self, clone, clone != nullptr, seq, callback, parameters};
        if (S().enabledAsyncAssetLoad) {
            S().asyncAssetLoadCallbacks.push_back(std::move(p));
            return;
        }
        // The script callback runs even when the component has gone; only the copy is then
        // returned to the pool.
        if (SkinComponent* c = p.component.get()) c->ApplyFirst(p.clone.get(), p.seq);
        else if (p.clone) PooledAssets::Free(p.clone.get());
        CallScript(p.callback, p.parameters);
    });
}

SkinComponent::~SkinComponent() = default;

bool SkinComponent::Alive() const { return serviceObject && serviceObject->Graph(); }

// Passes one argument, the table or an empty value. A standard exception is logged here, so a
// failing script does not stop the queue loops that call this.
void SkinComponent::CallScript(const engine::CallablePtr& func, const LuaTablePtr& table) {
    if (!GameWorld::GameObjectBase::IsValidCallback(func)) return;
    engine::Variant arg = table ? engine::VariantTraits<LuaTablePtr>::To(table) : engine::Variant();
    std::vector<engine::Variant> results;
    try {
        func->Invoke(std::span<const engine::Variant>(&arg, 1), results);
    } catch (const std::exception& e) {
        Log::Error(std::string("SkinComponent: ") + e.what());
    }
}

void SkinComponent::ApplyFirst(engine::GameObject* obj, uint64_t seq) {
    // Set before the checks: the component counts as ready also when the load failed or the copy
    // comes too late.
    isReady = true;
    // A copy for an object that is gone, or one a later request has overtaken, goes back to its pool.
    if (!Alive() || seq < applied) {
        // If the first request is 1 and a swap numbered 2 lands before it, applied is 2 and copy 1
        // ends here.
        if (obj) PooledAssets::Free(obj);
        return;
    }
    if (!obj) {
        OnSkinChanged();
        return;
    }
    applied = seq;
    // Set before Skin, because Skin's notice runs OnSkinChanged, which copies components from
    // currSkinRoot.
    currSkinRoot = obj;
    engine::GameObject* node = serviceObject->Graph();
    auto* rootRi = obj->GetComponent<render::RenderInstancing>();
    if (rootRi && UObjectHelper::CopyComponent(render::RenderInstancing::StaticType(), obj, node)) {
        auto* ri = node->GetComponent<render::RenderInstancing>();
        serviceObject->SetRenderInstancing(ri);
        if (render::RenderInstancingCore* core = render::RenderInstancingCore::Instance()) {
            // The root's component leaves the registry, as the copy on the node now stands for the
            // model.
            core->RemoveRenderInstancing(rootRi);
            // The copy registered itself when it was added, before it had the root's values (model
            // code, renderer): it registers again below with them.
            core->RemoveRenderInstancing(ri);
        }
        ri->set_enabled(rootRi->enabled());
        if (ri->enabled()) ri->Initilize(false);
    } else if (!rootRi) {
        // A model without instancing switches off what an earlier one left on the node; with null
        // passed on, the controller writes to the material itself.
        if (auto* ri = dynamic_cast<render::RenderInstancing*>(serviceObject->RenderInstancing()))
            ri->set_enabled(false);
        serviceObject->SetRenderInstancing(nullptr);
    }
    skinController->Skin(obj, dynamic_cast<render::RenderInstancing*>(serviceObject->RenderInstancing()), true);
}

void SkinComponent::ChangeSkinCallback(const std::string& path, engine::CallablePtr callback, LuaTablePtr parameters) {
    // Mounting is switched off while the swap is pending; OnSkinChanged switches it on again, also
    // after a failed load.
    if (serviceObject) serviceObject->SetCanMountPendant(false);
    engine::Ref<SkinComponent> self(this);
    const uint64_t seq = ++requested;
    PooledAssets::Load(path, true, [self, seq, callback, parameters](engine::GameObject* clone) {
        SkinComponent* c = self.get();
        // Unlike the first application, a swap whose component has been shut down does not call
        // the script.
        if (!c || !c->serviceObject) {
            if (clone) PooledAssets::Free(clone);
            return;
        }
        c->OnChanged(clone, seq);
        CallScript(callback, parameters);
    });
}

void SkinComponent::OnChanged(engine::GameObject* obj, uint64_t seq) {
    if (!obj) {
        OnSkinChanged();
        return;
    }
    if (seq < applied || !Alive()) {
        PooledAssets::Free(obj);
        return;
    }
    applied = seq;
    // Kept for the end of the method: the next line drops the handle, but the old root must stay
    // out of the pool until Skin has put its children back.
    engine::GameObject* previous = currSkinRoot.get();
    currSkinRoot = obj;
    skinController->Skin(obj, dynamic_cast<render::RenderInstancing*>(serviceObject->RenderInstancing()), true);
    // Only now that the new model is on: the controller handed the old children back to it.
    if (previous && previous != obj) PooledAssets::Free(previous);
}

void SkinComponent::OnSkinChanged() {
    // The new model's material starts with its keywords off: near hiding switches on again at the
    // next update instead of staying off while the camera is still close.
    enableNearMacroHide = false;
    if (!Alive()) return;
    engine::GameObject* node = serviceObject->Graph();
    // Skin moves only the root's children, so components on the root itself have to be copied to
    // the node.
    if (engine::GameObject* root = currSkinRoot.get()) {
        std::vector<engine::Component*> comps;
        root->GetComponents(engine::Component::StaticType(), comps);
        for (engine::Component* c : comps)
            if (c->GetType().IsSubclassOf(engine::Collider::StaticType()))
                UObjectHelper::CopyComponent(c->GetType(), root, node);
        if (root->GetComponent<engine::Animation>())
            UObjectHelper::CopyComponent(engine::Animation::StaticType(), root, node);
        // The effect player belongs to the timeline layer above this one: reached by its name.
        if (const engine::TypeInfo* fx = engine::TypeRegistry::Instance().Find("EffectPlayer");
            fx && root->GetComponent(*fx) && UObjectHelper::CopyComponent(*fx, root, node)) {
            engine::Component* player = node->GetComponent(*fx);
            SetEnumByName(player, "StopMethod", "Nothing");
            SetEnumByName(player, "DeactiveMethod", "Restart");
        }
    }
    serviceObject->GetTransform()->set_localScale(engine::Vector3(Scale, Scale, Scale));
    std::vector<engine::Component*> all;
    node->GetComponentsInChildren(engine::Component::StaticType(), false, all);
    for (engine::Component* c : all) {
        CoreFoundation::INamedDatabase* db = CoreFoundation::AsNamedDatabase(c);
        if (!db) continue;
        if (auto v = db->GetVariable(std::string("owner"))) {
            if (engine::Object* owner = OwnerFor(*v, node)) v->SetValue(engine::Variant(owner));
        }
    }
    // Allowed before the object is told, so its handlers can already mount things on the new
    // model.
    serviceObject->SetCanMountPendant(true);
    serviceObject->OnSkinChanged();
}

GameWorld::ISkinController* SkinComponent::GetController() { return skinController.get(); }

void SkinComponent::Update() {
    if (!serviceObject) return;
    if (S().enableNearHide) {
        engine::Camera* cam = assets::CameraManager::MainCamera();
        if (!cam) return;
        const engine::Vector3 p = serviceObject->Position();
        // The distance is measured to a point 1.5 above the object's position: for an object at
        // the origin and a camera at (0,2,0.5) the squared distance is 0.25 + 0.25 = 0.5, which
        // hides the model at the default limit of 1.
        const engine::Vector3 d = cam->transform()->position() - engine::Vector3(p.x, p.y + 1.5f, p.z);
        if (d.x * d.x + d.y * d.y + d.z * d.z < S().nearHideDistanceSq) {
            // The flag lets one switch through per change. Keywords written to a material are
            // counted by the controller, so one on per frame would need as many offs before the
            // model showed again.
            if (!enableNearMacroHide) {
                enableNearMacroHide = true;
                skinController->SetMaterialMacro(render::MacroNames::HIDE_ON, true);
            }
            return;
        }
    }
    // Reached when the camera is far enough or near hiding has been turned off, so a hidden model
    // comes back in both cases.
    if (enableNearMacroHide) {
        enableNearMacroHide = false;
        skinController->SetMaterialMacro(render::MacroNames::HIDE_ON, false);
    }
}

void SkinComponent::ShutDown() {
    if (skinController) {
        // The controller goes first, as its shutdown hands the children back to the root; freed
        // earlier, the root would enter the pool without them.
        skinController->Shutdown();
        skinController->RemoveSkinChanged(subscription);
    }
    if (engine::GameObject* root = currSkinRoot.get()) PooledAssets::Free(root);
    // From here on Alive is false, so a copy still loading or queued is freed when its turn comes.
    serviceObject = nullptr;
    currSkinRoot = nullptr;
}

void SkinComponent::OnReuse() {
    // A write to the Scale property only stores the number; it reaches the transform here or with
    // the next model.
    if (serviceObject) serviceObject->GetTransform()->set_localScale(engine::Vector3(Scale, Scale, Scale));
}

// ---- shared state ----

void SkinComponent::UpdateStatic() {
    SkinComponentState& s = S();
    if (!s.enabledAsyncAssetLoad) return;
    // The count is fixed at the start: with a limit of 1, three waiting models take three calls,
    // and models queued by a script meanwhile wait. The loop still tests for empty, since a script
    // may flush the queue.
    int32_t n = std::min<int32_t>(s.asyncAssetLoadCountPerFrame, int32_t(s.asyncAssetLoadCallbacks.size()));
    for (int32_t i = 0; i < n && !s.asyncAssetLoadCallbacks.empty(); ++i) {
        // Taken off the queue before it is applied, so a flush from its script cannot apply it
        // twice.
        PendingSkin p = std::move(s.asyncAssetLoadCallbacks.front());
        s.asyncAssetLoadCallbacks.pop_front();
        if (SkinComponent* c = p.component.get()) c->ApplyFirst(p.clone.get(), p.seq);
        else if (p.clone) PooledAssets::Free(p.clone.get());
        CallScript(p.callback, p.parameters);
    }
}

void SkinComponent::FlushAsyncAssetLoadCallbacks() {
    // Taken out first: an application may queue another (its script may make objects).
    std::deque<PendingSkin> all;
    all.swap(S().asyncAssetLoadCallbacks);
    for (PendingSkin& p : all) {
        if (SkinComponent* c = p.component.get()) c->ApplyFirst(p.clone.get(), p.seq);
        else if (p.clone) PooledAssets::Free(p.clone.get());
        CallScript(p.callback, p.parameters);
    }
}

bool SkinComponent::EnabledAsyncAssetLoad() { return S().enabledAsyncAssetLoad; }
void SkinComponent::SetEnabledAsyncAssetLoad(bool v) {
    // Stored before the flush, so a model requested by a flushed script is applied directly when
    // it loads instead of joining a queue no longer served.
    S().enabledAsyncAssetLoad = v;
    if (!v) FlushAsyncAssetLoadCallbacks();
}
int32_t SkinComponent::AsyncAssetLoadCountPerFrame() { return S().asyncAssetLoadCountPerFrame; }
// A limit below 1 would leave the queue standing, so it is raised to 1.
void SkinComponent::SetAsyncAssetLoadCountPerFrame(int32_t v) { S().asyncAssetLoadCountPerFrame = std::max(1, v); }
bool SkinComponent::EnableNearHide() { return S().enableNearHide; }
void SkinComponent::SetEnableNearHide(bool v) { S().enableNearHide = v; }
// Kept squared so that Update needs no square root: 3 is stored as 9.
void SkinComponent::SetNearHideDistance(float v) { S().nearHideDistanceSq = v * v; }
float SkinComponent::NearHideDistanceSq() { return S().nearHideDistanceSq; }
size_t SkinComponent::QueuedCount() { return S().asyncAssetLoadCallbacks.size(); }

// ---- script surface ----

VANTOR_DEFINE_TYPE(SkinComponent, "avatar::SkinComponent")
void SkinComponent::Bind(engine::ClassBuilder<SkinComponent>& b) {
    using C = SkinComponent;
    b.StaticMethod(
         "New", [](GameWorld::BaseObject* obj, const std::string& path, float scale, engine::CallablePtr func,
                   LuaTablePtr table) { return BaseComponent::Create<SkinComponent>(obj, path, scale, func, table); })
        .Method("ChangeSkinCallback", &C::ChangeSkinCallback)
        .Method("GetController", [](C& c) { return c.skinController; })
        .Property(
            "Scale", [](C& c) { return c.Scale; }, [](C& c, float v) { c.Scale = v; })
        .StaticMethod("UpdateStatic", &C::UpdateStatic)
        .StaticMethod("FlushAsyncAssetLoadCallbacks", &C::FlushAsyncAssetLoadCallbacks)
        .StaticProperty<bool>("EnabledAsyncAssetLoad", &C::EnabledAsyncAssetLoad, &C::SetEnabledAsyncAssetLoad)
        .StaticProperty<int32_t>("AsyncAssetLoadCountPerFrame", &C::AsyncAssetLoadCountPerFrame,
                                 &C::SetAsyncAssetLoadCountPerFrame)
        .StaticProperty<bool>("EnableNearHide", &C::EnableNearHide, &C::SetEnableNearHide)
        .StaticProperty<float>("NearHideDistance", {}, &C::SetNearHideDistance);
}

}  // namespace vantor::avatar
