/*
 * Pins down how asset paths turn into bundle names and how the database keeps one record per
 * bundle id. The naming functions are static and need no database; the lookups by name build a
 * record on first use and return the same pointer afterwards, keyed by the path hash of the bundle
 * name.
 */
#include <gtest/gtest.h>

#include "assets/AssetBundleDatabase.h"
#include "framework/helpers/IOHelper.h"

using vantor::assets::AssetBundleDatabase;

TEST(AssetBundleDatabase, NamesBundlesByRule) {
    // In the plain case a path gives its folder, in lower case with slashes turned into
    // underscores: Models/Hero/hero01.mesh becomes models_hero. For the ui/panel, music and
    // singlefile rows the file's stem is added too.
    struct Case {
        const char* path;
        const char* bundle;
    } cases[] = {
        {"Models/Hero/hero01.mesh", "res/models_hero.vantor3d"},
        {"UI/Panel/Shop/ShopMain.mesh", "res/ui_panel_shop_shopmain.vantor3d"},
        {"Atlases/Common", "res/atlases_common.vantor3d"},
        {"hero01.mesh", "res/.vantor3d"},
        {"ui/panel/x.mesh", "res/ui_panel_x.vantor3d"},
        {"Music/Music2/x.ogg", "res/music_music2_x.vantor3d"},
        {"Effects/SingleFile/Fire/x.mesh", "res/effects_singlefile_fire_x.vantor3d"},
        {"Effects\\SingleFile_/y.mat", "res/effects_singlefile_y.vantor3d"},  // already ends with "_"
        {"Models\\Hero\\hero01.mesh", "res/models_hero.vantor3d"},
    };
    for (auto& c : cases) EXPECT_EQ(AssetBundleDatabase::GetAssetBundleNameByAssetName(c.path), c.bundle) << c.path;
    EXPECT_EQ(AssetBundleDatabase::GetSceneABNameByName("Level01"), "res/scene_level01.vantor3d");
    // Scene names are lower-cased but keep their slash and extension.
    EXPECT_EQ(AssetBundleDatabase::GetSceneABNameByName("Maps/Level01.unity"), "res/scene_maps/level01.unity.vantor3d");
}

TEST(AssetBundleDatabase, CachesOneRecordPerBundleId) {
    AssetBundleDatabase db;
    auto* a = db.GetAssetABByAssetName("Models/Hero/a.mesh");
    EXPECT_EQ(a, db.GetAssetBundleInfoByName("res/models_hero.vantor3d"));
    EXPECT_EQ(a->id, vantor::CoreFoundation::IOHelper::PathHashCode("res/models_hero.vantor3d"));
    EXPECT_EQ(a->name, "res/models_hero.vantor3d");
    EXPECT_EQ(a->AbsolutePath, a->name);
    // The path hash folds case and slashes: a second name with the same id shares the first record.
    auto* b = db.GetAssetBundleInfoByName("RES\\MODELS_HERO.vantor3d");
    EXPECT_EQ(b, a);
    EXPECT_EQ(b->name, "res/models_hero.vantor3d");
    EXPECT_EQ(db.GetBundleInfoByBundleId(a->id), a);
    // Lookups by id create nothing: an unknown id gives null.
    EXPECT_EQ(db.GetBundleInfoByBundleId(12345), nullptr);
    EXPECT_EQ(db.GetBundleInfoByAssetId(a->id), nullptr);
    EXPECT_EQ(db.GetSceneABByName("Level01")->name, "res/scene_level01.vantor3d");
}
