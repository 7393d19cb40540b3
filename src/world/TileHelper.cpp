/*
 * Holds a scene's tile bytes, turns world positions into tile indices and tells the scripts when a
 * position crosses between safe and other ground. Load replaces the bytes, while the grid is set
 * separately through SetTileGrid, so lookups check against both. OnObjectPosChange goes from
 * position to index to tile byte and compares the result with the last one in the shared state.
 * Without a map or off the grid the tile value is -1, which counts as a safe area.
 */
#include "world/TileHelper.h"

#include <cmath>
#include <cstring>

#include "engine/core/RuntimeState.h"
#include "app/host/Lua.h"
#include "assets/AssetManager.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/DebugDraw.h"
#include "framework/log/Log.h"

namespace vantor::GameWorld {

namespace {

struct TileHelperState {
    TileHelper::Grid grid;
    TerrainFileHeader header;
    std::vector<uint8_t> blockData;
    bool loaded = false;
    int32_t lastWeatherNo = -1;
    bool lastIsSafeArea = true;
    engine::LuaFunctionPtr luaOnWeatherNoChange;
    engine::LuaFunctionPtr luaOnSafeAreaChange;

    // Script functions go while Lua is there.
    void Clear() {
        // Global fetches the functions again when they are next needed.
        luaOnWeatherNoChange.reset();
        luaOnSafeAreaChange.reset();
    }
};

engine::StateSlot<TileHelperState> tileHelperState;

TileHelperState& TilesS() { return tileHelperState.Get("TileHelper"); }

}  // namespace

VANTOR_STATE(kTileHelperState, "TileHelper", tileHelperState);

bool TileHelper::IsLoaded() { return TilesS().loaded; }
const TileHelper::Grid& TileHelper::TileGrid() { return TilesS().grid; }

// Any values: a zero size maps every point past the grid (ToTile), a negative count admits no tile.
void TileHelper::SetTileGrid(const Grid& g) { TilesS().grid = g; }
const TerrainFileHeader& TileHelper::Header() { return TilesS().header; }

namespace {
// Built byte by byte, so neither alignment nor the machine's byte order matters: bytes 2C 01 00 00
// give 300.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
}  // namespace

TerrainFileHeader TerrainFileHeader::FromBytes(const uint8_t* d, size_t length) {
    TerrainFileHeader h;
    if (!d || length < kSize) return h;
    h.size = U32(d);
    h.mapId = U16(d + 4);
    h.colCells = U16(d + 6);
    h.rowCells = U16(d + 8);
    // Offsets 10 and 11 are not read. The signed fields are assembled unsigned and then cast, so
    // four FF bytes become -1.
    h.cellSize = int32_t(U32(d + 12));
    h.centerX = int32_t(U32(d + 16));
    h.centerY = int32_t(U32(d + 20));
    return h;
}

bool TileHelper::Load(const std::string& fileName) {
    TilesS().lastWeatherNo = -1;
    // The old tiles go before the new file is read, so a failed load cannot leave them in use.
    TilesS().blockData.clear();
    TilesS().blockData.shrink_to_fit();
    TilesS().loaded = false;
    auto* asset = assets::AssetManager::Load<engine::TextAsset>(fileName);
    if (!asset) return false;
    const auto& bytes = asset->bytes();
    // Fewer than 24 bytes give a zero header. The length test below must precede the subtraction,
    // which would wrap round in unsigned arithmetic. A map of 500 x 500 tiles takes 250024 bytes,
    // with 250000 in size.
    TilesS().header = TerrainFileHeader::FromBytes(bytes.data(), bytes.size());
    // The header's size is checked against what the asset holds before anything is allocated.
    if (bytes.size() < TerrainFileHeader::kSize || bytes.size() - TerrainFileHeader::kSize != TilesS().header.size) {
        CoreFoundation::Log::Error("TileHelper.Load: '" + fileName + "' holds " + std::to_string(bytes.size()) +
                                   " bytes, not a 24-byte header and the " + std::to_string(TilesS().header.size) +
                                   " tile bytes it names; no tile map loaded");
        TilesS().header = {};
        return false;
    }
    TilesS().blockData.assign(bytes.begin() + TerrainFileHeader::kSize, bytes.end());
    TilesS().loaded = true;
    return true;
}

uint16_t TileHelper::ToTile(float m, int32_t org, int32_t size) {
    // Adding 0.5 before the cut rounds to the nearest index: on the default grid 0 m gives 250.5
    // and tile 250, 0.3 m gives 251.1 and tile 251. At -126 m the value -1.5 is cut to -1 and
    // wraps to 65535, past the 500 tiles.
    double v = (double(m) * 100.0 - org) / size + 0.5;
    // Out of range and NaN map past the grid's end instead of into undefined conversions.
    if (!(v > -65536.0 && v < 65536.0)) return 0xFFFF;
    return uint16_t(int32_t(v));  // toward zero, then cut to 16 bits
}

uint16_t TileHelper::MToTileX(float x) { return ToTile(x, TileGrid().TileOrgPtX, TileGrid().TileSizeX); }
uint16_t TileHelper::MToTileY(float y) { return ToTile(y, TileGrid().TileOrgPtY, TileGrid().TileSizeY); }

int32_t TileHelper::GetTileData(int32_t tileX, int32_t tileY) {
    if (!TilesS().loaded) return -1;
    const Grid& g = TileGrid();
    // As unsigned numbers negative indices become huge, so one comparison per axis covers both
    // ends.
    if (uint32_t(tileY) >= uint32_t(g.TileYCount) || uint32_t(tileX) >= uint32_t(g.TileXCount)) return -1;
    // Tiles lie row by row: x 3, y 2 on 500 columns is byte 1003. The grid may describe more tiles
    // than were loaded, hence the size check.
    size_t index = size_t(tileY) * size_t(g.TileXCount) + size_t(tileX);
    return index < TilesS().blockData.size() ? TilesS().blockData[index] : -1;
}

engine::LuaFunctionPtr TileHelper::Global(engine::LuaFunctionPtr& held, const char* name) {
    // Looked up on first use and kept in the caller's slot; while nothing is found, the next call
    // tries again.
    if (!held && app::Lua::lua()) held = app::Lua::GetFunction(name);
    return held;
}

void TileHelper::OnObjectPosChange(engine::Vector3 pos) {
    int32_t v = GetTileData(MToTileX(pos.x), MToTileY(pos.z));
    int32_t w = GetWeatherNo(v);
    if (w > 0 && w != TilesS().lastWeatherNo) {
        TilesS().lastWeatherNo = w;
        if (auto f = Global(TilesS().luaOnWeatherNoChange, "OnWeatherAreaChange"))
            app::Lua::CallNoRet(f, w);
    }
    bool s = IsSafeArea(v);
    // The state starts as safe, so a first position on a tile with byte 0 calls the script with
    // false, and one on safe ground is silent. The new value is stored before the call, so a
    // nested call with the same result does not report it again.
    if (s != TilesS().lastIsSafeArea) {
        TilesS().lastIsSafeArea = s;
        if (auto f = Global(TilesS().luaOnSafeAreaChange, "OnSafeAreaChange"))
            app::Lua::CallNoRet(f, s);
    }
}

void TileHelper::DrawWay(const std::vector<engine::Vector3>& way, int32_t wayCount, engine::Color color,
                         float duration) {
    // Ruling out counts below 2 first keeps a negative one from the cast to size_t. The list may
    // be longer than wayCount; 3 points give 2 lines.
    if (wayCount < 2 || way.size() < 2 || way.size() < size_t(wayCount)) return;
    for (int32_t i = 0; i + 1 < wayCount; ++i) engine::DebugDraw::DrawLine(way[i], way[i + 1], color, duration);
}

VANTOR_DEFINE_STATIC_LIBRARY(TileHelper, "TileHelper")
void TileHelper::Bind(engine::ClassBuilder<void>& b) {
    b.StaticMethod("Load", &TileHelper::Load)
        .StaticMethod("MToTileX", &TileHelper::MToTileX)
        .StaticMethod("MToTileY", &TileHelper::MToTileY)
        .StaticMethod("GetTileData", &TileHelper::GetTileData)
        .StaticMethod("GetAreaNo", &TileHelper::GetAreaNo)
        .StaticMethod("GetWeatherNo", &TileHelper::GetWeatherNo)
        .StaticMethod("IsSafeArea", &TileHelper::IsSafeArea)
        .StaticMethod("OnObjectPosChange", &TileHelper::OnObjectPosChange)
        .StaticMethod("DrawWay", &TileHelper::DrawWay);
}

}  // namespace vantor::GameWorld
