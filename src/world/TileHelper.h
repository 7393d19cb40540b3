#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/TypeHooks.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/script/LuaState.h"

namespace vantor::GameWorld {

// The 24-byte head of a terrain tile file (little-endian); `size` tile bytes follow it.
struct TerrainFileHeader {
    uint32_t size = 0;
    uint16_t mapId = 0;
    uint16_t colCells = 0;
    uint16_t rowCells = 0;
    int32_t cellSize = 0;
    int32_t centerX = 0;
    int32_t centerY = 0;

    static constexpr size_t kSize = 24;
    // The all-zero header when the bytes are fewer than kSize.
    static TerrainFileHeader FromBytes(const uint8_t* data, size_t length);
};

// The current scene's ground tiles: a grid (by default 500 x 500 half-metre tiles around the world
// origin), one flag byte each, and the weather and safe-area events the local player's moves raise.
class TileHelper {
    VANTOR_STATIC_LIBRARY()
public:
    static constexpr std::array<uint8_t, 8> BlockTypeVals = {1, 2, 4, 8, 16, 32, 64, 128};
    // The grid, in centimetres: tile size, tile counts and the origin's corner. The scripts set it
    // per scene (Scene.InitTileInfo).
    struct Grid {
        int32_t TileSizeX = 50, TileSizeY = 50;
        int32_t TileXCount = 500, TileYCount = 500;
        int32_t TileOrgPtX = -12500, TileOrgPtY = -12500;
    };
    static const Grid& TileGrid();
    static void SetTileGrid(const Grid& grid);

    // Loads the tile file stored as the text asset `fileName`. A missing, short or oversized file
    // leaves no map and answers false.
    static bool Load(const std::string& fileName);
    static bool IsLoaded();
    static const TerrainFileHeader& Header();

    // World x (resp. world z) in metres to a tile index; any float, NaN and infinities included,
    // gives an index, out-of-grid ones past the end.
    static uint16_t MToTileX(float x);
    static uint16_t MToTileY(float y);
    // The tile's byte, or -1 outside the grid or with no map.
    static int32_t GetTileData(int32_t tileX, int32_t tileY);
    static int32_t GetAreaNo(int32_t tileData) { return tileData >> 28; }
    static int32_t GetWeatherNo(int32_t tileData) { return tileData == -1 ? -1 : (tileData >> 24) & 0xF; }
    static bool IsSafeArea(int32_t tileData) { return tileData == -1 || (tileData & BlockTypeVals[4]) != 0; }

    // Calls "OnWeatherAreaChange" (number) and "OnSafeAreaChange" (boolean) when the position
    // enters another weather area or crosses a safe area's border.
    static void OnObjectPosChange(engine::Vector3 pos);
    static void DrawWay(const std::vector<engine::Vector3>& way, int32_t wayCount, engine::Color color, float duration);

private:
    static uint16_t ToTile(float m, int32_t org, int32_t size);
    static engine::LuaFunctionPtr Global(engine::LuaFunctionPtr& held, const char* name);
};

}  // namespace vantor::GameWorld
