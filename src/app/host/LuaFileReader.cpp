/*
 * Turns a script path into file bytes by one of two routes: loose files in the search folders, or
 * text assets inside bundles. Read settles the suffix, then loadFromAssetBundle_ picks the route;
 * LoadTextAsset goes straight to the folders. The bundle route chooses a bundle by path prefix and
 * keeps the last asset with its path as a cache of one. Failures handled here come back as an
 * empty optional.
 */
#include "app/host/LuaFileReader.h"

#include <algorithm>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/RelativePath.h"
#include "engine/script/LuaFileUtils.h"
#include "framework/helpers/IOHelper.h"

namespace vantor::app {

using CoreFoundation::IOHelper;

LuaFileReader::LuaFileReader(BundleOpener opener) : simpleBundleLoader_(std::move(opener)) {}

// The two lists are parallel: index i pairs a prefix with its bundle, so they must grow and clear
// together.
void LuaFileReader::SetLuaPath2AssetBundle(const std::string& path, const std::string& assetBundle) {
    luaPaths_.push_back(path);
    luaAssetBundles_.push_back(assetBundle);
}

void LuaFileReader::ClearLuaPath2AssetBundle() {
    luaPaths_.clear();
    luaAssetBundles_.clear();
}

LuaFileReader::Bytes LuaFileReader::Read(std::string path, const char* suffix) {
    // The match is case-sensitive: "Main.LUA" becomes "Main.LUA.lua".
    if (!path.ends_with(suffix)) path += suffix;
    if (loadFromAssetBundle_) return LoadLuaAssetFromAssetBundle(path);
    return FindFile(path);
}

LuaFileReader::Bytes LuaFileReader::LoadLuaAsset(const std::string& path) { return Read(path, ".lua"); }
LuaFileReader::Bytes LuaFileReader::LoadLuaTextAsset(const std::string& path) { return Read(path, ".txt"); }
LuaFileReader::Bytes LuaFileReader::LoadTextAsset(const std::string& path) { return FindFile(path); }

LuaFileReader::Bytes LuaFileReader::FindFile(const std::string& name) {
    std::optional<std::string> rel = engine::NormalizeRelativePath(name);
    if (!rel) return std::nullopt;
    for (const std::string& folder : engine::LuaFileUtils::Instance().searchPaths()) {
        std::string file = IOHelper::Combine(folder, *rel);
        if (!IOHelper::Exists(file)) continue;
        try {
            std::vector<uint8_t> bytes = IOHelper::ReadAllBytes(file);
            return std::string(bytes.begin(), bytes.end());
        } catch (const std::exception&) {
            // A file that exists but can't be read ends the search; later folders aren't tried.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string LuaFileReader::AssetNameOf(const std::string& path) {
    std::string name = path;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    // Must come before the slashes are replaced, or "ui/view.lua" would lose its folder mark and
    // gain a leading '_'.
    if (name.find_first_of("/\\") == std::string::npos) name = "_" + name;
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

LuaFileReader::Bytes LuaFileReader::LoadLuaAssetFromAssetBundle(const std::string& path) {
    // A repeat of the same path is answered without opening a bundle.
    if (engine::TextAsset* held = fileTextAsset_.get(); held && fileTextPath_ == path)
        return std::string(held->bytes().begin(), held->bytes().end());
    // The default prefix is added only while no prefix is registered, so registering another one
    // first leaves it out.
    if (luaPaths_.empty()) SetLuaPath2AssetBundle(kDefaultPrefix, kDefaultPrefixBundle);
    std::string bundleName = kScriptBundle;
    // Walks backwards so the newest matching prefix wins; with no match the main script bundle
    // stays chosen.
    for (size_t i = luaPaths_.size(); i-- > 0;)
        if (path.starts_with(luaPaths_[i])) {
            bundleName = luaAssetBundles_[i];
            break;
        }
    engine::AssetBundle* bundle = simpleBundleLoader_ ? simpleBundleLoader_(bundleName) : nullptr;
    if (!bundle) return std::nullopt;
    std::string assetName = AssetNameOf(path);
    if (engine::TextAsset* held = fileTextAsset_.get()) {
        // Free the previous script from whichever open bundle decoded it.
        for (engine::AssetBundle* b : engine::AssetBundle::GetAllLoadedAssetBundles()) b->UnloadAsset(held);
    }
    // Cleared before loading, so a failed load leaves no old path paired with an unloaded asset.
    fileTextAsset_ = nullptr;
    fileTextPath_.clear();
    auto* asset = bundle->LoadAsset<engine::TextAsset>(assetName);
    if (!asset) return std::nullopt;
    fileTextAsset_ = asset;
    fileTextPath_ = path;
    return std::string(asset->bytes().begin(), asset->bytes().end());
}

}  // namespace vantor::app
