#pragma once
#include <string>
#include <string_view>

#include "engine/assets/SettingsFile.h"
#include "engine/scene/SceneManager.h"

namespace vantor::engine {

// A content folder on disk: settings.json and scenes/<name>.scene.json (prefabs/ beside them).
// Mounting reads and applies the settings and makes SceneManager load scenes from the folder.
class ContentFolder {
public:
    // FormatError for a bad settings file, ArgumentError when the folder does not exist.
    static ContentSettings Mount(const std::string& root);
    static const std::string& root();

    // A scene name ("Main", "levels/Cave") or a path relative to the folder ("scenes/Main.scene.json")
    // to a file inside the folder. ArgumentError for names that leave the folder or do not exist.
    static std::string ResolveScene(std::string_view nameOrPath);
    // The scene source Mount installs.
    static SceneContent LoadScene(std::string_view nameOrPath);
};

}  // namespace vantor::engine
