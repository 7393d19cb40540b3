#include "engine/assets/ContentFolder.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "engine/assets/SceneFile.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"

namespace vantor::engine {
namespace {

namespace fs = std::filesystem;

struct ContentFolderState {
    std::string root;  // empty: none mounted
};

StateSlot<ContentFolderState> contentFolder;

std::string& Root() { return contentFolder.Get("ContentFolder").root; }

}  // namespace

VANTOR_STATE(kContentFolderState, "ContentFolder", contentFolder);

ContentSettings ContentFolder::Mount(const std::string& root) {
    std::error_code ec;
    fs::path canon = fs::weakly_canonical(fs::path(root), ec);
    if (ec || !fs::is_directory(canon)) throw ArgumentError("content folder '" + root + "' does not exist");
    fs::path settingsPath = canon / "settings.json";
    ContentSettings s;
    if (fs::exists(settingsPath)) s = SettingsFile::Read(settingsPath.string());
    s.Apply();
    Root() = canon.string();
    SceneManager::SetSceneSource([](std::string_view n) { return ContentFolder::LoadScene(n); });
    return s;
}

const std::string& ContentFolder::root() { return Root(); }

std::string ContentFolder::ResolveScene(std::string_view nameOrPath) {
    if (Root().empty()) throw InvalidOperationError("no content folder is mounted");
    std::string n(nameOrPath);
    if (n.empty()) throw ArgumentError("a scene name is empty");
    if (n.find('\0') != std::string::npos || n.find('\\') != std::string::npos)
        throw ArgumentError("scene name '" + n + "' holds a character names may not use");
    fs::path rel(n);
    if (rel.is_absolute()) throw ArgumentError("scene '" + n + "' must be named relative to the content folder");
    bool isPath = n.size() > 5 && n.ends_with(".json");
    fs::path root(Root());
    fs::path p = isPath ? root / rel : root / "scenes" / (n + ".scene.json");
    std::error_code ec;
    if (!isPath && n.find('/') == std::string::npos && !fs::exists(p, ec)) {
        // A bare name also finds the scene in a subfolder of scenes/ (the first in path order).
        std::vector<fs::path> found;
        for (auto it = fs::recursive_directory_iterator(root / "scenes", ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec) && it->path().filename() == n + ".scene.json") found.push_back(it->path());
        std::sort(found.begin(), found.end());
        if (!found.empty()) p = found.front();
        ec.clear();
    }
    fs::path canon = fs::weakly_canonical(p, ec);
    if (ec) throw ArgumentError("scene '" + n + "' cannot be found");
    // The resolved file must stay inside the content folder (".." and links out are refused).
    auto [rootEnd, _] = std::mismatch(root.begin(), root.end(), canon.begin(), canon.end());
    if (rootEnd != root.end()) throw ArgumentError("scene '" + n + "' is outside the content folder");
    if (!fs::is_regular_file(canon)) throw ArgumentError("scene '" + n + "' does not exist in " + Root());
    return canon.string();
}

SceneContent ContentFolder::LoadScene(std::string_view nameOrPath) {
    std::string path = ResolveScene(nameOrPath);
    SceneContent c = SceneFile::Read(path);
    // Scenes keep the name they are loaded by; the path is relative to the folder.
    c.path = fs::relative(path, Root()).generic_string();
    return c;
}

}  // namespace vantor::engine
