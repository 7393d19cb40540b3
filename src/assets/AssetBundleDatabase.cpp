#include "assets/AssetBundleDatabase.h"

#include "assets/AssetManager.h"
#include "framework/helpers/StringHelper.h"

namespace vantor::assets {

using CoreFoundation::StringHelper;

namespace {

std::string Flatten(std::string_view dir) {
    std::string s(dir);
    for (char& c : s)
        if (c == '\\' || c == '/') c = '_';
    return s;
}

}  // namespace

std::string AssetBundleDatabase::GetAssetBundleNameByAssetName(std::string_view assetName) {
    size_t cut = assetName.find_last_of("/\\");
    std::string_view dir = cut == std::string_view::npos ? std::string_view() : assetName.substr(0, cut);
    bool singleFile = false;
    for (const char* d : SingleFileAssetBundleDirs)
        if (StringHelper::IContains(dir, d)) {
            singleFile = true;
            break;
        }
    std::string name = "res/" + Flatten(dir);
    if (!singleFile) return StringHelper::ToLowerAscii(name + Suffix);
    if (name.back() != '_') name += '_';
    std::string_view file = cut == std::string_view::npos ? assetName : assetName.substr(cut + 1);
    size_t dot = file.rfind('.');
    if (dot != std::string_view::npos) file = file.substr(0, dot);
    return StringHelper::ToLowerAscii(name + std::string(file) + Suffix);
}

std::string AssetBundleDatabase::GetSceneABNameByName(std::string_view sceneName) {
    return "res/scene_" + StringHelper::ToLowerAscii(std::string(sceneName)) + Suffix;
}

AssetBundleInfo* AssetBundleDatabase::GetAssetBundleInfoByName(const std::string& assetBundleName) {
    int32_t id = AssetManager::AssetId(assetBundleName);
    auto& slot = bundleIdDict_[id];
    if (!slot) {
        slot = std::make_unique<AssetBundleInfo>();
        slot->id = id;
        slot->name = slot->AbsolutePath = assetBundleName;
    }
    return slot.get();
}

AssetBundleInfo* AssetBundleDatabase::GetBundleInfoByBundleId(int32_t bundleId) {
    auto it = bundleIdDict_.find(bundleId);
    return it == bundleIdDict_.end() ? nullptr : it->second.get();
}

AssetBundleInfo* AssetBundleDatabase::GetBundleInfoByAssetId(int32_t assetId) {
    auto it = assetIdDict_.find(assetId);
    return it == assetIdDict_.end() ? nullptr : it->second;
}

}  // namespace vantor::assets
