#include "assets/BundleDatabase.h"

#include <algorithm>

#include "assets/AssetManager.h"
#include "framework/helpers/IOHelper.h"
#include "framework/log/Log.h"

namespace vantor::assets {

using CoreFoundation::IOHelper;
using CoreFoundation::Log;

Hash128 Hash128::Parse(std::string_view hex) {
    Hash128 h;
    for (size_t i = 0; i < hex.size() && i < 32; ++i) {
        char c = hex[i];
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (v < 0) break;
        h.bytes[i / 2] |= uint8_t(i % 2 == 0 ? v << 4 : v);
    }
    return h;
}

void AssetInfo::Prepare() { id = AssetManager::AssetId(assetPath); }

void AssetInfo::Initialize(const std::string& rootPath, const std::map<int32_t, AssetInfo*>& assetInfoDict) {
    if (assetPathInBundle.empty()) fullAssetPathInBundle_ = IOHelper::Combine(rootPath, assetPath);
    else if (assetPathInBundle.starts_with("assets")) fullAssetPathInBundle_ = assetPathInBundle;
    else fullAssetPathInBundle_ = IOHelper::Combine(rootPath, assetPathInBundle);
    dependencyInfos_.clear();
    for (int32_t dep : dependencies) {
        auto it = assetInfoDict.find(dep);
        if (it == assetInfoDict.end()) Log::ErrorFormat("Asset {0} can not find dependency: {1}", assetPath, dep);
        else dependencyInfos_.push_back(it->second);
    }
}

bool BundleInfo::ContainAsset(std::string_view assetPath) const {
    int32_t id = AssetManager::AssetId(assetPath);
    return std::find(assetIds.begin(), assetIds.end(), id) != assetIds.end();
}

void BundleInfo::Prepare() {
    id = AssetManager::AssetId(name);
    hash128_ = Hash128::Parse(version);
}

void BundleInfo::Initialize(std::map<int32_t, BundleInfo*>& assetIdDict,
                            const std::vector<std::shared_ptr<IBundleProcessor>>& processors,
                            const std::vector<std::shared_ptr<IBundleDecryptor>>& decryptors) {
    if (processor >= 0) {
        if (size_t(processor) < processors.size()) bundleProcessor_ = processors[size_t(processor)];
        else Log::ErrorFormat("The processor data error: {0}", name);
    }
    if (decryptor >= 0) {
        if (size_t(decryptor) < decryptors.size()) bundleDecryptor_ = decryptors[size_t(decryptor)];
        else Log::ErrorFormat("The decryptor data error: {0}", name);
    }
    for (int32_t asset : assetIds)
        if (!assetIdDict.emplace(asset, this).second)
            Log::ErrorFormat("The asset[{0}] already exist: {1}", asset, name);
}

void BundleDatabase::Prepare() {
    for (BundleInfo& b : bundleInfos) b.Prepare();
}

void BundleDatabase::Initialize() {
    for (std::string& p : packagePaths) {
        if (p.empty()) continue;
        p = IOHelper::AdjustPath(p);
        if (!IOHelper::LastIsSlash(p)) p += '/';
    }
    bundleIdDict_.clear();
    assetIdDict_.clear();
    assetInfoDict_.clear();
    for (BundleInfo& b : bundleInfos) {
        auto [it, inserted] = bundleIdDict_.emplace(b.id, &b);
        if (!inserted)
            throw InvalidOperationError("An item with the same key has already been added: bundles '" +
                                        it->second->name + "' and '" + b.name + "'");
    }
    for (BundleInfo& b : bundleInfos) b.Initialize(assetIdDict_, IProcessors, IDecryptors);
    for (AssetInfo& a : assetInfos) {
        a.Prepare();
        auto [it, inserted] = assetInfoDict_.emplace(a.id, &a);
        if (!inserted)
            throw InvalidOperationError("An item with the same key has already been added: assets '" +
                                        it->second->assetPath + "' and '" + a.assetPath + "'");
    }
    for (AssetInfo& a : assetInfos) {
        auto it = assetIdDict_.find(a.id);
        if (it == assetIdDict_.end()) {
            Log::ErrorFormat("Can not find the bundle info for the asset: {0}", a.id);
            continue;
        }
        BundleInfo* b = it->second;
        if (b->packageIndex >= packagePaths.size()) {
            Log::ErrorFormat("The packet index is out of range in the package path array: {0}", b->name);
            continue;
        }
        a.Initialize(packagePaths[b->packageIndex], assetInfoDict_);
    }
}

BundleInfo* BundleDatabase::GetBundleInfoByBundleId(int32_t bundleId) const {
    auto it = bundleIdDict_.find(bundleId);
    return it == bundleIdDict_.end() ? nullptr : it->second;
}

BundleInfo* BundleDatabase::GetBundleInfoByAssetId(int32_t assetId) const {
    auto it = assetIdDict_.find(assetId);
    return it == assetIdDict_.end() ? nullptr : it->second;
}

AssetInfo* BundleDatabase::GetAssetInfoByAssetId(int32_t assetId) const {
    auto it = assetInfoDict_.find(assetId);
    return it == assetInfoDict_.end() ? nullptr : it->second;
}

AssetInfo* BundleDatabase::GetAssetInfoByAssetPath(std::string_view assetPath) const {
    return GetAssetInfoByAssetId(AssetManager::AssetId(assetPath));
}

}  // namespace vantor::assets
