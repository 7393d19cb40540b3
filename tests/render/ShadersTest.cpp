/*
 * Checks how shaders are found by name, cached and supplied from a packed bundle. A lookup tries
 * the static cache, then the engine's own shaders, then an installed extend loader, and stores
 * what it finds under the shader's own name. The cache does not own its shaders, so the tests hold
 * them and destroy them to see how stale entries behave. The later tests pack real files, open the
 * bundle and check that this empties the cache, installs the loader and warms the variant
 * collections.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "assets/AssetDefaultLoader.h"
#include "assets/AssetTestSupport.h"
#include "assets/BundlePacker.h"
#include "assets/ShaderCache.h"
#include "support/NullAssetsServices.h"
#include "assets/SimpleBundleLoader.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Application.h"
#include "render/MacroNames.h"
#include "render/RenderModuleTypes.h"
#include "render/ShaderIDs.h"
#include "render/Shaders.h"
#include "support/CaptureLog.h"

namespace {

using namespace vantor;
using engine::Shader;
using render::Shaders;

// The caller owns the shader. Giving it a name is enough for the engine lookup to find it, and
// releasing the pointer makes it unfindable again; several tests rely on both.
std::unique_ptr<Shader> MakeShader(const std::string& name) {
    auto s = std::make_unique<Shader>();
    s->set_name(name);
    s->SetPasses({"Forward"});
    return s;
}

// The cache is static, so the exact cacheCount values below hold only if a test begins with it
// empty.
struct ShadersTest : ::testing::Test {};

TEST_F(ShadersTest, AShaderOnlyTheFallbackSuppliesIsLoadedOnceThenCached) {
    std::unique_ptr<Shader> owned;
    int asked = 0;
    Shaders::SetExtendLoader([&](const std::string& n) -> Shader* {
        ++asked;
        if (n != "Game/OnlyInBundle") return nullptr;
        // The shader is made inside the loader, so neither the cache nor the engine can know it
        // before the loader is asked.
        owned = MakeShader(n);
        return owned.get();
    });
    Shader* first = Shaders::Find("Game/OnlyInBundle");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Shaders::Cached("Game/OnlyInBundle"), first);
    EXPECT_EQ(Shaders::Find("Game/OnlyInBundle"), first);
    // Counted before the next lookup, which asks the loader again. That lookup fails, and the
    // failure leaves no entry in the cache.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Shaders::Find("Game/Nowhere"), nullptr);
    EXPECT_EQ(Shaders::cacheCount(), 1u);
}

// The loader answers to "alias" with a shader named "Game/Real". The entry is filed under the real
// name, so the second lookup by alias misses the cache and goes to the loader once more.
TEST_F(ShadersTest, AnAliasFindsTheShaderEveryTimeAndLeavesOneEntryUnderItsOwnName) {
    auto real = MakeShader("Game/Real");
    int asked = 0;
    Shaders::SetExtendLoader([&](const std::string& n) -> Shader* {
        ++asked;
        return n == "alias" ? real.get() : nullptr;
    });
    EXPECT_EQ(Shaders::Find("alias"), real.get());
    EXPECT_EQ(Shaders::Find("alias"), real.get());
    EXPECT_EQ(asked, 2);  // never a cache hit under the alias
    EXPECT_EQ(Shaders::cacheCount(), 1u);
    EXPECT_EQ(Shaders::Cached("Game/Real"), real.get());
    EXPECT_EQ(Shaders::Cached("alias"), nullptr);
}

TEST_F(ShadersTest, CachingKeepsTheFirstOfANameAndSkipsMissingElements) {
    auto a = MakeShader("Game/Dup"), b = MakeShader("Game/Dup"), c = MakeShader("Game/Other");
    // Two shaders share a name and one element is null. The first of the pair stays, the null is
    // skipped, and two entries result.
    std::vector<Shader*> list{a.get(), nullptr, b.get(), c.get()};
    Shaders::Cache(list);
    EXPECT_EQ(Shaders::cacheCount(), 2u);
    EXPECT_EQ(Shaders::Cached("Game/Dup"), a.get());
    Shader* arr[] = {b.get()};
    // A later call does not replace an existing entry either, so a shader handed out earlier stays
    // the cached one.
    Shaders::Cache(std::span<Shader* const>(arr));
    EXPECT_EQ(Shaders::Cached("Game/Dup"), a.get());
}

TEST_F(ShadersTest, AfterCleanCacheFindAsksTheBackEndAgain) {
    auto s = MakeShader("Game/BackEnd");
    EXPECT_EQ(Shaders::Find("Game/BackEnd"), s.get());
    // This only forgets the entries; the shader itself is still alive until the reset below.
    Shaders::CleanCache();
    EXPECT_EQ(Shaders::cacheCount(), 0u);
    s.reset();  // the back end no longer has it either
    EXPECT_EQ(Shaders::Find("Game/BackEnd"), nullptr);
    auto again = MakeShader("Game/BackEnd");
    // The failed lookup above was not remembered, so a shader created later under that name is
    // found.
    EXPECT_EQ(Shaders::Find("Game/BackEnd"), again.get());
}

TEST_F(ShadersTest, ADestroyedCachedShaderIsLookedUpAgain) {
    auto s = MakeShader("Game/Gone");
    Shaders::Cache(s.get());
    s.reset();
    // The entry still exists here but its shader is dead. Find has to treat it as a miss and drop
    // it, not return the old pointer.
    EXPECT_EQ(Shaders::Find("Game/Gone"), nullptr);
    EXPECT_EQ(Shaders::cacheCount(), 0u);
}

TEST(ShaderTables, IdsNamesAndCodes) {
    using render::ShaderIDs;
    // Each id is compared with the id of its property string, so a misspelt name in the table
    // fails here.
    EXPECT_EQ(ShaderIDs::DissolveTexST, Shader::PropertyToID("_DissolveTex_ST"));
    EXPECT_EQ(ShaderIDs::WorldMatrixs, Shader::PropertyToID("_WorldMatrixs"));
    EXPECT_EQ(ShaderIDs::AnimTexSize, Shader::PropertyToID(render::ShaderParamName::AnimTexSize));
    EXPECT_EQ(ShaderIDs::MainTex, Shader::PropertyToID("_MainTex"));
    EXPECT_EQ(ShaderIDs::ShadowCenter, Shader::PropertyToID("_ShadowCenter"));
    EXPECT_NE(ShaderIDs::MainTex, ShaderIDs::ScreenTex);
    // The constant and its text are spelt differently, with one more underscore in the text, so
    // neither can be derived from the other.
    EXPECT_EQ(render::MacroNames::HIGHLIGHTEDGE_ON, "HIGHLIGHT_EDGE_ON");
    EXPECT_EQ(render::MacroNames::INSTANCING_ANIMATION_DUALQUAT, "INSTANCING_ANIMATION_DUALQUAT");
    // The three codes are combined with OR and together must fill the lowest three bits: 7.
    EXPECT_EQ(render::MacroCodes::DISSOLVE_ON | render::MacroCodes::HIDE_ON | render::MacroCodes::HIGHLIGHTEDGE_ON, 7);
}

TEST(ShaderCacheService, TheNullCacheLogsOnceWhenUsed) {
    auto log = std::make_shared<testsupport::CaptureLog>();
    CoreFoundation::Log::SetLogHandler(log);
    vantor::testing::NullAssetsServices services;
    assets::ShaderCache::Get().CleanCache();
    assets::ShaderCache::Get().Cache({});
    // Two calls reached the null cache, yet only one line was logged.
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_NE(log->lines[0].find("shader cache is not built yet"), std::string::npos);
}

// The real path: vantor-pack's packer writes "engine_shaders", the bundle loader opens it.
struct ShaderBundleTest : assettest::FrameFixture {
    void SetUp() override {
        FrameFixture::SetUp();
        // Install gets raw pointers, so services and shaderCache are fixture members and live
        // through the whole test. It comes after the base SetUp so that the real shader cache is
        // the one in force.
        assets::AssetsServices::Install({&services.cameraRender, shaderCache.get()});
        root =
            std::filesystem::temp_directory_path() / ("vantor_shaderbundle_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes what an aborted run with the same process id and test name may have left.
        std::filesystem::remove_all(root);
        engine::Application::SetStreamingAssetsPath((root / "streaming").string());
        engine::Application::SetPersistentDataPath((root / "persist").string());
        clock->Advance(1);
    }
    void TearDown() override {
        // The base goes first, so the files still exist while it shuts down.
        FrameFixture::TearDown();
        std::filesystem::remove_all(root);
    }
    void Write(const std::string& rel, const std::string& text) {
        std::filesystem::create_directories((root / rel).parent_path());
        // Binary mode keeps the line ends exactly as written on every platform.
        std::ofstream(root / rel, std::ios::binary) << text;
    }
    std::filesystem::path root;
    vantor::testing::NullAssetsServices services;
    std::shared_ptr<assets::IShaderCache> shaderCache = Shaders::AssetCache();
};

TEST_F(ShaderBundleTest, OpeningThePackedShaderBundleInstallsTheLoaderAndWarmsItsCollections) {
    Write("content/Assets/Shaders/engine_shaders/blend.shader",
          "shader Game/Scene/Standard/BlendAlpha\nqueue 3000\npass Forward\n");
    Write("content/Assets/Shaders/engine_shaders/lit.shader", "shader Game/Lit\npass Forward\npass Shadow\n");
    Write("content/Assets/Shaders/engine_shaders/all.shadervariants",
          "collection All\nshader Game/Lit\nshader Game/Scene/Standard/BlendAlpha\n");
    assets::BundlePacker::Options o;
    o.contentDir = (root / "content").string();
    // The packer writes into the directory set as the streaming assets path, which is how the
    // loader finds the bundle by name.
    o.outDir = (root / "streaming").string();
    auto packed = assets::BundlePacker::Pack(o);
    ASSERT_TRUE(packed.bundles.count("res/shaders_engine_shaders.vantor3d")) << "bundle names changed";

    // Cached beforehand so that the zero count after loading proves the cache was emptied, not
    // that it was empty all along.
    auto stale = MakeShader("Game/Stale");
    Shaders::Cache(stale.get());
    engine::AssetBundle* b =
        assets::SimpleBundleLoader::Instance().LoadBundleByName("res/shaders_engine_shaders.vantor3d");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(assets::SimpleBundleLoader::shaderBundle(), b);
    EXPECT_EQ(Shaders::cacheCount(), 0u);  // emptied
    auto collections = b->LoadAllAssets(&engine::ShaderVariantCollection::StaticType());
    ASSERT_EQ(collections.size(), 1u);
    auto* all = static_cast<engine::ShaderVariantCollection*>(collections[0]);
    // Opening the bundle warmed the collection once; the two shaders are those named in
    // all.shadervariants.
    EXPECT_EQ(all->warmUpCount(), 1);
    EXPECT_EQ(all->shaderCount(), 2);

    ASSERT_TRUE(Shaders::ExtendLoader());
    Shader* blend = Shaders::Find("Game/Scene/Standard/BlendAlpha");
    ASSERT_NE(blend, nullptr);
    // The value comes from the "queue 3000" line of blend.shader, so the shader really was read
    // from the bundle.
    EXPECT_EQ(blend->renderQueue, 3000);
    EXPECT_EQ(Shaders::Cached("Game/Scene/Standard/BlendAlpha"), blend);
    EXPECT_EQ(Shaders::Find("Game/Missing"), nullptr);
}

TEST_F(ShaderBundleTest, TheDefaultLoaderCachesLoadedShadersAndWarmsLoadedCollections) {
    auto a = MakeShader("Game/A");
    engine::ShaderVariantCollection c;
    assets::AssetDefaultLoader loader;
    // The loader is handed neither object: Initialize finds the shaders and collections already in
    // memory, so both must exist before this call.
    loader.Initialize();
    EXPECT_EQ(Shaders::Cached("Game/A"), a.get());
    EXPECT_EQ(c.warmUpCount(), 1);
}

}  // namespace
