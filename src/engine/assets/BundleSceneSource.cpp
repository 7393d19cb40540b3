#include "engine/assets/BundleSceneSource.h"

#include <string>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/ContentFolder.h"
#include "engine/assets/SceneFile.h"
#include "engine/core/Error.h"

namespace vantor::engine {
namespace {

std::pair<AssetBundle*, const BundleFile::Entry*> Find(std::string_view name) {
    for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles())
        if (const BundleFile::Entry* e = b->FindScene(name)) return {b, e};
    return {nullptr, nullptr};
}

}  // namespace

bool BundleSceneSource::Has(std::string_view name) { return Find(name).first != nullptr; }

SceneContent BundleSceneSource::Load(std::string_view name) {
    auto [bundle, entry] = Find(name);
    if (!bundle) throw ArgumentError("scene '" + std::string(name) + "' is in no open bundle");
    std::vector<uint8_t> bytes = bundle->ReadEntry(*entry);
    SceneContent c =
        SceneFile::Parse(std::string_view((const char*)bytes.data(), bytes.size()), bundle->name() + ":" + entry->name);
    c.name = entry->name;
    c.path = entry->name;
    return c;
}

void BundleSceneSource::Install() {
    SceneManager::SetSceneSource([](std::string_view n) -> SceneContent {
        if (Has(n) || ContentFolder::root().empty()) return Load(n);
        return ContentFolder::LoadScene(n);
    });
}

}  // namespace vantor::engine
