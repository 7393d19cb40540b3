#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vantor::assets {

// Builds the bundles of a content folder (see docs/packing.md):
//   Lua/**      -> "Lua/lua.vantor3d" and, for Lua/Include/**, "Lua/lua_include.vantor3d"
//   Assets/**   -> one bundle per folder (or per file in single-file folders) by the naming rules
//   Scenes/*    -> "res/scene_<name>.vantor3d"
// plus the manifest bundle "StreamingAssets" and the version bundle "version.vantor3d".
class BundlePacker {
public:
    struct Options {
        std::string contentDir;
        std::string outDir;
        std::string version = "1.0.0.0";
        // Called once per bundle written: index (1-based), total, bundle name.
        std::function<void(size_t, size_t, const std::string&)> progress;
    };
    struct Result {
        std::map<std::string, std::vector<std::string>> bundles;  // bundle name -> entry names
        std::map<std::string, std::vector<std::string>> dependencies;
        size_t files = 0;
        // Files of the content folder that are not packed (outside Lua/, Assets/ and the scenes
        // folder, other than settings.json), relative to it.
        std::vector<std::string> skipped;
    };

    // The file every pack writes into its output folder: a folder holding it may be replaced by
    // the next pack; any other folder that is not empty is refused.
    static constexpr const char* kOutputMarker = ".vantor-pack";
    static constexpr const char* kOutputMarkerText = "vantor-pack output: the next pack replaces this whole folder";

    // Throws vantor::Error with a clear message on unreadable input (including a link that leads
    // out of the content folder), a bad version text, two files that map to one entry name, or a
    // bundle name that would leave the output folder. The output folder is replaced as a whole,
    // and only when everything was written; an output that is, holds or lies inside the content
    // folder, or that is neither missing, empty nor an earlier pack's output, is refused before
    // anything is read or written.
    static Result Pack(const Options& options);

    // The entry name of a script file (path relative to Lua/, suffix kept), e.g. "Main.lua" ->
    // "_main.lua", "UI/Login/View.lua" -> "ui_login_view.lua".
    static std::string ScriptAssetName(const std::string& relativePath);
    static std::string TypeTagFor(const std::string& fileName);
    static bool IsValidVersion(const std::string& version);
};

}  // namespace vantor::assets
