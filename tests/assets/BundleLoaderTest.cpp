/*
 * Takes asset bundles from packing to use: content written by a test, or the demo's, goes through
 * BundlePacker and is read back through AssetBundleLoader, SimpleBundleLoader or the script
 * reader. The fixture points the streaming and persistent paths into a folder of the test's own,
 * so a test that needs bundles packs them there before asking for one. Asynchronous requests move
 * on with Frame(), and outcomes show in the handles, the list of open bundles and the log counts.
 */
#include <filesystem>
#include <fstream>

#include "AssetTestSupport.h"
#include "app/host/Lua.h"
#include "app/host/LuaFileReader.h"
#include "assets/AssetBundleLoader.h"
#include "assets/BundlePacker.h"
#include "assets/SimpleBundleLoader.h"
#include "engine/runtime/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"
#include "engine/script/LuaFileUtils.h"

namespace assettest {
namespace {

namespace fs = std::filesystem;
using engine::AssetBundle;
using engine::TextAsset;

// Content packed by the real packer into a built-in (streaming) folder; a persistent folder for
// downloaded copies.
struct BundleFixture : FrameFixture {
    // The folder name joins the process id and the test name, so test processes running side by
    // side do not share files. Clearing it first drops what a crashed run with the same id may
    // have left.
    void SetUp() override {
        FrameFixture::SetUp();
        root = fs::temp_directory_path() / ("vantor_bundles_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        engine::Application::SetStreamingAssetsPath((root / "streaming").string());
        engine::Application::SetPersistentDataPath((root / "persist").string());
        clock->Advance(1);  // bundle ticks of 0 mean "closed"
    }
    void TearDown() override {
        FrameFixture::TearDown();
        fs::remove_all(root);
    }
    // A stream does not create missing folders, so the parents are made first. The temporary
    // stream closes at the end of its statement, which puts the text on disk before a following
    // Pack reads it.
    void Write(const std::string& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary) << text;
    }
    // `content` is a full path, as the demo lies outside the test folder, while `out` is relative
    // to root.
    void Pack(const std::string& content, const std::string& out) {
        BundlePacker::Options o;
        o.contentDir = content;
        // The demo's scenes name the client's demo components, which this suite does not
        // register (tests/main packs the demo with its content checked).
        o.checkContent = content.find("/content/demo") == std::string::npos;
        o.outDir = (root / out).string();
        BundlePacker::Pack(o);
    }
    // A level that needs the hero, which needs the shared body.
    void WriteChain() {
        // Names are relative to Assets/. The child name "Models/Shared/body.txt" ties models_hero
        // to models_shared, and the object name in Level01 ties scene_level01 to models_hero.
        Write("content/Assets/Models/Shared/body.txt", "body");
        Write("content/Assets/Models/Hero/hero.prefab",
              R"({"format":"vantor-prefab","version":1,"name":"hero","objects":[{"id":1,"name":"Hero",)"
              R"("transform":{"position":[0,1,0]},"children":[{"id":2,"name":"Models/Shared/body.txt"}]}]})");
        Write(
            "content/scenes/Level01.scene.json",
            R"({"format":"vantor-scene","version":1,"name":"Level01","objects":[{"id":1,"name":"Models/Hero/hero.prefab"}]})");
    }
    // Names come back without the "res/" folder and in the order the engine lists its bundles,
    // which the tests compare as opening order.
    static std::vector<std::string> OpenOrder() {
        std::vector<std::string> names;
        for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles()) names.push_back(b->name());
        return names;
    }
    fs::path root;
};

TEST_F(BundleFixture, TheDemoContentPacksIntoBundlesTheLoaderOpens) {
    Pack(std::string(VANTOR_SOURCE_DIR) + "/content/demo", "streaming");
    auto loader = std::make_shared<AssetBundleLoader>();
    AssetManager::SetLoader(loader);
    AssetManager::SetLoadConcurrency(25);

    auto* config = AssetManager::Load<TextAsset>("Config/game.txt");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->text(), "difficulty=normal\n");

