/*
 * Keeps the installed loader, the load cap and the update event in one state slot and forwards
 * each asset or scene call to that loader. While none is installed, queries and loads answer false
 * or null, and the unload calls answer true because nothing is left to release. A per-frame Update
 * runs the loader first and raises the event after it.
 */
#include "assets/AssetManager.h"

#include "engine/assets/SceneFile.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/RuntimeState.h"

namespace vantor::assets {

namespace {

struct AssetManagerState {
    AssetLoader::Ptr loader;
    int32_t loadConcurrency = 0;
    CoreFoundation::Event<> updating;

    // The loader stops its loads while the routines and scenes they run in are still there.
    void Clear() {
        updating.Clear();
        // Shutdown can reach the same loader twice, once through AssetManager::Shutdown and again
        // here, so a loader has to tolerate the repeat.
        if (loader) loader->Shutdown();
        loader.reset();
    }
};

engine::StateSlot<AssetManagerState> assetManagerState;

AssetManagerState& ManagerS() { return assetManagerState.Get("AssetManager"); }

}  // namespace

VANTOR_STATE(kAssetManagerState, "AssetManager", assetManagerState);

int32_t AssetManager::LoadConcurrency() { return ManagerS().loadConcurrency; }
void AssetManager::SetLoadConcurrency(int32_t cap) { ManagerS().loadConcurrency = cap; }
CoreFoundation::Event<>& AssetManager::Updating() { return ManagerS().updating; }
// Null is accepted and removes the resolver too. The resolver captures no loader: it goes through
// Load, which looks up the current one at each call.
void AssetManager::SetLoader(AssetLoader::Ptr assetLoader) {
    ManagerS().loader = std::move(assetLoader);
    // Files read from now on find the assets their fields name through this loader.
    if (ManagerS().loader)
        engine::SceneFile::SetAssetResolver(
            [](const std::string& path, const engine::TypeInfo* type) { return Load(path, type); });
    else engine::SceneFile::SetAssetResolver(nullptr);
}
AssetLoader* AssetManager::loader() { return ManagerS().loader.get(); }

bool AssetManager::IsExist(const std::string& name, const engine::TypeInfo* type) {
    return ManagerS().loader && ManagerS().loader->IsExist(name, type);
}

engine::Object* AssetManager::Load(const std::string& name, const engine::TypeInfo* type) {
    return ManagerS().loader ? ManagerS().loader->Load(name, type) : nullptr;
}

// An empty result does not tell a missing asset from one of another type or from a text that is
// really empty.
std::string AssetManager::LoadText(const std::string& name) {
    auto* text = Load<engine::TextAsset>(name);
    return text ? text->text() : std::string();
}

// Null comes back only when no loader is installed, so callers check for it before listening.
AssetHandle::Ptr AssetManager::LoadAsync(const std::string& name, const engine::TypeInfo* type) {
    return ManagerS().loader ? ManagerS().loader->LoadAsync(name, type) : nullptr;
}

bool AssetManager::Unload(const std::string& name) {
    return ManagerS().loader ? ManagerS().loader->Unload(name) : true;
}

CoreFoundation::YieldHandle::Ptr AssetManager::RefreshAsync(bool deepMode) {
    return ManagerS().loader ? ManagerS().loader->Refresh(deepMode) : nullptr;
}

bool AssetManager::LoadScene(const std::string& name) {
    return ManagerS().loader && ManagerS().loader->LoadScene(name);
}

bool AssetManager::UnloadScene(const std::string& name) {
    return ManagerS().loader ? ManagerS().loader->UnloadScene(name) : true;
}

CoreFoundation::YieldHandle::Ptr AssetManager::LoadSceneAsync(const std::string& name) {
    if (!ManagerS().loader) return nullptr;
    return ManagerS().loader->LoadSceneAsync(name);
}

CoreFoundation::YieldHandle::Ptr AssetManager::UnloadSceneAsync(const std::string& name) {
    if (!ManagerS().loader) return nullptr;
    return ManagerS().loader->UnloadSceneAsync(name);
}

namespace {

// Steps the loader's routine by hand and passes on each value it yields, so the caller waits on
// the same things. The plain pointer does not keep the loader alive between steps.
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
    if (ManagerS().loader) ManagerS().loader->Update();
    // Raised even without a loader.
    ManagerS().updating.Invoke();
}

void AssetManager::Shutdown() {
    // The loader stays installed afterwards; SetLoader or the clearing of the state lets go of it.
    if (ManagerS().loader) ManagerS().loader->Shutdown();
}

}  // namespace vantor::assets
