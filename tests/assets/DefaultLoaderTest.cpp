#include <filesystem>
#include <fstream>

#include "AssetTestSupport.h"
#include "assets/AssetDefaultLoader.h"
#include "engine/assets/SceneFile.h"
#include "engine/scene/GameObject.h"

namespace assettest {
namespace {

namespace fs = std::filesystem;

struct DefaultLoaderTest : FrameFixture {
    void SetUp() override {
        FrameFixture::SetUp();
        root = fs::temp_directory_path() / ("vantor_res_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        Write("Resources/UI/Icons/gold.png", "png");
        Write("Resources/Prefabs/Box.prefab",
              R"({"format":"vantor-prefab","version":1,"name":"Box","objects":[{"id":1,"name":"Box"}]})");
        Write("secret.txt", "outside");
        engine::Resources::SetRoot((root / "Resources").string());
        AssetManager::SetLoader(std::make_shared<AssetDefaultLoader>());
        AssetManager::SetLoadConcurrency(25);
    }
    void TearDown() override {
        AssetDefaultLoader::ExtendLoader() = nullptr;
        FrameFixture::TearDown();
        fs::remove_all(root);
    }
    void Write(const std::string& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary) << text;
    }
    fs::path root;
};

TEST_F(DefaultLoaderTest, AsyncReadsDropTheExtensionAndCompleteAFrameLater) {
    auto icon = AssetManager::LoadAsync("UI/Icons/gold.png");
    auto box = AssetManager::LoadAsync<engine::GameObject>("Prefabs/Box.prefab");
    Frame();
    EXPECT_FALSE(icon->IsCompleted());  // a read done at once still takes a frame more
    Frame(2);
    ASSERT_TRUE(icon->IsCompleted());
    auto* text = dynamic_cast<engine::TextAsset*>(icon->Asset());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "png");
    ASSERT_TRUE(box->IsCompleted());
    EXPECT_EQ(box->Asset()->name(), "Box");
    EXPECT_TRUE(AssetManager::Unload("UI/Icons/gold.png"));
    EXPECT_EQ(icon->Asset(), nullptr);  // freed from the resources folder
}

TEST_F(DefaultLoaderTest, MissingAssetsGoToTheExtensionHookWithTheirExtension) {
    auto missing = AssetManager::LoadAsync("Nothing/here.txt");
    auto outside = AssetManager::LoadAsync("../secret.txt");
    Frame(3);
    EXPECT_EQ(missing->Asset(), nullptr);
    EXPECT_EQ(outside->Asset(), nullptr);
    EXPECT_EQ(CountLogs("Load async asset failed: Nothing/here.txt"), 1);
    EXPECT_EQ(AssetManager::Load("Nothing/here.txt"), nullptr);  // synchronous: only the hook

    engine::TextAsset made("made", {'m'});
    std::vector<std::string> asked;
    AssetDefaultLoader::ExtendLoader() = [&](const std::string& n, const engine::TypeInfo*) -> engine::Object* {
        asked.push_back(n);
        return &made;
    };
    auto hooked = AssetManager::LoadAsync("Other/thing.bytes");
    Frame(3);
    EXPECT_EQ(hooked->Asset(), &made);
    EXPECT_EQ(asked, std::vector<std::string>{"Other/thing.bytes"});
    EXPECT_TRUE(AssetManager::IsExist("x"));
}

TEST_F(DefaultLoaderTest, ScenesLoadByFileNameAdditively) {
    std::vector<std::string> asked;
    engine::SceneManager::SetSceneSource([&](std::string_view n) {
        asked.emplace_back(n);
        return engine::SceneFile::Parse(
            R"({"format":"vantor-scene","version":1,"name":"Level01","objects":[{"id":1,"name":"Spawn"}]})", "mem");
    });
    engine::SceneManager::CreateScene("Boot");
    auto load = AssetManager::LoadSceneAsync("Scenes/Level01.scene");
    Frame(2);
    ASSERT_TRUE(load->IsCompleted());
    EXPECT_EQ(asked, std::vector<std::string>{"Level01"});
    EXPECT_NE(engine::SceneManager::GetSceneByName("Level01"), nullptr);
    EXPECT_NE(engine::SceneManager::GetSceneByName("Boot"), nullptr);
    EXPECT_TRUE(AssetManager::UnloadScene("Scenes/Level01.scene"));
    Frame();
    EXPECT_EQ(engine::SceneManager::GetSceneByName("Level01"), nullptr);
    EXPECT_FALSE(AssetManager::UnloadScene("Level01"));
    EXPECT_EQ(AssetLoader::currentAsyncCount(), 0);
}

TEST_F(DefaultLoaderTest, CleanUpLogsItsModeAndDuration) {
    auto h = AssetManager::RefreshAsync(true);
    Frame(3);
    EXPECT_TRUE(h->IsCompleted());
    EXPECT_EQ(CountLogs("<color=#7FFFD4>[GCAsset]:</color> Mode=<color=#FFA500>Deep</color> Time=<color=#FFA500>"), 1);
    EXPECT_EQ(AssetDefaultLoader::FormatMilliseconds(0.5), ".5");
    EXPECT_EQ(AssetDefaultLoader::FormatMilliseconds(12.345), "12.35");
    EXPECT_EQ(AssetDefaultLoader::FormatMilliseconds(3), "3");
    EXPECT_EQ(AssetDefaultLoader::FormatMilliseconds(0), "");
}

}  // namespace
}  // namespace assettest
