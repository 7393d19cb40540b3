/*
 * Builds tile grid files in memory, hands them to TileHelper through a fake loader, and checks
 * position mapping, the rejection of malformed files and the events sent to scripts. A file is a
 * 24-byte header followed by 500 * 500 = 250000 tiles of one byte. The loaded map is static state,
 * so each test loads the grid it needs.
 */
#include <cmath>
#include <limits>

#include "WorldFixture.h"
#include "assets/AssetTestSupport.h"
#include "world/TileHelper.h"

namespace worldtest {
namespace {

// struct.pack('<IHHHxxiii', 250000, 7, 500, 500, 50, -3, 4)
constexpr const char* kHeaderFromPython = "90d003000700f401f401000032000000fdffffff04000000";

// Two digits make one byte, and a single digit left at the end is dropped. The header's first four
// bytes, 90 d0 03 00, read lowest first as 0x3d090 = 250000.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

class Tiles : public WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        loader = std::make_shared<assettest::FakeLoader>();
        assets::AssetManager::SetLoader(loader);
    }
    void TearDown() override {
        assets::AssetManager::SetLoader(nullptr);
        WorldFixture::TearDown();
    }
    // A full grid file: every tile `fill`, with the listed tiles set.
    std::vector<uint8_t> Grid(uint8_t fill, std::initializer_list<std::pair<int, uint8_t>> tiles = {}) {
        std::vector<uint8_t> f = FromHex(kHeaderFromPython);
        // Growing the vector keeps the header and fills only the new bytes; tile 0 sits at offset
        // 24.
        f.resize(24 + 250000, fill);
        for (auto [index, v] : tiles) f[24 + index] = v;
        return f;
    }
    void Put(const std::string& name, std::vector<uint8_t> bytes) {
        loader->assets[name] = std::make_unique<engine::TextAsset>(name, std::move(bytes));
    }
    // Tiles are stored row by row: (1, 0) is column 252 of row 250, so 250 * 500 + 252 = 125252.
    static int Index(float x, float z) { return TileHelper::MToTileY(z) * 500 + TileHelper::MToTileX(x); }

    std::shared_ptr<assettest::FakeLoader> loader;
};

TEST_F(Tiles, WorldPositionsMapToTilesAndOutOfGridValuesAreRejected) {
    struct Case {
        float m;
        uint16_t tile;
    } cases[] = {{0, 250},     {-125, 0},     {124.76f, 500},  {-125.25f, 0},
                 {-125.7f, 0}, {-124.74f, 1}, {1e30f, 0xFFFF}, {-1e30f, 0xFFFF}};
    // The expected values fit (m + 125) * 2 + 0.5 cut toward zero: 124.76 gives 500.02 and so 500,
    // one past the last column, while -125.7 gives -0.9 and so 0.
    for (auto c : cases) EXPECT_EQ(TileHelper::MToTileX(c.m), c.tile) << c.m;
    EXPECT_EQ(TileHelper::MToTileY(std::numeric_limits<float>::quiet_NaN()), 0xFFFF);
    EXPECT_EQ(TileHelper::MToTileX(std::numeric_limits<float>::infinity()), 0xFFFF);
    // -126 gives -1.5, cut to -1, which is 65535 in 16 bits.
    EXPECT_GT(TileHelper::MToTileX(-126), 499);  // wraps past the grid

    Put("Tiles/a", Grid(16, {{0, 15}, {250 * 500 + 250, 7}}));
    ASSERT_TRUE(TileHelper::Load("Tiles/a"));
    EXPECT_EQ(TileHelper::Header().size, 250000u);
    EXPECT_EQ(TileHelper::Header().mapId, 7);
    EXPECT_EQ(TileHelper::Header().cellSize, 50);
    EXPECT_EQ(TileHelper::Header().centerX, -3);
    EXPECT_EQ(TileHelper::GetTileData(250, 250), 7);
    EXPECT_EQ(TileHelper::GetTileData(0, 0), 15);
    EXPECT_EQ(TileHelper::GetTileData(499, 499), 16);
    for (auto [x, y] : {std::pair{500, 0}, {0, 500}, {-1, 0}, {0, -1}}) EXPECT_EQ(TileHelper::GetTileData(x, y), -1);
    EXPECT_EQ(TileHelper::GetTileData(TileHelper::MToTileX(124.76f), 0), -1);

    EXPECT_TRUE(TileHelper::IsSafeArea(16));
    // The results fit a test of the bit worth 16: it is set here, clear in 15, and set in -1, the
    // value returned outside the grid.
    EXPECT_TRUE(TileHelper::IsSafeArea(0xF0 | 16));
    EXPECT_FALSE(TileHelper::IsSafeArea(15));
    EXPECT_TRUE(TileHelper::IsSafeArea(-1));
    EXPECT_EQ(TileHelper::GetWeatherNo(-1), -1);
    // The top byte, 0x0A, is 10.
    EXPECT_EQ(TileHelper::GetWeatherNo(0x0A000010), 10);
    // The top four bits, 1011, are -5 when read as signed.
    EXPECT_EQ(TileHelper::GetAreaNo(int32_t(0xB0000000)), -5);  // arithmetic shift
}

