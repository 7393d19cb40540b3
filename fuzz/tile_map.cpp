// Terrain tile files from untrusted bytes: the header's size against the bytes held, then tile
// lookups across the grid and past it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "assets/AssetLoader.h"
#include "assets/AssetManager.h"
#include "engine/EngineTypes.h"
#include "engine/assets/TextAsset.h"
#include "engine/runtime/Routine.h"
#include "world/TileHelper.h"
#include "services/GameServices.h"

namespace {
class OneAssetLoader final : public vantor::assets::AssetLoader {
public:
    std::unique_ptr<vantor::engine::TextAsset> asset;
    bool IsExist(const std::string&, const vantor::engine::TypeInfo*) override { return true; }
    bool LoadScene(const std::string&) override { return false; }
    bool UnloadScene(const std::string&) override { return true; }

protected:
    vantor::engine::Object* LoadImpl(const std::string&, const vantor::engine::TypeInfo*) override {
        return asset.get();
    }
    vantor::engine::Routine LoadAsyncImpl(vantor::assets::AssetHandle::Ptr) override { co_return; }
    void UnloadImpl(const std::string&) override {}
    vantor::engine::Routine LoadSceneAsyncImpl(vantor::assets::AssetSceneHandle::Ptr) override { co_return; }
    vantor::engine::Routine UnloadSceneAsyncImpl(vantor::assets::AssetSceneHandle::Ptr) override { co_return; }
};
}  // namespace

// The engine state every input of this target shares, made before the first input.
// Never dropped: it outlives the process's static objects (the handle table among them).
static vantor::engine::Runtime& fuzzRuntime = *new vantor::engine::Runtime(vantor::services::GameServices::Layers());

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vantor::GameWorld::TileHelper;
    static bool once = (vantor::engine::RegisterEngineTypes(), true);
    (void)once;
    static auto loader = [] {
        auto l = std::make_shared<OneAssetLoader>();
        vantor::assets::AssetManager::SetLoader(l);
        return l;
    }();
    loader->asset = std::make_unique<vantor::engine::TextAsset>("tiles", std::vector<uint8_t>(data, data + size));
    if (TileHelper::Load("tiles")) {
        for (int y = -1; y <= 500; y += 47)
            for (int x = -1; x <= 500; x += 53) (void)TileHelper::IsSafeArea(TileHelper::GetTileData(x, y));
    }
    // The asset goes now, not in the static loader's destructor at exit, which may run after the
    // engine's handle table is gone.
    loader->asset.reset();
    return 0;
}
