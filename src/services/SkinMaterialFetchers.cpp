#include "services/SkinMaterialFetchers.h"

#include "avatar/skin/SkinController.h"
#include "world/BaseObject.h"
#include "world/ObjectManager.h"

namespace vantor::services {

namespace {

// The registry builds its hooks at start-up; before that no node has a setter.
template <class Hook>
auto Fetch(const Hook& hook, engine::GameObject* node) -> decltype(hook(node)) {
    if (!hook) return {};
    return hook(node);
}

// The skin controller of the world object that owns the node, or null.
avatar::SkinController* SkinControllerOf(engine::GameObject* node) {
    if (!node) return nullptr;
    GameWorld::BaseObject* o = GameWorld::ObjectManager::Instance().GetObject(node);
    auto* skin =
        o ? dynamic_cast<GameWorld::ISkinComponent*>(o->GetComponent(GameWorld::ComponentType::SKIN)) : nullptr;
    return skin ? dynamic_cast<avatar::SkinController*>(skin->GetController()) : nullptr;
}

// The registry's setter, held to the controller it was fetched for: once the object is released,
// or its node pooled and handed to another object, it writes nothing.
template <class... A>
std::function<void(A...)> Held(std::function<void(A...)> set, engine::GameObject* node) {
    avatar::SkinController* c = set ? SkinControllerOf(node) : nullptr;
    if (!c) return {};
    std::weak_ptr<CoreFoundation::VantorController> held = c->weak_from_this();
    const bool shared = !held.expired();  // a controller not owned by a shared pointer has no weak one
    const CoreFoundation::VantorController* identity = c;
    engine::Ref<engine::GameObject> ref(node);
    return [set = std::move(set), held, shared, identity, ref](A... a) {
        if (shared && held.expired()) return;
        const avatar::SkinController* now = SkinControllerOf(ref.get());
        if (!now || static_cast<const CoreFoundation::VantorController*>(now) != identity) return;
        set(a...);
    };
}

const GameWorld::ObjectMaterialHooks& Hooks() { return GameWorld::ObjectManager::Instance().MaterialHooks(); }

}  // namespace

std::function<void(int, float)> SkinMaterialFetchers::SetFloatFunc(Node node) {
    return Held(Fetch(Hooks().setFloat, node), node);
}
std::function<void(int, engine::Color)> SkinMaterialFetchers::SetColorFunc(Node node) {
    return Held(Fetch(Hooks().setColor, node), node);
}
std::function<void(int, engine::Vector4)> SkinMaterialFetchers::SetVec4Func(Node node) {
    return Held(Fetch(Hooks().setVec4, node), node);
}
std::function<void(int, engine::Object*)> SkinMaterialFetchers::SetTextureFunc(Node node) {
    return Held(Fetch(Hooks().setTexture, node), node);
}
std::function<void(const std::string&, bool)> SkinMaterialFetchers::SetMacroFunc(Node node) {
    return Held(Fetch(Hooks().setMacro, node), node);
}
std::function<void(std::vector<director::BakedMesh>&)> SkinMaterialFetchers::SampleBakedMeshFunc(Node node) {
    if (!SkinControllerOf(node)) return {};
    // Held by node: an object released or pooled since samples nothing.
    engine::Ref<engine::GameObject> ref(node);
    // `out` may be a recycled snapshot's: its meshes go back to the controller to be baked into,
    // through a list kept with the sampler, so a re-sample allocates nothing.
    auto baked = std::make_shared<std::vector<avatar::BakedMesh>>();
    return [ref, baked](std::vector<director::BakedMesh>& out) {
        avatar::SkinController* c = SkinControllerOf(ref.get());
        if (!c) return;
        std::vector<avatar::BakedMesh>& in = *baked;
        in.resize(out.size());
        for (size_t i = 0; i < out.size(); ++i) in[i].owned = out[i].mesh_ref ? nullptr : std::move(out[i].owned);
        c->SampleBakedMesh(in);
        out.resize(in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            avatar::BakedMesh& b = in[i];
            out[i] = {engine::Ref<engine::Mesh>(b.mesh), b.material, b.wmat, b.mesh_ref, std::move(b.owned)};
        }
    };
}
std::function<void(engine::Color)> SkinMaterialFetchers::TintColorFunc(Node node) {
    return Held(Fetch(Hooks().tintColor, node), node);
}
std::function<void(engine::Color)> SkinMaterialFetchers::AddColorFunc(Node node) {
    return Held(Fetch(Hooks().addColor, node), node);
}

}  // namespace vantor::services
