#include "assets/AssetManager.h"

namespace vantor::assets {

bool AssetManager::IsExist(const std::string& name, const engine::TypeInfo* type) {
    return secondLoader_ && secondLoader_->IsExist(name, type);
}

engine::Object* AssetManager::Load(const std::string& name, const engine::TypeInfo* type) {
    return secondLoader_ ? secondLoader_->Load(name, type) : nullptr;
}

AssetHandle::Ptr AssetManager::LoadAsync(const std::string& name, const engine::TypeInfo* type) {
    return secondLoader_ ? secondLoader_->LoadAsync(name, type) : nullptr;
}

bool AssetManager::Unload(const std::string& name) { return secondLoader_ ? secondLoader_->Unload(name) : true; }

CoreFoundation::YieldHandle::Ptr AssetManager::RefreshAsync(bool deepMode) {
    return secondLoader_ ? secondLoader_->Refresh(deepMode) : nullptr;
}

bool AssetManager::LoadScene(const std::string& name) { return secondLoader_ && secondLoader_->LoadScene(name); }

bool AssetManager::UnloadScene(const std::string& name) {
    return secondLoader_ ? secondLoader_->UnloadScene(name) : true;
}

CoreFoundation::YieldHandle::Ptr AssetManager::LoadSceneAsync(const std::string& name) {
    if (!secondLoader_) return nullptr;
    return secondLoader_->LoadSceneAsync(name);
}

CoreFoundation::YieldHandle::Ptr AssetManager::UnloadSceneAsync(const std::string& name) {
    if (!secondLoader_) return nullptr;
    return secondLoader_->UnloadSceneAsync(name);
}

namespace {

engine::Routine Forward(bool initialize) {
    AssetLoader* l = AssetManager::loader();
    if (!l) co_return;
    engine::Routine inner = initialize ? l->Initialize() : l->Prepare();
    if (!inner) co_return;
    while (inner.MoveNext()) co_yield inner.Current();
}

}  // namespace

engine::Routine AssetManager::Prepare() { return Forward(false); }
engine::Routine AssetManager::Initialize() { return Forward(true); }

void AssetManager::Update() {
    if (secondLoader_) secondLoader_->Update();
    Updating.Invoke();
}

void AssetManager::Shutdown() {
    if (secondLoader_) secondLoader_->Shutdown();
}

void AssetManager::ResetForTests() {
    if (secondLoader_) secondLoader_->Shutdown();
    secondLoader_.reset();
    LoadConcurrency = 0;
    Updating.Clear();
    AssetLoader::ResetForTests();
}

}  // namespace vantor::assets
