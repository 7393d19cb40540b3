#pragma once
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"

namespace vantor::assets {

// Builds the bundles of a content folder (see docs/packing.md):
//   Lua/**      -> "Lua/lua.vantor3d" and, for Lua/Include/**, "Lua/lua_include.vantor3d"
//   Assets/**   -> one bundle per folder (or per file in single-file folders) by the naming rules
//   scenes/**   -> "res/scene_<name>.vantor3d"
// plus the manifest bundle "StreamingAssets" and the version bundle "version.vantor3d".
// Every content file the client reads with a reader of its own (settings, scenes, prefabs,
// shaders, shader variant collections, materials, navigation meshes) is read with that reader
// first; a file it refuses refuses the pack.
class BundlePacker {
public:
    struct Options {
        std::string contentDir;
        std::string outDir;
        std::string version = "1.0.0.0";
        // Called once per bundle written: index (1-based), total, bundle name.
        std::function<void(size_t, size_t, const std::string&)> progress;
        // The states the content is read in: a runtime of its own, made for the checks and dropped
        // before anything is written, so the caller's scene, tags and layers stay untouched. Empty:
        // the engine's, the framework's and this layer's; the packer tool gives the client's whole
        // list, whose component types it registers. Scenes and prefabs name component types, so
        // the caller registers the types the client would.
        std::span<const engine::StateList> checkStates;
        // Off only where the client's component types cannot be registered (a test of a layer
        // below the client packing the client's own content); the tool always checks.
        bool checkContent = true;
    };
    struct Result {
        std::map<std::string, std::vector<std::string>> bundles;  // bundle name -> entry names
        std::map<std::string, std::vector<std::string>> dependencies;
        size_t files = 0;
        // Video files (Video/...), copied as they are into the output's Video/ folder, where the
        // video widget finds them by name.
        std::vector<std::string> videos;
        // Files of the content folder that are not packed (outside Lua/, Assets/, scenes/ and
        // Video/, other than settings.json and Resources/), relative to it.
        std::vector<std::string> skipped;
        // The folders and files read from the content folder itself at run time, not packed:
        // "settings.json" and "Resources/" when present.
        std::vector<std::string> keptInContent;
    };

    // Content files the client's readers refuse: one "<file>:<line>: <reason>" per file, every
    // refused file of the pack (what() lists them one per line).
    class ContentError : public Error {
    public:
        explicit ContentError(std::vector<std::string> problems);
        const std::vector<std::string>& problems() const { return problems_; }

    private:
        std::vector<std::string> problems_;
    };

    // The one spelling of the scenes folder: the client reads <content>/scenes/.
    static constexpr const char* kScenesFolder = "scenes";

    // The file every pack writes into its output folder: a folder holding it may be replaced by
    // the next pack; any other folder that is not empty is refused.
    static constexpr const char* kOutputMarker = ".vantor-pack";
    static constexpr const char* kOutputMarkerText = "vantor-pack output: the next pack replaces this whole folder";

    // Throws vantor::Error with a clear message on unreadable input (including a link that leads
    // out of the content folder), a bad version text, two files that map to one entry name, a
    // bundle name that would leave the output folder, or a scenes folder spelled other than
    // "scenes"; ContentError when a reader refuses a content file. The output folder is replaced as a whole,
    // and only when everything was written; an output that is, holds or lies inside the content
    // folder, or that is neither missing, empty nor an earlier pack's output, is refused before
    // anything is read or written; nothing is written unless every file is read.
    static Result Pack(const Options& options);

    // The entry name of a script file (path relative to Lua/, suffix kept), e.g. "Main.lua" ->
    // "_main.lua", "UI/Login/View.lua" -> "ui_login_view.lua".
    static std::string ScriptAssetName(const std::string& relativePath);
    static std::string TypeTagFor(const std::string& fileName);
    static bool IsValidVersion(const std::string& version);
};

}  // namespace vantor::assets
