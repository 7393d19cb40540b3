#pragma once
#include <string>
#include <unordered_set>
#include <vector>

#include "assets/AssetBundleDatabase.h"
#include "assets/AssetLoader.h"
#include "assets/SimpleBundleLoader.h"

namespace vantor::engine {
class SpriteAtlas;
}

namespace vantor::assets {

// The loader of a client that runs from bundles: the bundle of a request comes from the naming
// rules (AssetBundleDatabase), is opened after every bundle it depends on (SimpleBundleLoader),
// and the asset or scene is loaded out of it. Scenes of open bundles are found by the engine's
// scene loads (BundleSceneSource, installed by the constructor).
class AssetBundleLoader : public AssetLoader {
public:
    AssetBundleLoader();

    engine::Routine Prepare() override { return {}; }
    engine::Routine Initialize() override { return {}; }
    bool IsExist(const std::string&, const engine::TypeInfo*) override { return true; }
    bool LoadScene(const std::string& name) override;
    bool UnloadScene(const std::string& name) override;

    // Opens every dependency of the bundle, each after its own dependencies and each once.
    void LoadDependencies(const std::string& assetBundleName);
    std::vector<std::string> GetAllDependencies(const std::string& path) {
        return bundleLoader_->GetAllDependencies(path);
    }
    AssetBundleDatabase& database() { return database_; }
    // The sprite atlas of a tag from its single-file bundle ("Atlases/<tag>"), or null (a bundle
    // that does not open is logged as "bundleLoader error <bundle>").
    engine::SpriteAtlas* LoadAtlas(const std::string& name);

protected:
    engine::Object* LoadImpl(const std::string& name, const engine::TypeInfo* type) override;
    engine::Routine LoadAsyncImpl(AssetHandle::Ptr context) override;
    void UnloadImpl(const std::string&) override {}  // bundles are not closed per asset
    engine::Routine LoadSceneAsyncImpl(AssetSceneHandle::Ptr context) override;
    engine::Routine UnloadSceneAsyncImpl(AssetSceneHandle::Ptr context) override;

private:
    void LoadDependencies(const std::string& assetBundleName, std::unordered_set<std::string>& visited);
    engine::AssetBundle* OpenWithDependencies(const AssetBundleInfo& info);

    AssetBundleDatabase database_;
    SimpleBundleLoader* bundleLoader_;
};

}  // namespace vantor::assets
