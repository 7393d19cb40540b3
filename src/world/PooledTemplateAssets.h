#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/Ref.h"

namespace vantor::GameWorld {

// Loaded (not instantiated) assets such as animation clips, with reference counts; unreferenced
// ones are unloaded in bulk. Entries are keyed by the full path; the hash-taking forms use the
// asset layer's path hash (AssetManager::AssetId). Main thread only.
class PooledTemplateAssets {
public:
    using Handler = std::function<void(engine::Object*)>;

    struct TemplateAssetInfo {
        int32_t refCount = 0;
        bool loaded = false;
        engine::ObjectRef obj;
        std::unique_ptr<std::vector<Handler>> handlers;  // made on first need
    };

    static void Load(const std::string& assetPath, bool loadImmediately, Handler handler);
    static void Remove(int32_t hash);
    static void Remove(const std::string& path);
    static bool IsFailedAssets(int32_t hashCode);
    static void Collect();
    static void SetUnloadImmediately(bool immediately);

    static int32_t HashOf(const std::string& path);
    static const TemplateAssetInfo* Find(const std::string& path);
    static int32_t AssetsCount();
};

}  // namespace vantor::GameWorld
