#include "services/SkinMaterialFetchers.h"

#include "world/ObjectManager.h"

namespace vantor::services {

namespace {

// The registry builds its hooks at start-up; before that no node has a setter.
template <class Hook>
auto Fetch(const Hook& hook, engine::GameObject* node) -> decltype(hook(node)) {
    if (!hook) return {};
    return hook(node);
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
std::function<void(std::vector<engine::Object*>&)> SkinMaterialFetchers::SampleBakedMeshFunc(Node node) {
    return Fetch(Hooks().sampleBakedMesh, node);
}
std::function<void(engine::Color)> SkinMaterialFetchers::TintColorFunc(Node node) {
    return Fetch(Hooks().tintColor, node);
}
std::function<void(engine::Color)> SkinMaterialFetchers::AddColorFunc(Node node) {
    return Fetch(Hooks().addColor, node);
}

}  // namespace vantor::services
