// Bundle assets decoded from untrusted bytes: the container, then every entry through its type
// tag's decoder (text, the manifest's JSON, prefab JSON), then closing with the assets destroyed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/EngineTypes.h"
#include "services/GameServices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = (vantor::engine::RegisterEngineTypes(), true);
    (void)once;
    vantor::engine::Runtime runtime(vantor::services::GameServices::Layers());  // its drop frees what is left
    vantor::engine::AssetBundle* b =
        vantor::engine::AssetBundle::LoadFromMemory(std::vector<uint8_t>(data, data + size), "fuzz");
    if (!b) return 0;
    (void)b->LoadAllAssets();
    for (auto& scene : b->GetAllScenePaths()) (void)b->FindScene(scene);
    b->Unload(true);
    return 0;
}
