/*
 * Turns layer names into single-bit masks and remembers the named ones. Each named accessor passes
 * its slot to Get, which fills an empty cache entry through MaskOf and returns the stored value on
 * later calls. MaskOf and MaskOfLayer bypass the cache and work out the bit on each call.
 */
#include "world/LayerHelper.h"

#include <array>
#include <optional>

#include "engine/core/RuntimeState.h"
#include "engine/scene/TagManager.h"

namespace vantor::GameWorld {

namespace {
// The slots index both kNames and the cache, so their order must match kNames, and kCount must
// stay last because it sizes both arrays.
enum Slot {
    kEverything,
    kDefault,
    kNpc,
    kMonster,
    kPlayer,
    kTerrain,
    kItem,
    kUI,
    kBuilding,
    kTile,
    kEffect,
    kVirtual,
    kDistort,
    kCount
};
constexpr const char* kNames[kCount] = {"Everything", "Default",  "Npc",  "Monster", "Player",  "Terrain", "Item",
                                        "UI",         "Building", "Tile", "Effect",  "Virtual", "Distort"};
// The masks, computed from the engine's layer names at first use.
struct LayerHelperState {
    std::array<std::optional<int32_t>, kCount> masks;
};

engine::StateSlot<LayerHelperState> layerHelperState;

std::array<std::optional<int32_t>, kCount>& Cache() { return layerHelperState.Get("LayerHelper").masks; }
// An empty optional marks a mask not yet computed, so no mask value has to be set aside for that.
int32_t Get(Slot s) {
    auto& c = Cache()[s];
    if (!c) c = LayerHelper::MaskOf(kNames[s]);
    return *c;
}
}  // namespace

VANTOR_STATE(kLayerHelperState, "LayerHelper", layerHelperState);

int32_t LayerHelper::MaskOfLayer(int layer) {
    // -1 mod 32 is 31 here (not -1 as with %), so an unknown name keeps bit 31.
    uint32_t bit = uint32_t(layer) & 31u;
    // Layer 5 gives 32, layer 33 wraps to bit 1 and gives 2, and layer 31 gives the lowest
    // int32_t.
    return int32_t(uint32_t(1) << bit);
}

int32_t LayerHelper::MaskOf(std::string_view layerName) {
    return MaskOfLayer(engine::TagManager::NameToLayer(layerName));
}

int32_t LayerHelper::Everything() { return Get(kEverything); }
int32_t LayerHelper::Default() { return Get(kDefault); }
int32_t LayerHelper::Npc() { return Get(kNpc); }
int32_t LayerHelper::Monster() { return Get(kMonster); }
int32_t LayerHelper::Player() { return Get(kPlayer); }
int32_t LayerHelper::Terrain() { return Get(kTerrain); }
int32_t LayerHelper::Item() { return Get(kItem); }
int32_t LayerHelper::UI() { return Get(kUI); }
int32_t LayerHelper::Building() { return Get(kBuilding); }
int32_t LayerHelper::Tile() { return Get(kTile); }
int32_t LayerHelper::Effect() { return Get(kEffect); }
int32_t LayerHelper::Virtual() { return Get(kVirtual); }
int32_t LayerHelper::Distort() { return Get(kDistort); }

}  // namespace vantor::GameWorld
