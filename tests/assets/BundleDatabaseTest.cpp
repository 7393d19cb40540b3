/*
 * Tests two separate things: how BundleDatabase turns its raw lists of packages, bundles and
 * assets into linked records, and whether BundleDefaultDecryptor agrees with outside
 * implementations. For the database, Prepare sets ids and Initialize then resolves paths, owners
 * and dependencies; the bad entries tried here are logged and passed over, while repeated ids
 * throw. For the cipher, key and IV are derived from a password and salt, compared with Python's
 * hashlib, and used with the openssl command in both directions through files in a temporary
 * folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "assets/AssetManager.h"
#include "assets/BundleDatabase.h"
#include "assets/BundleDefaultDecryptor.h"
#include "engine/runtime/Console.h"
#include "framework/log/Log.h"

namespace {

using namespace vantor;
using namespace vantor::assets;
namespace fs = std::filesystem;

int CountLogs(const std::string& needle) {
    int n = 0;
    for (auto& e : engine::Console::Captured())
        if (e.message.find(needle) != std::string::npos) ++n;
    return n;
}

struct BundleDatabaseTest : ::testing::Test {
    void SetUp() override { engine::Console::StartCapture(); }
    void TearDown() override { engine::Console::StopCapture(); }
};

TEST_F(BundleDatabaseTest, InitializeResolvesPathsBundlesAndDependencies) {
    BundleDatabase db;
    db.packagePaths = {"Packages\\Base\\..\\Core", ""};
    BundleInfo ui;
    ui.name = "ui.bundle";
    ui.version = "0a1B";
    ui.assetIds = {AssetManager::AssetId("ui/icon.png"), AssetManager::AssetId("ui/panel.prefab")};
    ui.processor = 0;  // no processor instance exists
    BundleInfo other;
    other.name = "other.bundle";
    // Lies past the two package paths; Initialize logs this and goes on.
    other.packageIndex = 5;
    other.assetIds = {AssetManager::AssetId("ui/icon.png"), AssetManager::AssetId("x.txt")};
    db.bundleInfos = {ui, other};
    AssetInfo icon;
    icon.assetPath = "ui/icon.png";
    icon.assetPathInBundle = "assets/ui/icon.png";
    AssetInfo panel;
    panel.assetPath = "ui/panel.prefab";
    panel.dependencies = {AssetManager::AssetId("ui/icon.png"), 12345};
    AssetInfo x;
    x.assetPath = "x.txt";
    db.assetInfos = {icon, panel, x};
    // Prepare has to run first, because Initialize indexes by the ids it sets.
    db.Prepare();
    db.Initialize();

    // Slashes are unified, Base and the .. after it cancel out, and a closing slash is added so
    // that asset paths can be appended; an empty path stays empty.
    EXPECT_EQ(db.packagePaths[0], "Packages/Core/");
    EXPECT_EQ(db.packagePaths[1], "");
    EXPECT_EQ(CountLogs("The processor data error: ui.bundle"), 1);
    EXPECT_EQ(CountLogs("already exist: other.bundle"), 1);  // the first bundle keeps the icon
    EXPECT_EQ(db.GetBundleInfoByAssetId(AssetManager::AssetId("UI\\Icon.png"))->name, "ui.bundle");
    EXPECT_EQ(db.GetAssetInfoByAssetPath("ui/icon.png")->AssetPathInBundle(), "assets/ui/icon.png");
    AssetInfo* p = db.GetAssetInfoByAssetPath("ui/panel.prefab");
    // No path in the bundle was given, so it is built from the package path and the asset path:
    // Packages/Core/ + ui/panel.prefab.
    EXPECT_EQ(p->AssetPathInBundle(), "Packages/Core/ui/panel.prefab");
    // Of the two dependencies listed, the unknown id is logged and left out.
    ASSERT_EQ(p->Dependencies().size(), 1u);
    EXPECT_EQ(p->Dependencies()[0]->AssetPath(), "ui/icon.png");
    EXPECT_EQ(CountLogs("can not find dependency: 12345"), 1);
    EXPECT_EQ(CountLogs("out of range in the package path array: other.bundle"), 1);
    // The version text is read as pairs of hex digits, so 0a1B starts with the byte 0x0a.
    EXPECT_EQ(db.GetBundleInfoByBundleId(AssetManager::AssetId("ui.bundle"))->Version().bytes[0], 0x0a);
    EXPECT_TRUE(ui.ContainAsset("UI/ICON.PNG"));
    EXPECT_EQ(db.GetBundleInfoByBundleId(1), nullptr);
}

TEST_F(BundleDatabaseTest, RepeatedIdsStopInitialize) {
    BundleDatabase db;
    db.bundleInfos.resize(2);
    db.bundleInfos[0].name = "a";
    db.bundleInfos[1].name = "b";
    EXPECT_THROW(db.Initialize(), InvalidOperationError);  // without Prepare both ids are -1
    BundleDatabase assets;
    assets.assetInfos.resize(2);
    assets.assetInfos[0].assetPath = "A/x";
    assets.assetInfos[1].assetPath = "a\\X";
    // The two paths differ in case and slash alone, so they share one path hash.
    EXPECT_THROW(assets.Initialize(), InvalidOperationError);
}

// The cipher against independent references: hashlib for the derivation, the openssl command
// for AES-256-CBC with the derived key and IV.
struct CipherTest : ::testing::Test {
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder.
        dir = fs::temp_directory_path() / ("vantor_cipher_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    static std::string Hex(const std::vector<uint8_t>& b) {
        static const char* d = "0123456789abcdef";
        std::string s;
        for (uint8_t c : b) {
            s += d[c >> 4];
            s += d[c & 15];
        }
        return s;
    }
    // Returns the command's standard output without trailing line ends. A command that could not
    // run and one that printed nothing both give an empty string.
    std::string Run(const std::string& cmd) {
        std::string out;
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p) return out;
        char buf[256];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
    std::vector<uint8_t> ReadFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void WriteFile(const fs::path& p, const std::vector<uint8_t>& b) {
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    fs::path dir;
};

TEST_F(CipherTest, DerivationMatchesHashlib) {
    std::string password = "abcdefghij";
    std::vector<uint8_t> salt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    BundleDefaultDecryptor::PasswordDeriveBytes gen(password, salt, 100);
    std::vector<uint8_t> key = gen.GetBytes(32);
    // Successive calls continue one generator, so the key must be drawn before the IV. The key
    // takes all 20 bytes of block 0 and 12 of block 1; the IV is bytes 8 to 15 of block 0 and then
    // the first 8 of block 2, not the rest of block 1.
    std::vector<uint8_t> iv = gen.GetBytes(16);
    // base = 99 hashes; block0 = the 100th (PBKDF1); block n = sha1(str(n) + base).
    std::string py = R"py(python3 -c "
import hashlib
h=hashlib.sha1(b'abcdefghij'+bytes(range(1,16))).digest()
for i in range(98): h=hashlib.sha1(h).digest()
b=[hashlib.sha1((str(n).encode() if n else b'')+h).digest() for n in range(3)]
print((b[0]+b[1][:12]).hex(), (b[0][8:16]+b[2][:8]).hex())
")py";
    std::string expected = Run(py);
    if (expected.empty()) GTEST_SKIP() << "python3 is not available";
    EXPECT_EQ(Hex(key) + " " + Hex(iv), expected);
    std::string pbkdf1 = Run(R"py(python3 -c "
import hashlib
h=b'abcdefghij'+bytes(range(1,16))
for i in range(100): h=hashlib.sha1(h).digest()
print(h.hex())")py");
    // Block 0 is the 99-hash base hashed once more, so the first 20 key bytes, one SHA-1 digest,
    // must equal PBKDF1 after 100 rounds.
    EXPECT_EQ(Hex(std::vector<uint8_t>(key.begin(), key.begin() + 20)), pbkdf1);
}

TEST_F(CipherTest, RoundTripsWithTheOpensslCommand) {
    // The settings are static and Encrypt throws until they exist, so this check has to come
    // before Configure.
    EXPECT_THROW(BundleDefaultDecryptor::Encrypt({1, 2, 3}), InvalidOperationError);  // no settings yet
    std::string password = "QwErTyUiOp";
    std::vector<uint8_t> salt(15, 0x5a);
    BundleDefaultDecryptor::Configure(password, salt);
    BundleDefaultDecryptor::PasswordDeriveBytes gen(password, salt, 100);
    std::string key = Hex(gen.GetBytes(32)), iv = Hex(gen.GetBytes(16));

    std::vector<uint8_t> plain;
    for (int i = 0; i < 1000; ++i) plain.push_back(uint8_t(i * 7));
    std::vector<uint8_t> sealed = BundleDefaultDecryptor::Encrypt(plain);
    // 1000 bytes fill 62 blocks of 16 and half of the next; 8 pad bytes bring the size to 63 * 16
    // = 1008.
    EXPECT_EQ(sealed.size(), 1008u);  // PKCS#7 pads to the next block
    WriteFile(dir / "ours.bin", sealed);
    std::string dec = "openssl enc -d -aes-256-cbc -K " + key + " -iv " + iv + " -in " + (dir / "ours.bin").string() +
                      " -out " + (dir / "plain.bin").string() + " 2>&1";
    Run(dec);
    if (!fs::exists(dir / "plain.bin")) GTEST_SKIP() << "the openssl command is not available";
    EXPECT_EQ(ReadFile(dir / "plain.bin"), plain);

    WriteFile(dir / "in.bin", plain);
    Run("openssl enc -aes-256-cbc -K " + key + " -iv " + iv + " -in " + (dir / "in.bin").string() + " -out " +
        (dir / "theirs.bin").string());
    BundleDefaultDecryptor d;
    // The new instance is given no key and works with what Configure set.
    EXPECT_EQ(d.Decrypt(ReadFile(dir / "theirs.bin")), plain);

    sealed.pop_back();
    // 1007 bytes are not a multiple of the 16-byte block, so the data is refused.
    EXPECT_THROW(BundleDefaultDecryptor::AESDecrypt(sealed), FormatError);
}

}  // namespace
