#pragma once
#include <string_view>

#include "engine/scene/SceneManager.h"

namespace vantor::engine {

// Scenes from open bundles: a scene entry of any open bundle, by name (exact, then ignoring
// ASCII case). Install makes SceneManager look in the open bundles first and then, when one is
// mounted, in the content folder.
class BundleSceneSource {
public:
    static bool Has(std::string_view name);
    // ArgumentError when no open bundle holds the scene; FormatError for a bad scene entry.
    static SceneContent Load(std::string_view name);
    static void Install();
};

}  // namespace vantor::engine
