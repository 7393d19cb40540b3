#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::assets {

class IBundleProcessor;

// The record of one bundle, keyed by bundle id.
struct AssetBundleInfo {
    std::string AbsolutePath;
    std::string name;
    int32_t id = -1;
    uint8_t packageIndex = 0;
    int32_t size = 0;
    bool persistent = false;
    uint32_t crc = 0;
    int8_t processor = -1;
    int8_t decryptor = -1;
    std::vector<int32_t> assetIds;
    std::shared_ptr<IBundleProcessor> bundleProcessor;
};

// Derives the bundle that holds an asset or a scene from its path by fixed rules; the names are
// the bundle file names the packer writes and the loader opens. Caches one record per bundle id.
class AssetBundleDatabase {
public:
    static constexpr const char* SingleFileAssetBundleDirs[4] = {"UI/Panel", "Atlases", "SingleFile", "Music/Music"};
    static constexpr const char* Suffix = ".vantor3d";

    static std::string GetAssetBundleNameByAssetName(std::string_view assetName);
    static std::string GetSceneABNameByName(std::string_view sceneName);

    AssetBundleInfo* GetAssetBundleInfoByName(const std::string& assetBundleName);
    AssetBundleInfo* GetAssetABByAssetName(std::string_view assetName) {
        return GetAssetBundleInfoByName(GetAssetBundleNameByAssetName(assetName));
    }
    AssetBundleInfo* GetSceneABByName(std::string_view sceneName) {
        return GetAssetBundleInfoByName(GetSceneABNameByName(sceneName));
    }
    AssetBundleInfo* GetBundleInfoByBundleId(int32_t bundleId);
    AssetBundleInfo* GetBundleInfoByAssetId(int32_t assetId);

private:
    std::map<int32_t, std::unique_ptr<AssetBundleInfo>> bundleIdDict_;
    std::map<int32_t, AssetBundleInfo*> assetIdDict_;  // nothing fills it
};

}  // namespace vantor::assets
