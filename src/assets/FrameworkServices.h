#pragma once
#include "framework/application/AppServices.h"

namespace vantor::assets {

// The asset manager behind the framework's asset service.
class AssetManagerService final : public CoreFoundation::IAssetService {
public:
    engine::Routine Prepare() override;
    engine::Routine Initialize() override;
    void Update() override;
    void Shutdown() override;
    void SetLoadConcurrency(int cap) override;
    engine::Object* Load(std::string_view path) override;
    void LoadAsync(std::string_view path, std::function<void(engine::Object*)> done) override;
    void Refresh(bool deepMode) override;
};

// The scene manager ("Persist" scene, managed scenes) and the camera manager's main camera.
class SceneManagerService final : public CoreFoundation::ISceneService {
public:
    engine::Routine Initialize() override;
    void Update() override;
    void Shutdown() override;
    bool HasMainCamera() override;
    void PersistNode(engine::GameObject* node) override;
};

}  // namespace vantor::assets