    auto handle = AssetManager::LoadAsync<engine::GameObject>("Prefabs/Marker.prefab");
    Frame(2);
    ASSERT_TRUE(handle->IsCompleted());
    // A wrong type turns into null here, so the assertion below stops the test before the pointer
    // is used.
    auto* marker = dynamic_cast<engine::GameObject*>(handle->Asset());
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->name(), "Marker");
    EXPECT_EQ(marker->transform()->localPosition(), engine::Vector3(1, 2, 3));
    EXPECT_FALSE(marker->activeInHierarchy());  // a template, in no loaded scene
    engine::DestroyImmediate(marker);  // a destroyed template is decoded afresh
    auto* again = AssetManager::Load<engine::GameObject>("Prefabs/Marker.prefab");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->transform()->localPosition(), engine::Vector3(1, 2, 3));

    // Two different misses: the Prefabs bundle exists but lacks this entry, while "Nowhere/x.txt"
    // maps to res/nowhere.vantor3d, which was not packed. Both handles must still complete, or a
    // waiting caller would hang.
    auto missing = AssetManager::LoadAsync("Prefabs/Nothing.prefab");
    auto noBundle = AssetManager::LoadAsync("Nowhere/x.txt");
    Frame(3);
    EXPECT_TRUE(missing->IsCompleted());
    EXPECT_EQ(missing->Asset(), nullptr);
    EXPECT_TRUE(noBundle->IsCompleted());
    EXPECT_EQ(CountLogs("bundleLoader error res/nowhere.vantor3d"), 1);
}

TEST_F(BundleFixture, DependenciesOpenBeforeTheirDependantsAndScenesLoadAdditively) {
    WriteChain();
    Pack((root / "content").string(), "streaming");
    auto loader = std::make_shared<AssetBundleLoader>();
    AssetManager::SetLoader(loader);
    AssetManager::SetLoadConcurrency(25);
    // A scene loaded beforehand is what lets the test tell an additive load from one that
    // replaces.
    engine::SceneManager::CreateScene("Boot");

    // No frame runs between this call and the check, so the bundles open inside the call itself.
    // The manifest's bundle comes first, then the deepest dependency, and the scene's own bundle
    // last.
    auto scene = AssetManager::LoadSceneAsync("Level01");
    EXPECT_EQ(OpenOrder(), (std::vector<std::string>{"StreamingAssets", "models_shared.vantor3d",
                                                     "models_hero.vantor3d", "scene_level01.vantor3d"}));
    Frame(3);
    ASSERT_TRUE(scene->IsCompleted());
    engine::Scene* level = engine::SceneManager::GetSceneByName("Level01");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->rootCount(), 1);
    EXPECT_NE(engine::SceneManager::GetSceneByName("Boot"), nullptr);  // additive

    auto unload = AssetManager::UnloadSceneAsync("Level01");
    Frame(3);
    EXPECT_TRUE(unload->IsCompleted());
    EXPECT_EQ(engine::SceneManager::GetSceneByName("Level01"), nullptr);
    // Back at zero after a load and an unload: a request that failed to give back its slot would
    // leave the count above it.
    EXPECT_EQ(AssetLoader::currentAsyncCount(), 0);
}

TEST_F(BundleFixture, SceneNamesKeepFolderAndExtensionInTheBundleNameOnly) {
    auto loader = std::make_shared<AssetBundleLoader>();
    AssetManager::SetLoader(loader);
    AssetManager::SetLoadConcurrency(25);
    // The name is lower-cased and prefixed with "scene_", while the slash and ".scene" stay.
    // Nothing is packed in this test, so this is a matter of names and not of files.
    EXPECT_EQ(loader->database().GetSceneABByName("Maps/Level01.scene")->name, "res/scene_maps/level01.scene.vantor3d");
    auto unknown = AssetManager::UnloadSceneAsync("Maps/Nowhere.scene");
    EXPECT_FALSE(unknown->IsCompleted());
    Frame();
    EXPECT_TRUE(unknown->IsCompleted());  // not a loaded scene: one frame
    EXPECT_EQ(AssetLoader::currentAsyncCount(), 0);
    auto missing = AssetManager::LoadSceneAsync("Nowhere");  // no bundle: the engine load fails, logged
    Frame(3);
    EXPECT_TRUE(missing->IsCompleted());
    EXPECT_EQ(CountLogs("bundleLoader error res/scene_nowhere.vantor3d"), 1);
    EXPECT_EQ(engine::SceneManager::GetSceneByName("Nowhere"), nullptr);
}

