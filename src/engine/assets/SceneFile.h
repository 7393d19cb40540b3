#pragma once
#include <span>
#include <string>
#include <string_view>

#include "engine/scene/SceneManager.h"

namespace vantor::engine {

class GameObject;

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
};

}  // namespace vantor::engine
