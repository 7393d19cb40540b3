#include "engine/scene/TagManager.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::engine {
namespace {

struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Names {
    std::array<std::string, TagManager::kLayerCount> layers;
    std::vector<std::string> tags;
    // Tag name -> index in `tags`: a settings file may define many thousands.
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> tagIndex;
    Names() { Defaults(); }
    void Defaults() {
        layers = {};
        layers[0] = "Default";
        layers[1] = "TransparentFX";
        layers[2] = "Ignore Raycast";
        layers[4] = "Water";
        layers[5] = "UI";
        tags.assign(TagManager::kBuiltInTags.begin(), TagManager::kBuiltInTags.end());
        tagIndex.clear();
        for (size_t i = 0; i < tags.size(); ++i) tagIndex.emplace(tags[i], int(i));
    }
};

StateSlot<Names> tagNames;

Names& names() { return tagNames.Get("Tags"); }

}  // namespace

VANTOR_STATE(kTagState, "Tags", tagNames);

VANTOR_DEFINE_STATIC_LIBRARY(LayerMask, "LayerMask")
void LayerMask::Bind(ClassBuilder<void>& b) {
    b.StaticMethod("NameToLayer", [](const std::string& n) { return TagManager::NameToLayer(n); })
        .StaticMethod("LayerToName", [](int l) { return TagManager::LayerToName(l); })
        .StaticMethod("GetMask", [](std::vector<std::string> names) {
            int mask = 0;
            for (auto& n : names)
                if (int l = TagManager::NameToLayer(n); l >= 0) mask |= 1 << l;
            return mask;
        });
}

int TagManager::NameToLayer(std::string_view name) {
    if (name.empty()) return -1;
    auto& l = names().layers;
    for (int i = 0; i < kLayerCount; ++i)
        if (l[i] == name) return i;
    return -1;
}

std::string TagManager::LayerToName(int layer) {
    if (layer < 0 || layer >= kLayerCount) return {};
    return names().layers[layer];
}

void TagManager::SetLayerName(int layer, std::string name) {
    if (layer < 0 || layer >= kLayerCount) throw ArgumentError("layer " + std::to_string(layer) + " is outside 0-31");
    names().layers[layer] = std::move(name);
}

bool TagManager::IsTagDefined(std::string_view tag) { return TagToIndex(tag) >= 0; }

int TagManager::TagToIndex(std::string_view tag) {
    auto& idx = names().tagIndex;
    auto it = idx.find(tag);
    return it == idx.end() ? -1 : it->second;
}

void TagManager::AddTag(std::string tag) {
    if (tag.empty()) throw ArgumentError("a tag cannot be empty");
    Names& n = names();
    if (n.tagIndex.emplace(tag, int(n.tags.size())).second) n.tags.push_back(std::move(tag));
}

const std::vector<std::string>& TagManager::tags() { return names().tags; }

void TagManager::Reset() { names().Defaults(); }

int LayerMask::GetMask(std::initializer_list<std::string_view> list) {
    int mask = 0;
    for (auto n : list)
        if (int l = TagManager::NameToLayer(n); l >= 0) mask |= 1 << l;
    return mask;
}

}  // namespace vantor::engine
