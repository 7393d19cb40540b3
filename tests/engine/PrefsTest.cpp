/*
 * Checks that PlayerPrefs brings typed values back after a restart and refuses a damaged file. The
 * fixture gives a test its own temporary folder, and Restart plays the next process by building a
 * fresh Runtime over that folder, so what is read afterwards has to come from the file. Between
 * restarts the tests rename, overwrite or damage the file by hand. Console output is captured, so
 * a test can ask for silence or for exactly one error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "engine/EngineStates.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/PlayerPrefs.h"

using namespace vantor;
using namespace vantor::engine;
namespace fs = std::filesystem;

namespace {

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vantor-prefs-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        root = tmpl;
        Application::SetPersistentDataPath(root + "/save");  // made by the first Save
        Console::SetEcho(false);
        Console::StartCapture();
    }
    void TearDown() override {
        restarted.reset();
        Console::StopCapture();
        Console::SetEcho(true);
        fs::remove_all(root);
    }
    // The next start of the process: a fresh runtime reading the same folder.
    void Restart() {
        // Ends the old runtime before EngineStates() is evaluated; emplace alone would evaluate
        // its arguments first.
        restarted.reset();
        restarted.emplace(std::initializer_list<StateList>{EngineStates()});
        Application::SetPersistentDataPath(root + "/save");
    }
    // Empty until the first Restart, so the first part of a test runs without it.
    std::optional<Runtime> restarted;
    // A file that cannot be opened reads as an empty string.
    static std::string Read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void Write(const std::string& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string root;
};

TEST_F(PrefsTest, TypedValuesSurviveARestart) {
    EXPECT_EQ(PlayerPrefs::GetInt("missing"), 0);
    EXPECT_EQ(PlayerPrefs::GetString("missing", "d"), "d");
    PlayerPrefs::SetInt("level", -42);
    PlayerPrefs::SetFloat("volume", 0.1f);
    PlayerPrefs::SetFloat("nan", NAN);
    // The length 4 is given because the zero byte would otherwise end the string after "h".
    PlayerPrefs::SetString("name", std::string("h\0\xff\xfe", 4));  // any bytes
    PlayerPrefs::SetString("", "empty key");
    PlayerPrefs::SetInt("gone", 1);
    PlayerPrefs::DeleteKey("gone");
    ASSERT_TRUE(PlayerPrefs::Save());
    // A finished save leaves no temporary file, since it has been renamed to the real name.
    EXPECT_FALSE(fs::exists(PlayerPrefs::FilePath() + ".tmp"));

    Restart();
    EXPECT_EQ(PlayerPrefs::GetInt("level"), -42);
    EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.1f);
    // NaN is unequal to itself, so an equality check would fail even on a correct value.
    EXPECT_TRUE(std::isnan(PlayerPrefs::GetFloat("nan")));
    EXPECT_EQ(PlayerPrefs::GetString("name"), std::string("h\0\xff\xfe", 4));
    EXPECT_EQ(PlayerPrefs::GetString(""), "empty key");
    EXPECT_FALSE(PlayerPrefs::HasKey("gone"));
    // A key read as another type gives the default; a set replaces the type.
    EXPECT_EQ(PlayerPrefs::GetFloat("level", 9), 9);
    EXPECT_EQ(PlayerPrefs::GetInt("name", 7), 7);
    PlayerPrefs::SetString("level", "x");
    EXPECT_EQ(PlayerPrefs::GetInt("level", 5), 5);

    PlayerPrefs::DeleteAll();
    ASSERT_TRUE(PlayerPrefs::Save());
    Restart();
    EXPECT_FALSE(PlayerPrefs::HasKey("volume"));
    EXPECT_TRUE(Console::Captured().empty());
}

TEST_F(PrefsTest, ACrashBetweenWriteAndRenameKeepsTheLastCompleteFile) {
    PlayerPrefs::SetInt("gold", 1);
    ASSERT_TRUE(PlayerPrefs::Save());
    const std::string path = PlayerPrefs::FilePath();
    // Kept because the second Save replaces these bytes, which still hold gold = 1.
    const std::string first = Read(path);
    PlayerPrefs::SetInt("gold", 2);
    ASSERT_TRUE(PlayerPrefs::Save());
    // The state a crash before the rename leaves: the new file still under its temporary name.
    fs::rename(path, path + ".tmp");
    // The rename took gold = 2 to the temporary name; the old bytes now return under the real one,
    // so the restart must give 1.
    Write(path, first);
    Restart();
    EXPECT_EQ(PlayerPrefs::GetInt("gold"), 1);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    // A half-written temporary file is ignored the same way.
    Write(path + ".tmp", "VNPP\x01");
    Restart();
    EXPECT_EQ(PlayerPrefs::GetInt("gold"), 1);
}

TEST_F(PrefsTest, ACorruptFileIsRefusedWholeAndKeptAside) {
    PlayerPrefs::SetInt("a", 1);
    PlayerPrefs::SetString("b", "two");
    ASSERT_TRUE(PlayerPrefs::Save());
    const std::string path = PlayerPrefs::FilePath();
    const std::string good = Read(path);

    std::string flipped = good;
    // One flipped bit leaves the size unchanged, so the length alone cannot give the damage away.
    flipped[20] ^= 1;
    std::string badCount = good;
    badCount[8] = '\xff';
    const std::string cases[] = {good.substr(0, good.size() - 1), flipped, badCount, "", "garbage but long enough"};
    for (const std::string& bytes : cases) {
        Write(path, bytes);
        // Capture starts afresh for each case, otherwise the errors of earlier cases would break
        // the count of one.
        Console::StartCapture();
        Restart();
        EXPECT_FALSE(PlayerPrefs::HasKey("a"));  // nothing half-read
        EXPECT_FALSE(PlayerPrefs::HasKey("b"));
        auto log = Console::Captured();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].type, LogType::Error);
        EXPECT_NE(log[0].message.find("PlayerPrefs: refused"), std::string::npos);
        // Each case replaces the copy the previous one put aside, so the comparison is with this
        // case's bytes.
        EXPECT_EQ(Read(path + ".corrupt"), bytes);
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST_F(PrefsTest, ReachableThroughTheRegistry) {
    const TypeInfo& t = PlayerPrefs::StaticType();
    std::vector<Variant> r;
    Variant set[] = {Variant("k"), Variant(3)};
    // SetInt is static, so the instance is null; the arguments go in as an array of Variants.
    t.FindMethod("SetInt")->overloads[0].invoke(nullptr, set, r);
    EXPECT_EQ(PlayerPrefs::GetInt("k"), 3);
    Variant key[] = {Variant("k")};
    t.FindMethod("HasKey")->overloads[0].invoke(nullptr, key, r);
    EXPECT_TRUE(r.at(0).AsBool());
}

}  // namespace

namespace {

// The seed file of the prefs fuzz target is written by an independent encoder (Python's struct and
// zlib.crc32); reading it checks the layout and the checksum against that reference.
TEST_F(PrefsTest, ReadsAFileWrittenByAnIndependentEncoder) {
    // The folder is otherwise made by the first Save, and copy_file does not create missing
    // folders.
    fs::create_directories(root + "/save");
    // No Restart is needed: the prefs file is read at first use, so one put in place before the
    // first Get is still picked up.
    fs::copy_file(std::string(VANTOR_SOURCE_DIR) + "/fuzz/corpus/player_prefs/sample.dat", PlayerPrefs::FilePath());
    EXPECT_EQ(PlayerPrefs::GetInt("level"), -42);
    EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.5f);
    EXPECT_EQ(PlayerPrefs::GetString("name"), "hero");
    EXPECT_TRUE(Console::Captured().empty());
}

}  // namespace