TEST_F(BundleFixture, ACycleInTheManifestOpensEachBundleOnce) {
    Write("a/Assets/A/a.prefab", R"({"format":"vantor-prefab","version":1,"objects":[{"id":1,"name":"B/b.prefab"}]})");
    Write("a/Assets/B/b.prefab", R"({"format":"vantor-prefab","version":1,"objects":[{"id":1,"name":"A/a.prefab"}]})");
    Pack((root / "a").string(), "streaming");
    AssetBundleLoader loader;
    // a needs b and b needs a. Following the manifest from a must stop when it comes round again:
    // b opens once, and a, whose dependencies were asked for, is not opened as its own dependency.
    loader.LoadDependencies("res/a.vantor3d");
    EXPECT_EQ(OpenOrder(), (std::vector<std::string>{"StreamingAssets", "b.vantor3d"}));
}

TEST_F(BundleFixture, AMissingManifestAnswersNoDependencies) {
    auto& sbl = SimpleBundleLoader::Instance();
    // Nothing was packed, so the streaming folder holds no manifest. The caller gets an empty list
    // and one log line instead of an exception.
    EXPECT_TRUE(sbl.GetAllDependencies("res/a.vantor3d").empty());
    EXPECT_EQ(CountLogs("The bundle manifest cannot be read"), 1);
}

TEST_F(BundleFixture, TheDownloadedFolderWinsOverTheBuiltInOne) {
    Write("v1/Assets/Config/game.txt", "built-in");
    Write("v2/Assets/Config/game.txt", "downloaded");
    Pack((root / "v1").string(), "streaming");
    Pack((root / "v2").string(), "persist/bundles");
    auto& sbl = SimpleBundleLoader::Instance();
    auto text = [&](const char* bundle) {
        auto* b = sbl.LoadBundleByName(bundle);
        return b ? b->LoadAsset<TextAsset>("game.txt")->text() : std::string("<none>");
    };
    EXPECT_EQ(text("res/config.vantor3d"), "downloaded");
    // Closing the bundle matters: while it is open, the same name would be answered from the map
    // with the downloaded text, whatever the switch below says.
    sbl.UnloadAll();
    sbl.set_LoadABFromExt(false);
    EXPECT_EQ(text("res/config.vantor3d"), "built-in");
    // Names that climb out of the root find nothing.
    EXPECT_EQ(sbl.LoadBundleByName("../streaming/res/config.vantor3d"), nullptr);
    EXPECT_EQ(sbl.LoadBundleByName("/etc/passwd"), nullptr);
    // The first ".." cancels "res" and the second steps above the root, so the answer is an empty
    // path.
    EXPECT_EQ(sbl.GetAssetBundleFullPath("res/../../x"), "");
}

