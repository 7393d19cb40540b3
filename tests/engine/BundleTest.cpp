/*
 * Checks that asset bundles survive a trip through their byte form, that damaged bytes are
 * refused, and that a manifest works out dependencies between bundles. The bundle tests start from
 * one four-entry sample, saved to disk or kept in memory, and open it through AssetBundle or parse
 * it with BundleFile directly. Open bundles and loaded assets sit in process-wide lists, so the
 * fixture empties both after a test. The manifest test uses neither list and runs without the
 * fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/BundleFile.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Error.h"
#include "engine/core/Ref.h"
#include "engine/runtime/Console.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The process id in the name keeps two runs at the same time from sharing files. The static is
// built on the first call only, while the directory is made again on any call that finds it gone.
std::string TempDir() {
    auto d = std::filesystem::temp_directory_path() / ("vantor_bundle_" + std::to_string(::getpid()));
    // Removed when the test program ends.
    static struct Cleanup {
        std::filesystem::path dir;
        ~Cleanup() {
            std::error_code ec;
            // The error_code overload reports failure without throwing; an exception leaving a
            // destructor would end the program.
            std::filesystem::remove_all(dir, ec);
        }
    } cleanup{d};
    std::filesystem::create_directories(d);
    return d.string();
}

BundleWriter Sample() {
    BundleWriter w;
    w.AddAsset("b.txt", "TextAsset", Bytes("bee"));
    // The explicit length is needed: built from the literal alone, the string would stop at its
    // leading zero byte and be empty.
    w.AddAsset("a.bytes", "TextAsset", Bytes(std::string("\0\1\2", 3)));
    w.AddAsset("odd.bin", "NoSuchType", Bytes("?"));
    w.Add(BundleFile::EntryKind::Scene, "Level01", "Scene", Bytes("{}"));
    return w;
}

class BundleTest : public ::testing::Test {
protected:
    void TearDown() override {
        AssetBundle::UnloadAllAssetBundles(true);
        // Assets kept by Unload(false) no longer belong to an open bundle, so the store is cleared
        // too. Leftovers would upset the asset count that a test compares.
        AssetStore::Clear();
    }
};

}  // namespace

TEST_F(BundleTest, RoundTripsEntriesInStoredOrder) {
    // Nothing here creates "res", so Save has to make missing parent directories itself.
    std::string path = TempDir() + "/res/sample.vantor3d";
    Sample().Save(path);
    AssetBundle* b = AssetBundle::LoadFromFile(path);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetAllAssetNames(), (std::vector<std::string>{"b.txt", "a.bytes", "odd.bin"}));
    EXPECT_EQ(b->GetAllScenePaths(), (std::vector<std::string>{"Level01"}));
    EXPECT_TRUE(b->isStreamedSceneAssetBundle());
    // Entry names match without regard to case; the lookup of "level01" further down relies on the
    // same rule for scenes.
    auto* t = b->LoadAsset<TextAsset>("B.TXT");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->text(), "bee");
    EXPECT_EQ(b->LoadAsset("b.txt"), t) << "a second load returns the same object";
    EXPECT_EQ(b->LoadAsset<TextAsset>("a.bytes")->bytes().size(), 3u);
    EXPECT_EQ(b->LoadAsset("missing"), nullptr);
    // The type filter drops odd.bin, so three stored assets give two results, still in stored
    // order.
    auto all = b->LoadAllAssets(&TextAsset::StaticType());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->name(), "b.txt");
    EXPECT_EQ(b->ReadEntry(*b->FindScene("level01")), Bytes("{}"));
    // The same file cannot be open twice.
    Console::StartCapture();
    EXPECT_EQ(AssetBundle::LoadFromFile(path), nullptr);
    EXPECT_FALSE(Console::StopCapture().empty());
}

TEST_F(BundleTest, ClosingKeepsOrDestroysLoadedAssets) {
    for (bool unloadAll : {false, true}) {
        AssetBundle* b = AssetBundle::LoadFromMemory(Sample().ToBytes(), "mem");
        ASSERT_TRUE(b);
        Ref<Object> bundle(b);
        // A Ref turns false when its object is destroyed, so both can be tested after Unload
        // without touching a dead pointer.
        Ref<TextAsset> asset(b->LoadAsset<TextAsset>("b.txt"));
        b->Unload(unloadAll);
        EXPECT_FALSE(bundle);
        EXPECT_EQ(bool(asset), !unloadAll);
        EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    }
    AssetBundle::LoadFromMemory(Sample().ToBytes(), "m1")->LoadAsset("b.txt");
    // Nothing is loaded from m2, so it adds nothing to the asset count: opening a bundle does not
    // create its assets.
    AssetBundle::LoadFromMemory(Sample().ToBytes(), "m2");
    AssetBundle::UnloadAllAssetBundles(false);
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    EXPECT_EQ(AssetStore::count(), 2u);  // one from the first loop, one from m1
}

TEST_F(BundleTest, MalformedFilesAreRefusedWhole) {
    std::vector<uint8_t> good = Sample().ToBytes();
    ASSERT_NO_THROW(BundleFile::FromBytes(good));
    auto mutate = [&](auto f) {
        auto b = good;
        f(b);
        return b;
    };
    // The positions follow the layout: magic at 0, version at 4, entry count at 8 to 11, table
    // size ending at 15, first entry at 16. In the last case 16 + 1 (kind) + 2 (name length) + 5
    // ("b.txt") + 2 (type length) + 9 ("TextAsset") = 35, where the data offset starts, and 7 more
    // reaches its highest byte, so the offset becomes enormous.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"bad magic", mutate([](auto& b) { b[0] = 'X'; })},
        {"bad version", mutate([](auto& b) { b[4] = 9; })},
        {"huge count", mutate([](auto& b) { b[8] = b[9] = b[10] = b[11] = 0xff; })},
        {"toc beyond file", mutate([](auto& b) { b[15] = 0x7f; })},
        {"truncated data", mutate([](auto& b) { b.resize(b.size() - 1); })},
        {"bad kind", mutate([](auto& b) { b[16] = 7; })},
        {"zero name length", mutate([](auto& b) { b[17] = b[18] = 0; })},
        {"offset beyond data", mutate([](auto& b) { b[16 + 1 + 2 + 5 + 2 + 9 + 7] = 0x40; })},
    };
    for (auto& c : cases) EXPECT_THROW(BundleFile::FromBytes(c.bytes), FormatError) << c.what;
    BundleWriter dup;
    dup.AddAsset("x", "TextAsset", {});
    EXPECT_THROW(dup.AddAsset("x", "TextAsset", {}), ArgumentError);
    // An unknown type tag fails that one load, not the bundle.
    AssetBundle* b = AssetBundle::LoadFromMemory(good, "mem");
    Console::StartCapture();
    EXPECT_EQ(b->LoadAsset("odd.bin"), nullptr);
    EXPECT_EQ(Console::StopCapture().size(), 1u);
}

TEST(BundleManifest, DependenciesAreTransitiveOnceAndSurviveCycles) {
    AssetBundleManifest m;
    m.Add("a", {"b", "c"});
    m.Add("b", {"d"});
    m.Add("c", {"d", "a"});
    m.Add("d", {"b"});
    // Dependencies come before what needs them. From a the walk enters b, then d, whose link back
    // to b is already visited, so d is listed first, then b. Under c both d and a have been seen,
    // so only c is added, and a never lists itself.
    EXPECT_EQ(m.GetAllDependencies("a"), (std::vector<std::string>{"d", "b", "c"}));
    EXPECT_EQ(m.GetDirectDependencies("c"), (std::vector<std::string>{"d", "a"}));
    EXPECT_TRUE(m.GetAllDependencies("unknown").empty());
    auto back = AssetBundleManifest::FromBytes(m.ToBytes());
    EXPECT_EQ(back->GetAllAssetBundles(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(back->GetAllDependencies("a"), m.GetAllDependencies("a"));
    // Valid JSON of the wrong shape and text that is not JSON at all end in the same error type.
    EXPECT_THROW(AssetBundleManifest::FromBytes(Bytes("{\"bundles\":[1]}")), FormatError);
    EXPECT_THROW(AssetBundleManifest::FromBytes(Bytes("not json")), FormatError);
}
