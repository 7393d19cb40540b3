#include "engine/assets/AssetBundleManifest.h"

#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

VANTOR_DEFINE_TYPE(AssetBundleManifest, "AssetBundleManifest")
void AssetBundleManifest::Bind(ClassBuilder<AssetBundleManifest>& b) {
    b.Method("GetAllAssetBundles", &AssetBundleManifest::GetAllAssetBundles)
        .Method("GetAllDependencies", &AssetBundleManifest::GetAllDependencies)
        .Method("GetDirectDependencies", &AssetBundleManifest::GetDirectDependencies);
}

const AssetBundleManifest::Record* AssetBundleManifest::Find(const std::string& n) const {
    for (auto& r : records_)
        if (r.name == n) return &r;
    return nullptr;
}

void AssetBundleManifest::Add(std::string bundle, std::vector<std::string> dependencies) {
    for (auto& r : records_)
        if (r.name == bundle) {
            r.dependencies = std::move(dependencies);
            return;
        }
    records_.push_back({std::move(bundle), std::move(dependencies)});
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> out;
    for (auto& r : records_) out.push_back(r.name);
    return out;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(const std::string& bundle) const {
    const Record* r = Find(bundle);
    return r ? r->dependencies : std::vector<std::string>{};
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(const std::string& bundle) const {
    std::vector<std::string> out;
    std::set<std::string> visited{bundle};
    std::function<void(const std::string&)> walk = [&](const std::string& n) {
        const Record* r = Find(n);
        if (!r) return;
        for (auto& d : r->dependencies) {
            if (!visited.insert(d).second) continue;
            walk(d);
            out.push_back(d);
        }
    };
    walk(bundle);
    return out;
}

std::vector<uint8_t> AssetBundleManifest::ToBytes() const {
    nlohmann::json j;
    j["bundles"] = nlohmann::json::array();
    for (auto& r : records_) j["bundles"].push_back({{"name", r.name}, {"dependencies", r.dependencies}});
    std::string s = j.dump(1);
    return {s.begin(), s.end()};
}

std::unique_ptr<AssetBundleManifest> AssetBundleManifest::FromBytes(const std::vector<uint8_t>& bytes) {
    auto m = std::make_unique<AssetBundleManifest>();
    nlohmann::json j = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("bundles") || !j["bundles"].is_array())
        throw FormatError("malformed bundle manifest");
    for (auto& b : j["bundles"]) {
        if (!b.is_object() || !b.contains("name") || !b["name"].is_string())
            throw FormatError("malformed bundle manifest entry");
        std::vector<std::string> deps;
        if (b.contains("dependencies")) {
            if (!b["dependencies"].is_array()) throw FormatError("malformed bundle manifest dependencies");
            for (auto& d : b["dependencies"]) {
                if (!d.is_string()) throw FormatError("malformed bundle manifest dependency");
                deps.push_back(d.get<std::string>());
            }
        }
        m->Add(b["name"].get<std::string>(), std::move(deps));
    }
    return m;
}

}  // namespace vantor::engine
