#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Error.h"

namespace vantor::engine {
class AssetBundle;
class Object;
}  // namespace vantor::engine

namespace vantor::assets {

enum class BundleLoadMethod : int32_t { Default = 0, FromCache = 1, FromFile = 2, FromMemory = 3 };

class IBundleProcessor {
public:
    virtual ~IBundleProcessor() = default;
    virtual void ProcessBundle(engine::AssetBundle* bundle) = 0;
    virtual engine::Object* ProcessAsset(const std::string& name, engine::Object* asset) = 0;
};
class IBundleDecryptor {
public:
    virtual ~IBundleDecryptor() = default;
    virtual std::vector<uint8_t> Decrypt(const std::vector<uint8_t>& bytes) = 0;
};
class IBundleEncryptor {
public:
    virtual ~IBundleEncryptor() = default;
    virtual std::vector<uint8_t> Encrypt(const std::vector<uint8_t>& bytes) = 0;
};

// A 128-bit hash, parsed from hexadecimal text (the digits in text order; missing digits are 0,
// anything that is not a hex digit ends the parse).
struct Hash128 {
    std::array<uint8_t, 16> bytes{};
    static Hash128 Parse(std::string_view hex);
    bool operator==(const Hash128&) const = default;
};

// One asset of the manifest.
class AssetInfo {
public:
    std::string assetPath;
    std::string assetPathInBundle;
    std::vector<int32_t> dependencies;
    int32_t id = -1;

    int32_t Id() const { return id; }
    const std::string& AssetPath() const { return assetPath; }
    const std::string& AssetPathInBundle() const { return fullAssetPathInBundle_; }
    const std::vector<AssetInfo*>& Dependencies() const { return dependencyInfos_; }

    void Prepare();
    void Initialize(const std::string& rootPath, const std::map<int32_t, AssetInfo*>& assetInfoDict);

private:
    std::vector<AssetInfo*> dependencyInfos_;
    std::string fullAssetPathInBundle_;
};

// One bundle of the manifest.
class BundleInfo {
public:
    std::string AbsolutePath;
    std::string AbsoluteUrl;
    std::string name;
    uint8_t packageIndex = 0;
    std::string version;
    int32_t size = 0;
    bool persistent = false;
    uint32_t crc = 0;
    int8_t processor = -1;
    int8_t decryptor = -1;
    BundleLoadMethod loadMethod = BundleLoadMethod::Default;
    std::vector<int32_t> assetIds;
    int32_t id = -1;

    int32_t Id() const { return id; }
    const Hash128& Version() const { return hash128_; }
    IBundleProcessor* Processor() const { return bundleProcessor_.get(); }
    IBundleDecryptor* Encryptor() const { return bundleDecryptor_.get(); }
    // By path hash, so any path with the same hash counts as contained.
    bool ContainAsset(std::string_view assetPath) const;

    void Prepare();
    void Initialize(std::map<int32_t, BundleInfo*>& assetIdDict,
                    const std::vector<std::shared_ptr<IBundleProcessor>>& processors,
                    const std::vector<std::shared_ptr<IBundleDecryptor>>& decryptors);

private:
    Hash128 hash128_;
    std::shared_ptr<IBundleProcessor> bundleProcessor_;
    std::shared_ptr<IBundleDecryptor> bundleDecryptor_;
};

// A manifest of bundles, the assets inside them and their dependencies, with the folders
// (packages) the bundles live in. Fill the records, then Prepare and Initialize once; lookups
// answer null for ids that are not filed. Nothing in the client loads one today; it is the base
// for a manifest-driven loader. Data errors are logged and the record is skipped, except
// repeated ids, which stop Initialize with an InvalidOperationError.
class BundleDatabase {
public:
    static constexpr const char* Ext = ".bundle";
    static constexpr const char* DatabaseName = "database";
    static constexpr const char* DatabasePath = "database.bundle";
    static constexpr const char* VersionPath = "version.txt";

    std::vector<std::string> packagePaths;
    std::vector<std::string> processors;  // type names
    std::vector<std::string> decryptors;  // type names
    std::vector<int32_t> basics;
    std::vector<int32_t> preloads;
    std::vector<BundleInfo> bundleInfos;
    std::vector<AssetInfo> assetInfos;

    // Instances by index; nothing turns the type names into instances, so a bundle that names
    // one logs a data error unless the owner fills these before Initialize.
    std::vector<std::shared_ptr<IBundleProcessor>> IProcessors;
    std::vector<std::shared_ptr<IBundleDecryptor>> IDecryptors;

    void Prepare();
    void Initialize();

    BundleInfo* GetBundleInfoByBundleId(int32_t bundleId) const;
    BundleInfo* GetBundleInfoByAssetId(int32_t assetId) const;
    AssetInfo* GetAssetInfoByAssetId(int32_t assetId) const;
    AssetInfo* GetAssetInfoByAssetPath(std::string_view assetPath) const;

private:
    std::map<int32_t, BundleInfo*> bundleIdDict_;
    std::map<int32_t, BundleInfo*> assetIdDict_;
    std::map<int32_t, AssetInfo*> assetInfoDict_;
};

}  // namespace vantor::assets
