#include "assets/AssetDefaultLoader.h"

#include <cmath>
#include <cstdio>

#include "assets/AssetManager.h"
#include "assets/ShaderCache.h"
#include "engine/render/Shader.h"
#include "engine/assets/Resources.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "framework/handles/AsyncOperationHandle.h"
#include "framework/helpers/IOHelper.h"
#include "framework/log/Log.h"

namespace vantor::assets {

using CoreFoundation::IOHelper;
using CoreFoundation::Log;
using engine::Next;
using engine::Routine;

namespace {

struct AssetDefaultLoaderState {
    AssetDefaultLoader::ExtendLoaderCallback extendLoader;
};

engine::StateSlot<AssetDefaultLoaderState> defaultLoaderState;

}  // namespace

VANTOR_STATE(kAssetDefaultLoaderState, "AssetDefaultLoader", defaultLoaderState);

AssetDefaultLoader::ExtendLoaderCallback& AssetDefaultLoader::ExtendLoader() {
    return defaultLoaderState.Get("AssetDefaultLoader").extendLoader;
}

Routine AssetDefaultLoader::Initialize() {
    ShaderCache::Get().Cache(engine::Shader::loadedShaders());
    for (engine::ShaderVariantCollection* c : engine::ShaderVariantCollection::loadedCollections()) c->WarmUp();
    return AssetLoader::Initialize();
}

bool AssetDefaultLoader::IsExist(const std::string& name, const engine::TypeInfo* type) {
    return LoadImpl(name, type) != nullptr;
}

engine::Object* AssetDefaultLoader::LoadImpl(const std::string& name, const engine::TypeInfo* type) {
    if (!type) type = &engine::Object::StaticType();
    const ExtendLoaderCallback& extend = ExtendLoader();
    return extend ? extend(name, type) : nullptr;
}

Routine AssetDefaultLoader::LoadAsyncImpl(AssetHandle::Ptr context) {
    const engine::TypeInfo* type = context->Type() ? context->Type() : &engine::Object::StaticType();
    std::string assetName = IOHelper::GetPathWithoutExt(context->Name());
    std::shared_ptr<engine::ResourceRequest> request = engine::Resources::LoadAsync(assetName, type);
    engine::Object* asset = nullptr;
    if (!request->isDone()) {
        context->Depend(std::make_shared<CoreFoundation::AsyncOperationHandle>(request));
        co_await request;
        asset = request->asset();
    }
    if (!asset) {
        asset = request->asset();
        if (!asset && ExtendLoader()) asset = ExtendLoader()(context->Name(), type);
    }
    engine::ObjectRef keep(asset);
    co_await Next();
    asset = keep.get();
    if (!asset) Log::Error("Load async asset failed: " + context->Name());
    context->Complete({engine::Variant(asset)});
}

void AssetDefaultLoader::UnloadImpl(const std::string& name) {
    engine::Object* asset = GetCacheAsset(AssetManager::AssetId(name));
    if (asset && !dynamic_cast<engine::GameObject*>(asset)) engine::Resources::UnloadAsset(asset);
}

bool AssetDefaultLoader::LoadScene(const std::string& name) {
    std::string sceneName = IOHelper::GetFileNameWithoutExt(name);
    try {
        engine::SceneManager::LoadScene(sceneName, engine::LoadSceneMode::Additive);
    } catch (const std::exception& e) {
        Log::ErrorFormat("Load scene failed: {0}: {1}", name, e.what());
    }
    return engine::SceneManager::GetSceneByName(sceneName) != nullptr;
}

bool AssetDefaultLoader::UnloadScene(const std::string& name) {
    engine::Scene* scene = engine::SceneManager::GetSceneByName(IOHelper::GetFileNameWithoutExt(name));
    if (!scene) return false;
    engine::SceneManager::UnloadSceneAsync(scene);
    return true;
}

Routine AssetDefaultLoader::LoadSceneAsyncImpl(AssetSceneHandle::Ptr context) {
    std::string sceneName = IOHelper::GetFileNameWithoutExt(context->Name());
    auto op = engine::SceneManager::LoadSceneAsync(sceneName, engine::LoadSceneMode::Additive);
    context->Depend(std::make_shared<CoreFoundation::AsyncOperationHandle>(op));
    co_await op;
    context->Complete();
}

Routine AssetDefaultLoader::UnloadSceneAsyncImpl(AssetSceneHandle::Ptr context) {
    Routine unload = UnloadEngineScene(IOHelper::GetFileNameWithoutExt(context->Name()), context);
    co_await std::move(unload);
    context->Complete();
}

std::string AssetDefaultLoader::FormatMilliseconds(double ms) {
    double r = std::round(std::fabs(ms) * 100.0) / 100.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", r);
    std::string s(buf);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s.starts_with("0")) s.erase(0, 1);  // "#" forces no integer digit
    if (ms < 0 && !s.empty()) s = "-" + s;
    return s;
}

Routine AssetDefaultLoader::RefreshAsyncImpl(YieldHandle::Ptr handle, bool deepMode) {
    double start = engine::Time::realtimeSinceStartupAsDouble();
    Routine base = AssetLoader::RefreshAsyncImpl(handle, deepMode);
    co_await std::move(base);
    double ms = (engine::Time::realtimeSinceStartupAsDouble() - start) * 1000.0;
    Log::InfoFormat(
        "<color=#7FFFD4>[GCAsset]:</color> Mode=<color=#FFA500>{0}</color> Time=<color=#FFA500>{1}</color>ms",
        deepMode ? "Deep" : "Normal", FormatMilliseconds(ms));
}

}  // namespace vantor::assets
