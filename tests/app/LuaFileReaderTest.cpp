/*
 * Checks how the Lua file reader turns a script path into an asset name, chooses the bundle to
 * search and keeps the last script it loaded. SetUp writes small bundles into a temporary folder
 * and gives the reader an opener that records each name it is asked for. An empty record therefore
 * means that the reader answered without going to a bundle. The last test turns bundles off and
 * reads loose files instead.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "app/host/LuaFileReader.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleFile.h"
#include "engine/script/LuaFileUtils.h"

namespace {

using namespace vantor;
using app::LuaFileReader;
namespace fs = std::filesystem;

// Script bundles written directly; the opener counts what it opens.
struct LuaFileReaderTest : ::testing::Test {
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir = fs::temp_directory_path() / ("vantor_luareader_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "Lua");
        // ab_x.lua is in this bundle and in A and AB with a different text each time, so the text
        // returned tells which bundle answered.
        Bundle("Lua/lua.vantor3d", {{"_main.lua", "main"},
                                    {"ui_login_view.lua", "view"},
                                    {"a\\b.lua", "back"},
                                    {"_cfg.txt", "cfg"},
                                    {"ab_x.lua", "from lua"}});
        Bundle("Lua/lua_include.vantor3d", {{"include_base.lua", "base"}});
        Bundle("A.vantor3d", {{"ab_x.lua", "from A"}});
        Bundle("AB.vantor3d", {{"ab_x.lua", "from AB"}});
        reader = std::make_unique<LuaFileReader>([this](const std::string& name) -> engine::AssetBundle* {
            // Recorded before the lookup, so a request counts even when the bundle is already
            // loaded and is handed back from the list.
            opened.push_back(name);
            for (engine::AssetBundle* b : engine::AssetBundle::GetAllLoadedAssetBundles())
                if (b->path() == (dir / name).string()) return b;
            return engine::AssetBundle::LoadFromFile((dir / name).string());
        });
        reader->set_LoadFromAssetBundle(true);
    }
    void TearDown() override {
        // The reader holds an asset from these bundles, so it goes first, then the bundles, then
        // their files.
        reader.reset();
        engine::AssetBundle::UnloadAllAssetBundles(true);
        fs::remove_all(dir);
    }
    void Bundle(const std::string& name, std::map<std::string, std::string> entries) {
        engine::BundleWriter w;
        for (auto& [n, text] : entries) w.AddAsset(n, "TextAsset", std::vector<uint8_t>(text.begin(), text.end()));
        w.Save((dir / name).string());
    }
    fs::path dir;
    std::vector<std::string> opened;
    std::unique_ptr<LuaFileReader> reader;
};

TEST_F(LuaFileReaderTest, ScriptPathsMapToBundleAssetNames) {
    // Letters become lower case and slashes become underscores, so UI/Login/View is looked up as
    // ui_login_view.lua. A path without a folder gets a leading underscore, as Main does in
    // _main.lua. A backslash stays as it is.
    struct Case {
        const char* path;
        const char* text;
    } cases[] = {{"Main", "main"},          {"Main.lua", "main"},     {"main", "main"},
                 {"UI/Login/View", "view"}, {"Include/base", "base"}, {"a\\b", "back"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(reader->LoadLuaAsset(c.path).value_or("<null>"), c.text);
    }
    EXPECT_EQ(reader->LoadLuaTextAsset("cfg").value_or("<null>"), "cfg");
    EXPECT_EQ(reader->LoadLuaTextAsset("cfg.txt").value_or("<null>"), "cfg");  // no second suffix
    EXPECT_FALSE(reader->LoadLuaAsset("Nothing"));
    EXPECT_EQ(LuaFileReader::AssetNameOf("a\\b.lua"), "a\\b.lua");
}

TEST_F(LuaFileReaderTest, TheHeldScriptIsReturnedWithoutALoadAndReplacedByTheNext) {
    // Loaded here to have a handle on the bundle; the opener finds the same one by its path.
    auto* bundle = engine::AssetBundle::LoadFromFile((dir / "Lua/lua.vantor3d").string());
    ASSERT_TRUE(reader->LoadLuaAsset("Main"));
    opened.clear();
    ASSERT_TRUE(reader->LoadLuaAsset("Main"));
    EXPECT_TRUE(opened.empty());  // the held asset answered
    engine::Object* first = bundle->LoadAsset("_main.lua");
    // Watches the held asset without keeping it alive, so it reads as null once the reader unloads
    // it.
    engine::Ref<engine::Object> firstRef(first);
    ASSERT_TRUE(reader->LoadLuaAsset("main"));  // other case: not the held path
    EXPECT_FALSE(firstRef);  // the old asset was unloaded, a fresh one loaded
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(LuaFileReaderTest, TheNewestPrefixRegistrationWins) {
    reader->SetLuaPath2AssetBundle("A", "A.vantor3d");
    // AB/x begins with both A and AB, so the order of registration decides between them.
    reader->SetLuaPath2AssetBundle("AB", "AB.vantor3d");
    EXPECT_EQ(reader->LoadLuaAsset("AB/x").value_or("<null>"), "from AB");
    reader->SetLuaPath2AssetBundle("A", "A.vantor3d");
    EXPECT_EQ(reader->LoadLuaAsset("AB/x").value_or("<null>"), "from AB");  // still the held asset
    // Loading another script pushes AB/x out of the held place, so the next request goes through
    // the registrations again.
    reader->LoadLuaAsset("Main");
    EXPECT_EQ(reader->LoadLuaAsset("AB/x").value_or("<null>"), "from A");
    reader->ClearLuaPath2AssetBundle();
    reader->LoadLuaAsset("Main");
    EXPECT_EQ(reader->LoadLuaAsset("AB/x").value_or("<null>"), "from lua");
    EXPECT_EQ(reader->LoadLuaAsset("Include/base").value_or("<null>"), "base");  // default re-registered
}

TEST_F(LuaFileReaderTest, LooseFilesComeFromTheSearchFoldersOnly) {
    reader->set_LoadFromAssetBundle(false);
    fs::create_directories(dir / "scripts/UI");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // reader looks for it.
    std::ofstream(dir / "scripts/UI/Panel.lua") << "panel";
    std::ofstream(dir / "secret.lua") << "secret";
    engine::LuaFileUtils::Instance().AddSearchPath((dir / "scripts").string());
    EXPECT_EQ(reader->LoadLuaAsset("UI/Panel").value_or("<null>"), "panel");
    EXPECT_FALSE(reader->LoadLuaAsset("Main"));  // bundles are not consulted
    // From the scripts folder this path leads to secret.lua, which exists, so the miss comes from
    // the path being refused.
    EXPECT_FALSE(reader->LoadLuaAsset("../secret"));
    EXPECT_FALSE(reader->LoadTextAsset("/etc/hostname"));
    EXPECT_TRUE(opened.empty());
}

}  // namespace
