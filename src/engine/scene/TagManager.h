#pragma once
#include "engine/core/TypeHooks.h"
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::engine {

// Layer names (0-31) and tags, set from the content's settings file. Unknown names map to -1.
class TagManager {
public:
    static constexpr int kLayerCount = 32;
    // The tags every game has, in their index order.
    static constexpr std::array<std::string_view, 7> kBuiltInTags = {
        "Untagged", "Respawn", "Finish", "EditorOnly", "MainCamera", "Player", "GameController"};
    static int NameToLayer(std::string_view name);
    static std::string LayerToName(int layer);  // empty when unnamed or out of range
    static void SetLayerName(int layer, std::string name);
    static bool IsTagDefined(std::string_view tag);
    // Index of a tag in the defined list ("Untagged" is 0), or -1.
    static int TagToIndex(std::string_view tag);
    static void AddTag(std::string tag);  // constant time: tags are indexed by name
    static const std::vector<std::string>& tags();
    // The built-in layers and tags only.
    static void Reset();
};

// A layer mask value (bit n is layer n) and the layer helpers.
struct TypeInfo;

struct LayerMask {
    int32_t value = 0;
    constexpr LayerMask() = default;
    constexpr explicit LayerMask(int32_t mask) : value(mask) {}
    bool operator==(const LayerMask&) const = default;

    VANTOR_STATIC_LIBRARY()  // the script library
    static int NameToLayer(std::string_view name) { return TagManager::NameToLayer(name); }
    static std::string LayerToName(int layer) { return TagManager::LayerToName(layer); }
    // Mask of the named layers; unknown names are skipped.
    static int GetMask(std::initializer_list<std::string_view> names);
};

}  // namespace vantor::engine