TEST_F(Tiles, ShortOversizedAndMissingFilesLeaveNoMap) {
    Put("Tiles/good", Grid(15));
    auto shortFile = Grid(15);
    // One byte too few here and one too many below: the size must match exactly.
    shortFile.pop_back();
    Put("Tiles/short", shortFile);
    auto longFile = Grid(15);
    longFile.push_back(1);
    Put("Tiles/long", longFile);
    auto huge = FromHex("ffffffff0700f401f401000032000000fdffffff04000000");  // names 4 GiB, holds none
    Put("Tiles/huge", huge);
    Put("Tiles/stub", {1, 2, 3});

    for (const char* name : {"Tiles/short", "Tiles/long", "Tiles/huge", "Tiles/stub", "Tiles/none"}) {
        // A good map is loaded before every bad one, so the checks show that a failed load drops
        // the old map and does not keep it.
        ASSERT_TRUE(TileHelper::Load("Tiles/good"));
        EXPECT_EQ(TileHelper::GetTileData(3, 3), 15);
        EXPECT_FALSE(TileHelper::Load(name)) << name;
        EXPECT_FALSE(TileHelper::IsLoaded()) << name;
        EXPECT_EQ(TileHelper::GetTileData(3, 3), -1) << name;
    }
    EXPECT_EQ(Logged("no tile map loaded"), 4u);
}

TEST_F(Tiles, CrossingASafeAreaBorderTellsTheScriptsOnceEachWay) {
    StartLua();
    app::Lua::Execute(R"(
        events = {}
        function OnSafeAreaChange(safe) events[#events + 1] = "safe:" .. tostring(safe) end
        function OnWeatherAreaChange(w) events[#events + 1] = "weather:" .. w end)");
    // Before any map every position is safe and no weather fires.
    TileHelper::OnObjectPosChange({0, 0, 0});
    TileHelper::OnObjectPosChange({200, 0, -300});
    EXPECT_EQ(Eval("r = #events"), "0");

    // Two neighbouring tiles, columns 252 and 253, are unsafe in an otherwise safe grid.
    Put("Tiles/s", Grid(16, {{Index(1, 0), 15}, {Index(1.5f, 0), 15}}));
    ASSERT_TRUE(TileHelper::Load("Tiles/s"));
    // 0 is safe and silent, 1 reports false, 1.5 is still unsafe, 2 reports true, 2.5 is still
    // safe, 1 reports false. 500 lies off the grid, which counts as safe and reports true, and the
    // last 1 reports false again.
    for (float x : {0.f, 1.f, 1.5f, 2.f, 2.5f, 1.f, 500.f, 1.f}) TileHelper::OnObjectPosChange({x, 3, 0});
    EXPECT_EQ(Eval("r = table.concat(events, ',')"), "safe:false,safe:true,safe:false,safe:true,safe:false");
}

}  // namespace
}  // namespace worldtest
