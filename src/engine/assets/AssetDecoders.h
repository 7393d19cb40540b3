#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"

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
    };
    static void Register(std::string typeTag, const TypeInfo& type, Decoder d);
    static const Entry* Find(std::string_view typeTag);
};

}  // namespace vantor::engine
