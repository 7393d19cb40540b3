#pragma once
#include <cstdint>
#include <string_view>

namespace vantor::GameWorld {

// Layer masks by name, each computed once from the project's layer numbers. A name the project
// does not define has layer -1, which lands on bit 31.
struct LayerHelper {
    static int32_t Everything();
    static int32_t Default();
    static int32_t Npc();
    static int32_t Monster();
    static int32_t Player();
    static int32_t Terrain();
    static int32_t Item();
    static int32_t UI();
    static int32_t Building();
    static int32_t Tile();
    static int32_t Effect();
    static int32_t Virtual();
    static int32_t Distort();

    // 1 << (layer mod 32), shifted unsigned so that bit 31 is well defined.
    static int32_t MaskOf(std::string_view layerName);
    static int32_t MaskOfLayer(int layer);
};

}  // namespace vantor::GameWorld
