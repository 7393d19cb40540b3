/*
 * Connects the framework's asset and scene service interfaces to the static managers behind them.
 * The methods hold no state of their own: nearly all of them forward straight to a manager. The
 * asynchronous load turns the manager's handle into one callback.
 */
#include "assets/FrameworkServices.h"

#include <string>

#include "assets/AssetManager.h"
#include "assets/CameraManager.h"
#include "assets/SceneManager.h"

namespace vantor::assets {

engine::Routine AssetManagerService::Prepare() { return AssetManager::Prepare(); }
engine::Routine AssetManagerService::Initialize() { return AssetManager::Initialize(); }
void AssetManagerService::Update() { AssetManager::Update(); }
void AssetManagerService::Shutdown() { AssetManager::Shutdown(); }
void AssetManagerService::SetLoadConcurrency(int cap) { AssetManager::SetLoadConcurrency(cap); }
engine::Object* AssetManagerService::Load(std::string_view path) { return AssetManager::Load(std::string(path)); }
void AssetManagerService::LoadAsync(std::string_view path, std::function<void(engine::Object*)> done) {
    // A null handle or one that has already completed is answered on the spot, so done can run
    // before LoadAsync returns. A null handle reports a null asset.
    AssetHandle::Ptr handle = AssetManager::LoadAsync(std::string(path));
    if (!handle || handle->IsCompleted()) {
        done(handle ? handle->Asset() : nullptr);
        return;
    }
    handle->Listen(CoreFoundation::Delegate<void(CoreFoundation::YieldHandle*)>(
        [done = std::move(done)](CoreFoundation::YieldHandle* h) { done(static_cast<AssetHandle*>(h)->Asset()); }));
}

void AssetManagerService::Refresh(bool deepMode) { AssetManager::RefreshAsync(deepMode); }

engine::Routine SceneManagerService::Initialize() { return SceneManager::Initialize(); }
void SceneManagerService::Update() { SceneManager::Update(); }
void SceneManagerService::Shutdown() { SceneManager::Shutdown(); }
bool SceneManagerService::HasMainCamera() { return CameraManager::Main() != nullptr; }
void SceneManagerService::PersistNode(engine::GameObject* node) {
    // Without a persist scene, as before scene initialization or after shutdown, the node stays
    // where it is.
    if (Scene* persist = SceneManager::PersistScene()) persist->MoveIn(node);
}

}  // namespace vantor::assets
