/*
 * Runs BundlePacker::Pack over small content trees in a temporary folder and checks what it writes
 * and what it refuses. The fixture seeds scripts, a prefab, a mesh, text assets and a scene; a
 * test adds or spoils files, packs, and reads entries back through the engine's AssetBundle.
 * Refusals are judged by the error text and then by the disk, since a failed pack must leave the
 * earlier output as it was, or no output at all. Open bundles are engine-wide state, so they are
 * closed between reads or at teardown.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "assets/BundlePacker.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Error.h"
#include "engine/scene/TagManager.h"

namespace fs = std::filesystem;
using namespace vantor;
using vantor::assets::BundlePacker;

namespace {

class BundlePackerTest : public ::testing::Test {
protected:
    // Seeds a chain of dependencies that the manifest test follows: Level01 names the hero prefab,
    // and the prefab names the shared body. Tests that count problems or skipped files rely on
    // this tree being accepted as it stands.
    void SetUp() override {
        root = fs::temp_directory_path() / ("vantor_pack_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        Write("content/Lua/Main.lua", "print('main')");
        Write("content/Lua/UI/Login/View.lua", "return {}");
        Write("content/Lua/Include/base.lua", "base = 1");
        Write("content/Assets/Models/Hero/hero.txt", "hero");
        // Every string value naming an asset makes a dependency; object names are string values.
        Write("content/Assets/Models/Hero/hero.prefab",
              R"({"format":"vantor-prefab","version":1,"objects":[{"id":1,"name":"Models/Shared/body"}]})");
        // The prefab names this file as "Models/Shared/body", without its ending, and the
        // dependency must still be found.
        Write("content/Assets/Models/Shared/body.mesh", "mesh");
        // Files under UI/Panel get a bundle name that includes the file: this one goes to
        // res/ui_panel_shop_shopmain.vantor3d, whereas Models/Hero/hero.txt goes by its folder to
        // res/models_hero.vantor3d.
        Write("content/Assets/UI/Panel/Shop/ShopMain.txt", "shop");
        Write("content/scenes/Level01.scene.json",
              R"({"format":"vantor-scene","version":1,"name":"Level01","objects":[)"
              R"({"id":1,"name":"Models/Hero/hero.prefab"}]})");
    }
    // Closes what a test left open, such as a bundle still loaded when an assertion ended it
    // early, before the files behind it are deleted.
    void TearDown() override {
        engine::AssetBundle::UnloadAllAssetBundles(true);
        fs::remove_all(root);
    }
    // An existing file is overwritten, which tests use to change a script between two packs.
    void Write(const std::string& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << text;
    }
    // Builds new options on each call, so a bad value set by one step does not reach the next.
    BundlePacker::Options Opts() {
        BundlePacker::Options o;
        o.contentDir = (root / "content").string();
        o.outDir = (root / "out").string();
        return o;
    }
    // Opens the bundle, reads one entry and closes it again, so a later call sees the file as it
    // is after another pack. The text is copied before Unload(true), which destroys the asset
    // holding it. An absent entry gives "<missing>"; a bundle that does not open fails the test
    // and gives an empty string.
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
    const std::string video = "vantor-video 1\nlength 2\nfps 30\nsize 64 32\n";
    Write("content/Video/Intro/open.vvid", video);
    size_t progressCalls = 0;
    // The callback must run once for each bundle in the result, and its index may reach the total
    // but not pass it.
    o.progress = [&](size_t i, size_t n, const std::string&) {
        ++progressCalls;
        EXPECT_LE(i, n);
    };
    auto r = BundlePacker::Pack(o);
    EXPECT_EQ(progressCalls, r.bundles.size());
    // Entry names are the path below Lua/ in lower case with "_" for "/". A script directly in
    // Lua/ starts with "_", as if its folder were empty. Include has a bundle of its own, yet its
    // entries keep the "include_" part.
    EXPECT_EQ(Text("Lua/lua.vantor3d", "_main.lua"), "print('main')");
    EXPECT_EQ(Text("Lua/lua.vantor3d", "ui_login_view.lua"), "return {}");
    EXPECT_EQ(Text("Lua/lua_include.vantor3d", "include_base.lua"), "base = 1");
    EXPECT_EQ(Text("res/models_hero.vantor3d", "hero.txt"), "hero");
    EXPECT_EQ(Text("res/ui_panel_shop_shopmain.vantor3d", "ShopMain.txt"), "shop");
    EXPECT_EQ(Text("version.vantor3d", "version"), "1.0.12.3");
    // Videos are copied as they are, where the video widget looks for them.
    EXPECT_EQ(r.videos, std::vector<std::string>{"Video/Intro/open.vvid"});
    std::ifstream copied(root / "out/Video/Intro/open.vvid");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), video);
    EXPECT_TRUE(r.skipped.empty());

    auto* scene = engine::AssetBundle::LoadFromFile((root / "out/res/scene_level01.vantor3d").string());
    ASSERT_TRUE(scene);
    // The scene keeps its own spelling inside the bundle, though the bundle's file name is in
    // lower case.
    EXPECT_EQ(scene->GetAllScenePaths(), std::vector<std::string>{"Level01"});
    scene->Unload(true);

    auto* mb = engine::AssetBundle::LoadFromFile((root / "out/StreamingAssets").string());
    ASSERT_TRUE(mb);
    // The manifest is an asset in the bundle named StreamingAssets. Its list for the scene holds
    // the indirect dependency too, deepest first, so a loader can open the bundles in the order
    // given.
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
    // Starts again from good options; with the bad version still set, the missing folder would not
    // be what is tested.
    o = Opts();
    o.contentDir = (root / "nope").string();
    EXPECT_THROW(BundlePacker::Pack(o), Error);
    // Two scripts that differ only in case map to one entry name.
    Write("content/Lua/main.lua", "again");
    // This step needs a file system that tells case apart. Elsewhere the second write would
    // replace Main.lua, and there would be no clash to refuse.
    EXPECT_THROW(BundlePacker::Pack(Opts()), Error);
    fs::remove(root / "content/Lua/main.lua");
    // A scene name that would climb out of the output folder.
    Write("content/scenes/..%2F..%2Fx.scene", R"({"format":"vantor-scene","version":1,"objects":[]})");
    EXPECT_NO_THROW(BundlePacker::Pack(Opts()));  // no real separator: stays inside
    // "%2F" is not decoded, only lower-cased with the rest of the name, so the dots remain part of
    // one plain file name.
    EXPECT_TRUE(fs::exists(root / "out/res/scene_..%2f..%2fx.vantor3d"));
}

TEST(BundlePackerRules, VersionsAndTags) {
    // One to four numeric parts are accepted. An empty part, as in "1." or "1..2", a letter or a
    // fifth part is not.
    for (auto v : {"1", "1.0", "1.0.12.3"}) EXPECT_TRUE(BundlePacker::IsValidVersion(v)) << v;
    for (auto v : {"", "1.", ".1", "1.0.0.0.0", "a.b", "1..2"}) EXPECT_FALSE(BundlePacker::IsValidVersion(v)) << v;
    EXPECT_EQ(BundlePacker::ScriptAssetName("Main.lua"), "_main.lua");
    EXPECT_EQ(BundlePacker::ScriptAssetName("UI/Login/View.lua"), "ui_login_view.lua");
    // The ending is matched without regard to case.
    EXPECT_EQ(BundlePacker::TypeTagFor("a/b.Prefab"), "GameObject");
    EXPECT_EQ(BundlePacker::TypeTagFor("x.txt"), "TextAsset");
}

TEST_F(BundlePackerTest, TheOutputFolderChangesAsAWholeAndOnlyOnSuccess) {
    ASSERT_NO_THROW(BundlePacker::Pack(Opts()));
    // A file no pack would produce serves as a probe: it survives as long as the folder is left
    // alone and disappears once the folder is replaced.
    Write("out/stale.vantor3d", "from an older set");
    // Lists what lies directly in root, where a temporary folder beside the output would show up.
    // The names are sorted because a directory iterator gives no fixed order.
    auto leftovers = [&] {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(root)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };

    // A failing run leaves the previous set as it was, and nothing beside it.
    Write("content/Lua/main.lua", "clashes with Main.lua");
    EXPECT_THROW(BundlePacker::Pack(Opts()), Error);
    EXPECT_TRUE(fs::exists(root / "out/stale.vantor3d"));
    EXPECT_EQ(Text("Lua/lua.vantor3d", "_main.lua"), "print('main')");
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"content", "out"}));
    fs::remove(root / "content/Lua/main.lua");

    // A successful one replaces the folder: the stale bundle goes with the old set.
    Write("content/Lua/Main.lua", "print('v2')");
    ASSERT_NO_THROW(BundlePacker::Pack(Opts()));
    EXPECT_FALSE(fs::exists(root / "out/stale.vantor3d"));
    EXPECT_EQ(Text("Lua/lua.vantor3d", "_main.lua"), "print('v2')");
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"content", "out"}));

    // An output that cannot be made: an error, no temporary folder.
    auto o = Opts();
    Write("blocker", "a file where a folder should be");
    // A folder cannot be created below a regular file, so this path fails even though its name is
    // ordinary.
    o.outDir = (root / "blocker/out").string();
    EXPECT_THROW(BundlePacker::Pack(o), Error);
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"blocker", "content", "out"}));
}

TEST_F(BundlePackerTest, LinksStayInsideAndEveryFileIsPackedReportedOrRefused) {
    // A link that stays inside the content folder is packed.
    fs::create_symlink(root / "content/Assets/Models/Hero/hero.txt", root / "content/Assets/Models/Hero/alias.txt");
    // Files outside the known folders are reported, not packed.
    Write("content/notes.md", "todo");
    Write("content/Tools/gen.py", "print()");
    Write("content/settings.json", R"({"format":"vantor-settings"})");
    // The built-in resources stay in the content folder: said, not skipped.
    Write("content/Resources/Config/boot.txt", "boot");
    auto r = BundlePacker::Pack(Opts());
    // The order counts, as whole lists are compared; here the capital "T" comes before the small
    // "n". In the next list Resources/ stands as one entry for the folder, not one for each file
    // in it.
    EXPECT_EQ(r.skipped, (std::vector<std::string>{"Tools/gen.py", "notes.md"}));
    EXPECT_EQ(r.keptInContent, (std::vector<std::string>{"settings.json", "Resources/"}));
    // The link is packed under its own name with the text of the file it points to.
    EXPECT_EQ(Text("res/models_hero.vantor3d", "alias.txt"), "hero");

    // `make` puts one unacceptable entry into the content, and `error` is a part of the message
    // expected for it. The pipe has to be refused by its type: opening one for reading would wait
    // for a writer and hang the pack.
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* error;
    } cases[] = {
        {"a link out of the folder", [&] { fs::create_symlink("/etc/hostname", root / "content/Assets/UI/leak.txt"); },
         "outside the content folder"},
        {"a folder link out of it", [&] { fs::create_directory_symlink("/etc", root / "content/Lua/etc"); },
         "outside the content folder"},
        {"a broken link", [&] { fs::create_symlink(root / "nowhere", root / "content/Lua/gone.lua"); },
         "a link to nothing"},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo((root / "content/Assets/UI/pipe.txt").c_str(), 0600), 0); },
         "not a regular file"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the output of the pack above, so that finding no folder after a refusal shows
        // that nothing was written.
        fs::remove_all(root / "out");
        c.make();
        try {
            BundlePacker::Pack(Opts());
            ADD_FAILURE() << "packed";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::exists(root / "out"));
        // Clears whichever entry this case made; removing a path that does not exist is not an
        // error. fs::remove deletes a link itself and not its target, which matters for the link
        // to /etc.
        for (const char* p :
             {"content/Assets/UI/leak.txt", "content/Lua/etc", "content/Lua/gone.lua", "content/Assets/UI/pipe.txt"})
            fs::remove(root / p);
    }
}

// The output is replaced as a whole, so only a folder that is missing, empty or an earlier pack's
// output is taken; anything else is refused before a file changes.
TEST_F(BundlePackerTest, RefusesAnOutputThatHoldsOtherFilesOrTheContent) {
    // This folder lacks the marker of a pack, so it stands for a user's own files.
    Write("other/keep/notes.txt", "mine");
    Write("proj/content/Lua/Main.lua", "print('proj')");
    Write("proj/README", "readme");
    fs::create_directory_symlink(root / "content", root / "alias");
    Write("afile", "a file");
    // Takes a snapshot of everything under root, with file contents, so that a refusal can be
    // shown to have touched nothing, not even a file's text.
    auto tree = [&] {
        std::map<std::string, std::string> files;  // path -> text ("/" for a folder)
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            std::string rel = it->path().lexically_relative(root).generic_string();
            // Links are tested first because is_directory() looks through them and would record
            // "alias" as an ordinary folder. They are not entered, so the content is not listed a
            // second time under another path.
            if (it->is_symlink()) it.disable_recursion_pending(), files[rel] = "->";
            else if (it->is_directory()) files[rel] = "/";
            else {
                std::ifstream f(it->path(), std::ios::binary);
                files[rel] = std::string(std::istreambuf_iterator<char>(f), {});
            }
        }
        return files;
    };
    // The paths added, removed or changed since `was`.
    auto changed = [&](const std::map<std::string, std::string>& was) {
        // "-" marks a path that is gone, "~" one whose text differs and "+" a new one. An empty
        // list therefore means an untouched tree, and a failing check prints the paths concerned.
        std::vector<std::string> out;
        auto now = tree();
        for (auto& [p, text] : was)
            if (auto it = now.find(p); it == now.end()) out.push_back("-" + p);
            else if (it->second != text) out.push_back("~" + p);
        for (auto& [p, text] : now)
            if (!was.count(p)) out.push_back("+" + p);
        return out;
    };
    // Both paths are relative to root. The cases cover an output inside the content, equal to it
    // or above it, since replacing any of these would destroy the source files.
    struct Case {
        const char* content;
        const char* out;
        const char* error;
    } cases[] = {
        {"content", "other", "is not the output of an earlier pack"},
        {"content", "content", "is or lies inside the content folder"},
        {"content", "content/", "is or lies inside the content folder"},
        {"content", "content/out", "is or lies inside the content folder"},
        {"content", "alias/out", "is or lies inside the content folder"},  // compared through the link
        {"proj/content", "proj", "holds the content folder"},
        {"content/Lua", "content", "holds the content folder"},
        {"content", "afile", "is not a folder"},
    };
    // One snapshot serves the whole loop: since refusals change nothing, the tree before a case is
    // still the tree before the first.
    const auto before = tree();
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.content) + " -> " + c.out);
        auto o = Opts();
        o.contentDir = (root / c.content).string();
        o.outDir = (root / c.out).string();
        try {
            BundlePacker::Pack(o);
            ADD_FAILURE() << "packed";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        EXPECT_EQ(changed(before), std::vector<std::string>{});
    }

    // A previous pack's output is replaced; the marker is what tells it from the user's folders.
    ASSERT_NO_THROW(BundlePacker::Pack(Opts()));
    EXPECT_TRUE(fs::is_regular_file(root / "out" / BundlePacker::kOutputMarker));
    ASSERT_NO_THROW(BundlePacker::Pack(Opts()));
    // Without the marker the folder looks like "other" above, so the same pack that was just
    // accepted is now refused, and the bundles in it stay.
    fs::remove(root / "out" / BundlePacker::kOutputMarker);
    EXPECT_THROW(BundlePacker::Pack(Opts()), Error);
    EXPECT_TRUE(fs::exists(root / "out/Lua/lua.vantor3d"));
}

TEST_F(BundlePackerTest, TakesATrailingSlashTheCurrentFolderAndAnEmptyFolder) {
    const fs::path cwd = fs::current_path();
    // The current folder belongs to the whole process. The destructor puts it back however the
    // test ends, so that later tests do not start from a folder that teardown deletes.
    struct Back {
        fs::path to;
        ~Back() { fs::current_path(to); }
    } back{cwd};
    fs::create_directories(root / "here");
    fs::create_directories(root / "empty");
    // `out` is passed to the packer as written and `where` is the folder that must receive the
    // bundles. In std::filesystem a path ending in a slash has an empty file name and its parent
    // is the folder itself, so the place beside the output cannot be read straight from such a
    // path.
    struct Case {
        std::string out;
        fs::path where;
    } cases[] = {
        {(root / "new/").string(), root / "new"},
        {(root / "deeper/new/").string(), root / "deeper/new"},
        {".", root / "here"},
        {(root / "empty").string(), root / "empty"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.out);
        // Entered again by its path for each case, because replacing the folder may leave the
        // process standing in the old one. Only the "." case depends on it; the other outputs are
        // absolute.
        fs::current_path(root / "here");
        auto o = Opts();
        o.outDir = c.out;
        EXPECT_NO_THROW(BundlePacker::Pack(o));
        fs::current_path(cwd);
        EXPECT_TRUE(fs::is_regular_file(c.where / "Lua/lua.vantor3d"));
        EXPECT_TRUE(fs::is_regular_file(c.where / BundlePacker::kOutputMarker));
        // Searches the output and the folder around it, as a temporary folder could be left in
        // either.
        for (const fs::path& dir : {c.where, c.where.parent_path()})
            for (auto& e : fs::directory_iterator(dir))
                EXPECT_EQ(e.path().filename().string().find(".staging"), std::string::npos) << e.path();
    }
    // And again into the same places: each is now a previous pack's output.
    fs::current_path(root / "here");
    auto o = Opts();
    o.outDir = ".";
    EXPECT_NO_THROW(BundlePacker::Pack(o));
}

// The client reads <content>/scenes/: a scenes folder spelled otherwise would pack scenes no run
// finds, so it is refused before anything is written.
TEST_F(BundlePackerTest, TheScenesFolderHasOneSpelling) {
    // The seeded lower-case folder is the accepted spelling. at() throws if the bundle is missing,
    // which fails the test just as a wrong entry list would.
    auto r = BundlePacker::Pack(Opts());
    EXPECT_EQ(r.bundles.at("res/scene_level01.vantor3d"), std::vector<std::string>{"Level01"});
    fs::remove_all(root / "out");
    for (const char* spelling : {"Scenes", "SCENES"}) {
        SCOPED_TRACE(spelling);
        // Adds a second folder beside the accepted "scenes", which again needs a file system that
        // tells case apart.
        Write(std::string("content/") + spelling + "/Extra.scene.json",
              R"({"format":"vantor-scene","version":1,"objects":[]})");
        try {
            BundlePacker::Pack(Opts());
            ADD_FAILURE() << "packed";
        } catch (const Error& e) {
            const std::string why = e.what();
            // The message has to name the spelling that was found and tell the user to rename it,
            // so that the cure is clear from the error alone.
            EXPECT_NE(why.find(std::string("not '") + spelling + "/'"), std::string::npos) << why;
            EXPECT_NE(why.find("rename"), std::string::npos) << why;
        }
        EXPECT_FALSE(fs::exists(root / "out"));
        fs::remove_all(root / "content" / spelling);
    }
}

// Every content file the client reads with a reader of its own is read with it first; every
// refused file is named with its line, and nothing is written.
TEST_F(BundlePackerTest, RefusesContentTheClientsReadersRefuse) {
    // Declares the layer used by the Walk scene below. An undeclared layer is refused, as the
    // "Lava" case shows, so the settings have to be in effect when scenes are checked.
    Write("content/settings.json", R"({"format": "vantor-settings", "layers": {"8": "Ground"}})");
    // Sound files of every kind, one using the settings' layer: packed.
    Write("content/scenes/Walk.scene.json",
          R"({"format":"vantor-scene","version":1,"objects":[{"id":1,"name":"Floor","layer":"Ground"}]})");
    Write("content/Assets/engine_shaders/Plain.shader", "shader Plain\npass Forward\n");
    Write("content/Assets/engine_shaders/All.shadervariants", "collection All\nshader Plain\n");
    Write("content/Assets/Materials/Red.mat", R"({"shader": "Plain", "colors": {"_Color": [1, 0, 0, 1]}})");
    // Files under Resources stay in the content folder and are not packed, but they are still
    // checked, as the gap.navmesh case further down shows.
    Write("content/Resources/Nav/floor.navmesh",
          R"({"format": "vantor-navmesh", "version": 1, "vertices": [[-5,0,-5],[-5,0,5],[5,0,5],[5,0,-5]],)"
          R"( "triangles": [0,1,2,0,2,3]})");
    ASSERT_NO_THROW(BundlePacker::Pack(Opts()));
    // The checks ran in a runtime of their own: the settings' layer is not this test's.
    EXPECT_EQ(engine::TagManager::NameToLayer("Ground"), -1);
    fs::remove_all(root / "out");

    struct Case {
        // Relative to the content folder; the loop uses it to save, write and then restore or
        // remove the file.
        const char* file;
        const char* text;
        const char* error;  // what the refusal starts with after "<content>/"
    } cases[] = {
        {"scenes/Broken.scene.json",
         "{\"format\": \"vantor-scene\", \"version\": 1,\n \"objects\": [\n  {\"id\": 1,,}\n]}\n",
         "scenes/Broken.scene.json:3: "},
        {"scenes/Typo.scene.json",
         "{\"format\": \"vantor-scene\", \"version\": 1, \"objects\": [\n {\"id\": 1, \"components\": [\n  {\"type\": "
         "\"NoSuchType\"}]}]}",
         "scenes/Typo.scene.json:3: "},
        {"scenes/Layer.scene.json",
         "{\"format\": \"vantor-scene\", \"version\": 1,\n \"objects\": [{\"id\": 1, \"layer\": \"Lava\"}]}",
         "scenes/Layer.scene.json:2: "},
        {"Assets/Props/Two.prefab", R"({"format": "vantor-prefab", "version": 1, "objects": [{"id": 1}, {"id": 2}]})",
         "Assets/Props/Two.prefab:1: a prefab holds exactly one root object"},
        {"Assets/engine_shaders/Bad.shader", "shader Bad\nqueue 9999\npass Forward\n",
         "Assets/engine_shaders/Bad.shader:2: queue must be 0..5000"},
        {"Assets/engine_shaders/Bad.shadervariants", "collection Bad\nkeyword X\n",
         "Assets/engine_shaders/Bad.shadervariants:2: unknown line 'keyword'"},
        {"Assets/Materials/Broken.mat", "{\n \"shader\": \"Plain\"\n \"renderQueue\": 1\n}",
         "Assets/Materials/Broken.mat:3: "},
        {"Assets/Materials/Key.mat", R"({"shade": "Plain"})", "Assets/Materials/Key.mat: unknown key 'shade'"},
        {"Resources/Nav/gap.navmesh",
         "{\"format\": \"vantor-navmesh\", \"version\": 1,\n \"vertices\": [[0,0,0],[0,0,1],[1,0,0]],\n"
         " \"triangles\": [0, 1, 7]}",
         "Resources/Nav/gap.navmesh:3: a triangle index is not a vertex"},
        {"Assets/Atlases/Common.spriteatlas",
         "{\"format\": \"vantor-spriteatlas\", \"version\": 1, \"texture\": {\"name\": \"c\", \"size\": [64, 64]},\n"
         " \"sprites\": [\n  {\"name\": \"A\",\n   \"rect\": [32, 0, 64, 8]}]}",
         "Assets/Atlases/Common.spriteatlas:4: sprite \"A\"'s rect lies outside"},
        // An object field naming an asset that is not in the content.
        {"Assets/Props/Lost.prefab",
         R"({"format": "vantor-prefab", "version": 1, "objects": [{"id": 1, "components": [)"
         R"({"type": "Animation", "fields": {"clip": {"asset": "Props/Gone.anim"}}}]}]})",
         "Assets/Props/Lost.prefab: names the asset \"Props/Gone.anim\", which is not in Assets/"},
        {"settings.json", "{\"format\": \"vantor-settings\",\n \"layers\": {\"40\": \"Deep\"}}",
         "settings.json:2: layer \"40\" is not a number 0-31"},
        {"Video/Short.vvid", "vantor-video 1\nlength 0\nfps 30\nsize 8 8\n", "Video/Short.vvid:2: length"},
    };
    // Messages begin with the full path of the file. Below, rfind(text, 0) == 0 is a test for
    // "starts with", as it looks at position 0 alone.
    const std::string prefix = (root / "content").string() + "/";
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        // settings.json already exists with the Ground layer that the Walk scene needs, so its
        // text is kept and written back after its case. For a file that did not exist this is
        // empty, which means it is removed instead.
        const std::string keep = fs::exists(root / "content" / c.file) ? [&] {
            std::ifstream f(root / "content" / c.file);
            return std::string(std::istreambuf_iterator<char>(f), {});
        }() : std::string();
        Write(std::string("content/") + c.file, c.text);
        try {
            BundlePacker::Pack(Opts());
            ADD_FAILURE() << "packed";
        } catch (const BundlePacker::ContentError& e) {
            // Exactly one problem is expected: the accepted files add none, and the refused one is
            // not reported twice.
            ASSERT_EQ(e.problems().size(), 1u) << e.what();
            EXPECT_EQ(e.problems()[0].rfind(prefix + c.error, 0), 0u) << e.problems()[0];
        }
        EXPECT_FALSE(fs::exists(root / "out"));
        // A bad file left behind would add a second problem to the next case and fail its count.
        if (keep.empty()) fs::remove(root / "content" / c.file);
        else Write(std::string("content/") + c.file, keep);
    }

    // Every refused file at once, in the order they are read.
    Write("content/scenes/A.scene.json", "{");
    // Written after the broken scene but expected before it: the order of the problems follows the
    // packer's reading, not the order in which the files were made.
    Write("content/Assets/engine_shaders/B.shader", "pass Forward\n");
    try {
        BundlePacker::Pack(Opts());
        ADD_FAILURE() << "packed";
    } catch (const BundlePacker::ContentError& e) {
        ASSERT_EQ(e.problems().size(), 2u) << e.what();
        EXPECT_EQ(e.problems()[0].rfind(prefix + "Assets/engine_shaders/B.shader:1: ", 0), 0u) << e.what();
        EXPECT_EQ(e.problems()[1].rfind(prefix + "scenes/A.scene.json:1: ", 0), 0u) << e.what();
        // The message is the list of problems joined by line breaks, with none at the end.
        EXPECT_EQ(std::string(e.what()), e.problems()[0] + "\n" + e.problems()[1]);
    }
}
