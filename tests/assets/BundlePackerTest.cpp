#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "assets/BundlePacker.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Error.h"

namespace fs = std::filesystem;
using namespace vantor;
using vantor::assets::BundlePacker;

namespace {

class BundlePackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("vantor_pack_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        Write("content/Lua/Main.lua", "print('main')");
        Write("content/Lua/UI/Login/View.lua", "return {}");
        Write("content/Lua/Include/base.lua", "base = 1");
        Write("content/Assets/Models/Hero/hero.txt", "hero");
        Write("content/Assets/Models/Hero/hero.prefab", R"({"objects":[{"mesh":"Models/Shared/body"}]})");
        Write("content/Assets/Models/Shared/body.mesh", "mesh");
        Write("content/Assets/UI/Panel/Shop/ShopMain.txt", "shop");
        Write("content/Scenes/Level01.scene", R"({"root":{"prefab":"Models/Hero/hero.prefab"}})");
    }
    void TearDown() override {
        engine::AssetBundle::UnloadAllAssetBundles(true);
        fs::remove_all(root);
    }
    void Write(const std::string& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << text;
    }
    BundlePacker::Options Opts() {
        BundlePacker::Options o;
        o.contentDir = (root / "content").string();
        o.outDir = (root / "out").string();
        return o;
    }
    std::string Text(const std::string& bundle, const std::string& asset) {
        auto* b = engine::AssetBundle::LoadFromFile((root / "out" / bundle).string());
        EXPECT_TRUE(b) << bundle;
        if (!b) return {};
        auto* t = b->LoadAsset<engine::TextAsset>(asset);
        std::string s = t ? t->text() : "<missing>";
        b->Unload(true);
        return s;
    }
    fs::path root;
};

}  // namespace

TEST_F(BundlePackerTest, WritesBundlesTheLoaderOpens) {
    auto o = Opts();
    o.version = "1.0.12.3";
    size_t progressCalls = 0;
    o.progress = [&](size_t i, size_t n, const std::string&) {
        ++progressCalls;
        EXPECT_LE(i, n);
    };
    auto r = BundlePacker::Pack(o);
    EXPECT_EQ(progressCalls, r.bundles.size());
    EXPECT_EQ(Text("Lua/lua.vantor3d", "_main.lua"), "print('main')");
    EXPECT_EQ(Text("Lua/lua.vantor3d", "ui_login_view.lua"), "return {}");
    EXPECT_EQ(Text("Lua/lua_include.vantor3d", "include_base.lua"), "base = 1");
    EXPECT_EQ(Text("res/models_hero.vantor3d", "hero.txt"), "hero");
    EXPECT_EQ(Text("res/ui_panel_shop_shopmain.vantor3d", "ShopMain.txt"), "shop");
    EXPECT_EQ(Text("version.vantor3d", "version"), "1.0.12.3");

    auto* scene = engine::AssetBundle::LoadFromFile((root / "out/res/scene_level01.vantor3d").string());
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->GetAllScenePaths(), std::vector<std::string>{"Level01"});
    scene->Unload(true);

    auto* mb = engine::AssetBundle::LoadFromFile((root / "out/StreamingAssets").string());
    ASSERT_TRUE(mb);
    auto* m = mb->LoadAsset<engine::AssetBundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(m);
    // The scene needs the hero bundle, which needs the shared one.
    EXPECT_EQ(m->GetAllDependencies("res/scene_level01.vantor3d"),
              (std::vector<std::string>{"res/models_shared.vantor3d", "res/models_hero.vantor3d"}));
    EXPECT_TRUE(m->GetAllDependencies("Lua/lua.vantor3d").empty());
}

TEST_F(BundlePackerTest, RefusesBadInput) {
    auto o = Opts();
    o.version = "1.x.0";
    EXPECT_THROW(BundlePacker::Pack(o), Error);
    o = Opts();
    o.contentDir = (root / "nope").string();
    EXPECT_THROW(BundlePacker::Pack(o), Error);
    // Two scripts that differ only in case map to one entry name.
    Write("content/Lua/main.lua", "again");
    EXPECT_THROW(BundlePacker::Pack(Opts()), Error);
    fs::remove(root / "content/Lua/main.lua");
    // A scene name that would climb out of the output folder.
    Write("content/Scenes/..%2F..%2Fx.scene", "{}");
    EXPECT_NO_THROW(BundlePacker::Pack(Opts()));  // no real separator: stays inside
    EXPECT_TRUE(fs::exists(root / "out/res/scene_..%2f..%2fx.vantor3d"));
}

TEST(BundlePackerRules, VersionsAndTags) {
    for (auto v : {"1", "1.0", "1.0.12.3"}) EXPECT_TRUE(BundlePacker::IsValidVersion(v)) << v;
    for (auto v : {"", "1.", ".1", "1.0.0.0.0", "a.b", "1..2"}) EXPECT_FALSE(BundlePacker::IsValidVersion(v)) << v;
    EXPECT_EQ(BundlePacker::ScriptAssetName("Main.lua"), "_main.lua");
    EXPECT_EQ(BundlePacker::ScriptAssetName("UI/Login/View.lua"), "ui_login_view.lua");
    EXPECT_EQ(BundlePacker::TypeTagFor("a/b.Prefab"), "GameObject");
    EXPECT_EQ(BundlePacker::TypeTagFor("x.txt"), "TextAsset");
}
