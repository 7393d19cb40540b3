#pragma once
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "engine/scene/SceneManager.h"

namespace vantor::engine {

class GameObject;
class Object;
struct TypeInfo;

// Scene and prefab files (JSON, see docs/content-format.md): a tree of game objects with their
// transforms and components, every component field by its registered name, references to objects
// of the same file by local id. Read and written through the type registry.
class SceneFile {
public:
    static constexpr const char* kSceneFormat = "vantor-scene";
    static constexpr const char* kPrefabFormat = "vantor-prefab";
    static constexpr int kVersion = 1;

    // The whole file is built detached before the caller attaches it; on any fault nothing is
    // left behind and FormatError says "<file>:<line>: <reason>".
    static SceneContent Read(const std::string& path);
    static SceneContent Parse(std::string_view text, const std::string& fileName);
    // A prefab: one detached root (free it with DestroyImmediate).
    static GameObject* ReadPrefab(const std::string& path);

    // The subtrees of `roots`, in order. References to objects outside them are written as null.
    static std::string Write(std::span<GameObject* const> roots, std::string_view sceneName,
                             std::string_view format = kSceneFormat);
    static void Save(const std::string& path, std::span<GameObject* const> roots, std::string_view sceneName,
                     std::string_view format = kSceneFormat);

    // Finds the asset an object field names with {"asset": "<path>"}; null when there is none.
    // The asset layer installs its loader; without a resolver (the packer's check) such fields
    // read as null. Referenced assets are owned by whoever loaded them, not by the file's objects.
    using AssetResolver = std::function<Object*(const std::string& path, const TypeInfo* type)>;
    static void SetAssetResolver(AssetResolver resolver);
};

}  // namespace vantor::engine
