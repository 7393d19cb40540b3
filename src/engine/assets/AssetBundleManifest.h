#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace vantor::engine {

// Every bundle of one root folder and its direct dependencies, stored as the asset
// "AssetBundleManifest" of the folder's manifest bundle ("StreamingAssets").
class AssetBundleManifest : public Object {
    VANTOR_OBJECT(AssetBundleManifest, Object)
public:
    struct Record {
        std::string name;
        std::vector<std::string> dependencies;  // direct, in build order
    };

    std::vector<std::string> GetAllAssetBundles() const;
    std::vector<std::string> GetDirectDependencies(const std::string& bundle) const;
    // Direct and indirect, depth first, each once, dependencies before their dependants; cycles stop.
    std::vector<std::string> GetAllDependencies(const std::string& bundle) const;

    void Add(std::string bundle, std::vector<std::string> dependencies);
    const std::vector<Record>& records() const { return records_; }

    // JSON text: {"bundles":[{"name":"res/a.vantor3d","dependencies":["res/b.vantor3d"]}]}
    std::vector<uint8_t> ToBytes() const;
    static std::unique_ptr<AssetBundleManifest> FromBytes(const std::vector<uint8_t>& bytes);

private:
    const Record* Find(const std::string& name) const;
    std::vector<Record> records_;
};

}  // namespace vantor::engine
