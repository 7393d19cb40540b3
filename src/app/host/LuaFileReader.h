#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/TextAsset.h"
#include "engine/core/Ref.h"

namespace vantor::engine {
class AssetBundle;
}

namespace vantor::app {

// Turns a script path as scripts and the host use it ("Main", "UI/Login/View") into the bytes of
// that file: from the script bundles ("Lua/lua.vantor3d", "Lua/lua_include.vantor3d" and any
// registered prefix bundles) when the bundle switch is on, from loose files in the binding layer's
// search folders otherwise. Install LoadLuaAsset as Lua::FileReader. Main thread only.
//
// Bundles are opened through the opener given at construction: the game application passes the
// simple bundle loader's LoadBundleByName (the asset layer sits above this one). Without an
// opener every bundle read gives nothing.
class LuaFileReader {
public:
    using Bytes = std::optional<std::string>;
    using BundleOpener = std::function<engine::AssetBundle*(const std::string& bundleName)>;
    static constexpr const char* kDefaultPrefix = "Include";
    static constexpr const char* kDefaultPrefixBundle = "Lua/lua_include.vantor3d";
    static constexpr const char* kScriptBundle = "Lua/lua.vantor3d";

    explicit LuaFileReader(BundleOpener opener = {});

    void set_LoadFromAssetBundle(bool on) { loadFromAssetBundle_ = on; }
    // The newest registration of a prefix wins.
    void SetLuaPath2AssetBundle(const std::string& path, const std::string& assetBundle);
    void ClearLuaPath2AssetBundle();

    Bytes LoadLuaAsset(const std::string& path);  // ".lua" added unless present
    Bytes LoadLuaTextAsset(const std::string& path);  // ".txt" added unless present
    // A loose file of the search folders, as named; never from bundles.
    Bytes LoadTextAsset(const std::string& path);
    // `path` carries its suffix. Holds the one asset read last, until the next read replaces it.
    Bytes LoadLuaAssetFromAssetBundle(const std::string& path);

    // The asset name of a script path inside its bundle: lower case, '/' -> '_', and a '_' in
    // front when there is no folder part ("Main.lua" -> "_main.lua").
    static std::string AssetNameOf(const std::string& path);

private:
    Bytes Read(std::string path, const char* suffix);
    // The first search folder holding the file; nothing for names that would leave the folders.
    static Bytes FindFile(const std::string& name);

    std::vector<std::string> luaPaths_;
    std::vector<std::string> luaAssetBundles_;
    engine::Ref<engine::TextAsset> fileTextAsset_;
    std::string fileTextPath_;
    BundleOpener simpleBundleLoader_;
    bool loadFromAssetBundle_ = false;
};

}  // namespace vantor::app
