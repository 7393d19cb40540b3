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

const GameWorld::ObjectMaterialHooks& Hooks() { return GameWorld::ObjectManager::Instance().MaterialHooks(); }

}  // namespace

std::function<void(int, float)> SkinMaterialFetchers::SetFloatFunc(Node node) { return Fetch(Hooks().setFloat, node); }
std::function<void(int, engine::Color)> SkinMaterialFetchers::SetColorFunc(Node node) {
    return Fetch(Hooks().setColor, node);
}
std::function<void(int, engine::Vector4)> SkinMaterialFetchers::SetVec4Func(Node node) {
    return Fetch(Hooks().setVec4, node);
}
std::function<void(int, engine::Object*)> SkinMaterialFetchers::SetTextureFunc(Node node) {
    return Fetch(Hooks().setTexture, node);
}
std::function<void(const std::string&, bool)> SkinMaterialFetchers::SetMacroFunc(Node node) {
    return Fetch(Hooks().setMacro, node);
}
std::function<void(std::vector<director::BakedMesh>&)> SkinMaterialFetchers::SampleBakedMeshFunc(Node node) {
    if (!SkinControllerOf(node)) return {};
    // Held by node: an object released or pooled since samples nothing.
    engine::Ref<engine::GameObject> ref(node);
    return [ref](std::vector<director::BakedMesh>& out) {
        avatar::SkinController* c = SkinControllerOf(ref.get());
        if (!c) return;
        std::vector<avatar::BakedMesh> baked;
        c->SampleBakedMesh(baked);
        for (avatar::BakedMesh& b : baked)
            out.push_back({engine::Ref<engine::Mesh>(b.mesh), b.material, b.wmat, b.mesh_ref, std::move(b.owned)});
    };
}
std::function<void(engine::Color)> SkinMaterialFetchers::TintColorFunc(Node node) {
    return Fetch(Hooks().tintColor, node);
}
std::function<void(engine::Color)> SkinMaterialFetchers::AddColorFunc(Node node) {
    return Fetch(Hooks().addColor, node);
}

}  // namespace vantor::services
