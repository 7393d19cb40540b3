#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace vantor::engine {

struct TypeInfo;

// Turns the bytes of a bundle entry into an engine asset, by the entry's type tag. The engine
// registers "TextAsset" and "AssetBundleManifest"; content readers (prefabs, meshes, ...) add theirs.
class AssetDecoders {
public:
    using Decoder = std::function<std::unique_ptr<Object>(const std::string& name, std::vector<uint8_t> bytes)>;
    struct Entry {
        Decoder decode;
        const TypeInfo* type = nullptr;  // the class the decoder makes
        // Scene nodes (prefab templates) belong to the scene layer once made: the holder keeps a
        // handle, and destroys them with DestroyImmediate instead of deleting them.
        bool sceneOwned = false;
    };
    static void Register(std::string typeTag, const TypeInfo& type, Decoder d, bool sceneOwned = false);
    static const Entry* Find(std::string_view typeTag);
    // Runs the decoder: a plain asset goes to `owned`, a scene-owned one to the scene layer; the
    // handle names it either way (null when the decoder made nothing). Throws what the decoder throws.
    static ObjectRef Decode(const Entry& d, const std::string& name, std::vector<uint8_t> bytes,
                            std::unique_ptr<Object>& owned);
};

}  // namespace vantor::engine
