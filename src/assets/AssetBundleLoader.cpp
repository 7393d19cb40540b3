#include "assets/AssetBundleLoader.h"

#include "engine/assets/BundleSceneSource.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Console.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/SpriteAtlas.h"
#include "framework/application/CoroutineState.h"
#include "framework/handles/AsyncOperationHandle.h"
#include "framework/helpers/IOHelper.h"

namespace vantor::assets {

using CoreFoundation::IOHelper;
using engine::Next;
using engine::Routine;

AssetBundleLoader::AssetBundleLoader() : bundleLoader_(&SimpleBundleLoader::Instance()) {
    engine::BundleSceneSource::Install();
}

void AssetBundleLoader::LoadDependencies(const std::string& assetBundleName) {
    std::unordered_set<std::string> visited{assetBundleName};
    LoadDependencies(assetBundleName, visited);
}

void AssetBundleLoader::LoadDependencies(const std::string& assetBundleName, std::unordered_set<std::string>& visited) {
    for (const std::string& dep : bundleLoader_->GetAllDependencies(assetBundleName)) {
        if (!visited.insert(dep).second) continue;  // a cycle, or already opened on this walk
        LoadDependencies(dep, visited);
        bundleLoader_->LoadBundleByName(database_.GetAssetBundleInfoByName(dep)->name);
    }
}

engine::AssetBundle* AssetBundleLoader::OpenWithDependencies(const AssetBundleInfo& info) {
    LoadDependencies(info.AbsolutePath);
    engine::AssetBundle* bundle = bundleLoader_->LoadBundleByName(info.name);
    if (!bundle) engine::Console::Error("bundleLoader error " + info.name);
    return bundle;
}

engine::Object* AssetBundleLoader::LoadImpl(const std::string& name, const engine::TypeInfo* type) {
    engine::AssetBundle* bundle = OpenWithDependencies(*database_.GetAssetABByAssetName(name));
    if (!bundle) return nullptr;
    return bundle->LoadAsset(IOHelper::GetFileName(name), type);
}

Routine AssetBundleLoader::LoadAsyncImpl(AssetHandle::Ptr context) {
    engine::AssetBundle* bundle = OpenWithDependencies(*database_.GetAssetABByAssetName(context->Name()));
    if (!bundle) {
        co_await Next();
        context->Complete();
        co_yield CoreFoundation::CoroutineState::Failed;
        co_return;
    }
    const engine::TypeInfo* type = context->Type() ? context->Type() : &engine::Object::StaticType();
    std::shared_ptr<engine::AssetBundleRequest> request =
        bundle->LoadAssetAsync(IOHelper::GetFileName(context->Name()), type);
    context->Depend(std::make_shared<CoreFoundation::AsyncOperationHandle>(request));
    co_await request;
    context->Complete({engine::Variant(request->asset())});
}

engine::SpriteAtlas* AssetBundleLoader::LoadAtlas(const std::string& name) {
    engine::AssetBundle* bundle = OpenWithDependencies(*database_.GetAssetABByAssetName("Atlases/" + name));
    if (!bundle) return nullptr;
    // The entry is the atlas's file ("<tag>.spriteatlas"); the atlas is asked for by its tag alone.
    for (engine::Object* o : bundle->LoadAllAssets(&engine::SpriteAtlas::StaticType()))
        if (auto* a = static_cast<engine::SpriteAtlas*>(o); a->tag() == name) return a;
    return nullptr;
}

bool AssetBundleLoader::LoadScene(const std::string& name) {
    Load(name, nullptr);  // opens the bundle and its dependencies by the asset rule
    std::string sceneName = IOHelper::GetFileNameWithoutExt(name);
    try {
        engine::SceneManager::LoadScene(sceneName, engine::LoadSceneMode::Additive);
    } catch (const std::exception& e) {
        engine::Console::Error("Load scene failed: " + name + ": " + e.what());
    }
    return engine::SceneManager::GetSceneByName(sceneName) != nullptr;
}

bool AssetBundleLoader::UnloadScene(const std::string& name) {
    engine::Scene* scene = engine::SceneManager::GetSceneByName(IOHelper::GetFileNameWithoutExt(name));
    if (scene) engine::SceneManager::UnloadSceneAsync(scene);
    Unload(name);
    return scene != nullptr;
}

Routine AssetBundleLoader::LoadSceneAsyncImpl(AssetSceneHandle::Ptr context) {
    OpenWithDependencies(*database_.GetSceneABByName(context->Name()));
    std::string sceneName = IOHelper::GetFileNameWithoutExt(context->Name());
    auto op = engine::SceneManager::LoadSceneAsync(sceneName, engine::LoadSceneMode::Additive);
    context->Depend(std::make_shared<CoreFoundation::AsyncOperationHandle>(op));
    co_await op;
    context->Complete();
}

Routine AssetBundleLoader::UnloadSceneAsyncImpl(AssetSceneHandle::Ptr context) {
    Routine unload = UnloadEngineScene(IOHelper::GetFileNameWithoutExt(context->Name()), context);
    co_await std::move(unload);
    Unload(context->Name());  // the scene's bundle stays open
    context->Complete();
}

}  // namespace vantor::assets