TEST_F(BundleFixture, IdleLevelBundlesCloseAfterSixtySecondsAndReopen) {
    for (const char* n : {"Level01", "Level02", "Level03", "Level04"})
        Write(std::string("c/scenes/") + n + ".scene.json",
              R"({"format":"vantor-scene","version":1,"name":"x","objects":[]})");
    Write("c/Assets/Config/game.txt", "x");
    Write("c/Assets/Other/o.txt", "x");
    Pack((root / "c").string(), "streaming");
    auto& sbl = SimpleBundleLoader::Instance();
    // The raised cap lets a single frame carry the whole 60 second step; a smaller one would cut
    // it short and the bundles would not look idle long enough.
    engine::Time::set_maximumDeltaTime(100.0f);  // the sweep reads the scaled frame clock
    Frame();
    for (const char* n : {"res/scene_level01.vantor3d", "res/scene_level02.vantor3d", "res/scene_level03.vantor3d",
                          "res/scene_level04.vantor3d"})
        ASSERT_NE(sbl.LoadBundleByName(n), nullptr);
    clock->Advance(60.0);
    Frame();  // exactly 60 s later... plus this frame's step, so just over
    // A request answered from the map never sweeps.
    sbl.LoadBundleByName("res/scene_level01.vantor3d");
    EXPECT_TRUE(sbl.IsOpen("res/scene_level02.vantor3d"));
    // By the next open, level01 has been idle for about 1 second since its last request, and the
    // other three for about 61. So those three close, which gives the three log lines counted
    // below.
    clock->Advance(1.0);
    Frame();
    ASSERT_NE(sbl.LoadBundleByName("res/config.vantor3d"), nullptr);  // opens a file: sweeps
    EXPECT_TRUE(sbl.IsOpen("res/scene_level01.vantor3d"));  // used a moment ago
    EXPECT_FALSE(sbl.IsOpen("res/scene_level02.vantor3d"));
    EXPECT_FALSE(sbl.IsOpen("res/scene_level03.vantor3d"));
    EXPECT_FALSE(sbl.IsOpen("res/scene_level04.vantor3d"));
    EXPECT_EQ(CountLogs("unload assetbundle"), 3);
    // A swept bundle must also leave the map, or this request would hand back a closed one.
    ASSERT_NE(sbl.LoadBundleByName("res/scene_level02.vantor3d"), nullptr);  // reopened
    EXPECT_TRUE(sbl.IsOpen("res/scene_level02.vantor3d"));
    EXPECT_TRUE(sbl.IsOpen("res/config.vantor3d"));  // not a level bundle: never swept
}

TEST_F(BundleFixture, ScriptsLoadFromTheScriptBundlesThroughTheHostHook) {
    Pack(std::string(VANTOR_SOURCE_DIR) + "/content/demo", "streaming");
    // The reader gets its bundles through this function, so the test decides where they come from.
    app::LuaFileReader reader([](const std::string& n) { return SimpleBundleLoader::Instance().LoadBundleByName(n); });
    reader.set_LoadFromAssetBundle(true);
    // The ".lua" ending may be left out. Below, a missing script and a name with another ending
    // both give an empty result.
    EXPECT_EQ(reader.LoadLuaAsset("Main"), reader.LoadLuaAsset("Main.lua"));
    ASSERT_TRUE(reader.LoadLuaAsset("Include/util"));
    EXPECT_FALSE(reader.LoadLuaAsset("Include/none"));
    EXPECT_FALSE(reader.LoadLuaAsset("Main.txt"));

    for (bool fromBundles : {true, false}) {
        SCOPED_TRACE(fromBundles);
        // A fresh object drops the search paths of the earlier pass, so the two passes do not help
        // each other.
        engine::LuaFileUtils::Instance() = engine::LuaFileUtils();
        reader.set_LoadFromAssetBundle(fromBundles);
        if (!fromBundles)
            engine::LuaFileUtils::Instance().AddSearchPath(std::string(VANTOR_SOURCE_DIR) + "/content/demo/Lua");
        std::string base = std::string(VANTOR_SOURCE_DIR) + "/src/engine/script/lua/VantorBase.lua";
        std::ifstream in(base);
        std::string baseText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        app::Lua::Prepare();
        // The hook is set before Initialize and Load, so it is there for whatever they ask for. It
        // answers VantorBase.lua from the source tree in both passes and leaves other names to the
        // reader under test.
        app::Lua::FileReader = [&](const std::string& n) -> std::optional<std::string> {
            if (n == "VantorBase.lua") return baseText;
            return reader.LoadLuaAsset(n);
        };
        app::Lua::Initialize();
        app::Lua::Load("Main");
        // The Lua assert raises an error if Main() returns anything else, and the test expects
        // none to come out as an exception.
        EXPECT_NO_THROW(app::Lua::Execute("assert(Main() == 'hello from the bundles')"));
        app::Lua::Shutdown();
    }
}

}  // namespace
}  // namespace assettest
