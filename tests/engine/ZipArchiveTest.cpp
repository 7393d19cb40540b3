// Zip extraction: archives made by Python's zipfile (as a download server would), extracted in
// order; names that would land outside the destination, links and archives past the size caps
// are refused, and nothing is ever written outside the destination.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/assets/SettingsFile.h"
#include "engine/assets/ZipArchive.h"

namespace {

using namespace vantor::engine;
namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a comparison with expected contents
// fails without an exception. Binary mode keeps the bytes as they are.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs and neighbouring tests out of each
        // other's folders. Only dest is handed to the extraction; the rest of root is the outside,
        // where stray files can be looked for.
        root = fs::temp_directory_path() / ("vantor-zip-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "dest");
    }
    void TearDown() override { fs::remove_all(root); }

    // An archive at root/name made by Python from `entries`, a Python expression of a list of
    // (name, data) pairs, or ("link:" name, target) for a symbolic link.
    fs::path Make(const std::string& name, const std::string& entries) {
        fs::path script = root / (name + ".py"), out = root / name;
        // The stream is a temporary, destroyed at the end of this statement, which flushes and
        // closes the script before Python reads it. Warnings are silenced because zipfile warns
        // about duplicate names, which one test uses on purpose. For a link, n[5:] drops the
        // "link:" prefix, create_system 3 marks the entry as made on Unix, and the upper 16 bits
        // of external_attr carry the Unix mode of a symbolic link.
        std::ofstream(script) << "import zipfile, sys, warnings\n"
                                 "warnings.simplefilter('ignore')\n"
                                 "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                 "    for n, d in "
                              << entries
                              << ":\n"
                                 "        if n.startswith('link:'):\n"
                                 "            i = zipfile.ZipInfo(n[5:])\n"
                                 "            i.create_system = 3\n"
                                 "            i.external_attr = (0o120777 << 16)\n"
                                 "            z.writestr(i, d)\n"
                                 "        else:\n"
                                 "            z.writestr(n, d)\n";
        // The quotes keep the shell from splitting the paths, which therefore must not contain a
        // single quote themselves.
        std::string cmd = "python3 '" + script.string() + "' '" + out.string() + "'";
        // This is EXPECT and not ASSERT because a fatal assertion can only stand in a function
        // returning void. After a failure the path is still returned, and the extraction then
        // fails on its own.
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return out;
    }
    std::string Dest() const { return (root / "dest").string() + "/"; }

    fs::path root;
};

TEST(ZipEntryPath, NormalisesInsideAndRefusesEverythingElse) {
    struct Case {
        const char* name;
        const char* safe;  // null: refused
    };
    // A ".." removes the folder before it: "a/../b.txt" becomes "b.txt", while in "a/../../x" the
    // second ".." finds nothing left to remove and the name is refused. Backslashes count as
    // separators, so "..\\x" is treated like "../x". A colon is refused inside a name as well as
    // after a drive letter.
    const Case cases[] = {
        {"a/b/c.txt", "a/b/c.txt"},
        {"a\\b\\c.txt", "a/b/c.txt"},
        {"./a//b/./c.txt", "a/b/c.txt"},
        {"a/../b.txt", "b.txt"},
        {"a/b/", "a/b"},
        {"../x", nullptr},
        {"a/../../x", nullptr},
        {"..\\x", nullptr},
        {"/abs", nullptr},
        {"\\abs", nullptr},
        {"C:/win.ini", nullptr},
        {"c:x", nullptr},
        {"a/b:stream", nullptr},
    };
    for (const Case& c : cases) {
        if (c.safe) {
            EXPECT_EQ(SafeEntryPath(c.name), c.safe) << c.name;
        } else {
            try {
                SafeEntryPath(c.name);
                ADD_FAILURE() << c.name << " was not refused";
            } catch (const ZipError& e) {
                // The error has to quote the name as it stood in the archive, not a normalised
                // form.
                EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
            }
        }
    }
    // The length is given because a string_view made from the literal alone would end at the zero
    // byte and hold just "a", a valid name.
    EXPECT_THROW(SafeEntryPath(std::string_view("a\0b", 3)), ZipError);
}

// The archive holds no entries for the folders a and a/b, while 'empty/' ends in a slash and has
// to become a folder. The name top.txt occurs twice, first with 5000 bytes and then with 6, so a
// writer that did not cut the file short would leave a tail of x.
TEST_F(ZipTest, ExtractsInOrderMakingTheFoldersOfEntriesWithoutFolderEntries) {
    fs::path zip = Make("plain.zip",
                        "[('a/b/c.txt', 'deep'), ('top.txt', 'x' * 5000), ('empty/', ''), "
                        "('top.txt', 'second')]");
    fs::create_directories(root / "dest/a/b");
    // These 21 bytes are longer than the 4 of 'deep', so leftovers of the old contents would show.
    std::ofstream(root / "dest/a/b/c.txt") << "an older, longer file";
    ExtractZip(zip.string(), Dest(), ZipLimits{});
    EXPECT_EQ(Read(root / "dest/a/b/c.txt"), "deep");  // replaced, not appended to
    EXPECT_EQ(Read(root / "dest/top.txt"), "second");  // the later entry of a name wins
    EXPECT_TRUE(fs::is_directory(root / "dest/empty"));
}

TEST_F(ZipTest, RefusesEntriesThatWouldLandOutsideTheDestination) {
    struct Case {
        const char* tag;
        const char* entries;
        const char* named;
    };
    // The backslash entry is unescaped twice, by C++ and then by Python, and reaches the archive
    // as ..\..\y. The third column is the text the error must contain.
    const Case cases[] = {
        {"climb", "[('ok.txt', '1'), ('../x', 'bad')]", "../x"},
        {"abs", "[('/abs', 'bad')]", "/abs"},
        {"link", "[('link:lnk', '/etc')]", "lnk"},
        {"backslash", "[('..\\\\..\\\\y', 'bad')]", "y"},
    };
    for (const Case& c : cases) {
        // The cases share one destination, so ok.txt from the first is still there to be checked
        // after the loop.
        fs::path zip = Make(std::string(c.tag) + ".zip", c.entries);
        try {
            ExtractZip(zip.string(), Dest(), ZipLimits{});
            ADD_FAILURE() << c.tag << " was extracted";
        } catch (const ZipError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << c.tag << ": " << e.what();
        }
    }
    EXPECT_EQ(Read(root / "dest/ok.txt"), "1");  // written before the refusal: it stays
    EXPECT_FALSE(fs::exists(root / "x"));
    EXPECT_FALSE(fs::exists(root / "y"));
    EXPECT_FALSE(fs::exists(root / "dest/lnk"));
}

TEST_F(ZipTest, DoesNotWriteThroughALinkAlreadyInTheDestination) {
    fs::create_directories(root / "outside");
    // The entry name out/evil.txt is harmless as text and passes the path rules. Only a look at
    // the folders on disk can reveal that out leads elsewhere.
    fs::create_directory_symlink(root / "outside", root / "dest/out");
    fs::path zip = Make("through.zip", "[('out/evil.txt', 'bad')]");
    EXPECT_THROW(ExtractZip(zip.string(), Dest(), ZipLimits{}), ZipError);
    EXPECT_FALSE(fs::exists(root / "outside/evil.txt"));
    // A file link is replaced by the entry, not followed.
    std::ofstream(root / "outside/target.txt") << "keep";
    fs::create_symlink(root / "outside/target.txt", root / "dest/f.txt");
    ExtractZip(Make("file.zip", "[('f.txt', 'new')]").string(), Dest(), ZipLimits{});
    EXPECT_EQ(Read(root / "outside/target.txt"), "keep");
    EXPECT_EQ(Read(root / "dest/f.txt"), "new");
}

TEST_F(ZipTest, SizeCapsMakeABombAFailure) {
    // 4 MB of zeros compresses to a few kilobytes.
    fs::path bomb = Make("bomb.zip", "[('zeros.bin', '\\0' * (4 << 20))]");
    // Each ZipLimits below changes one field, so a refusal can be traced to that cap. Here the
    // entry declares 4194304 bytes against a cap of 1048576.
    ZipLimits entryCap;
    entryCap.maxEntryBytes = 1 << 20;
    EXPECT_THROW(ExtractZip(bomb.string(), Dest(), entryCap), ZipError);
    EXPECT_FALSE(fs::exists(root / "dest/zeros.bin"));  // refused by its declared size, before a byte

    fs::path many = Make("many.zip", "[('f%d' % i, 'x' * 1000) for i in range(10)]");
    ZipLimits totalCap;
    // The files hold 1000 bytes each: f0 to f4 make 5000, and f5 would bring the total to 6000,
    // past the cap. Extraction has to end there, so f6 must not exist.
    totalCap.maxTotalBytes = 5500;
    EXPECT_THROW(ExtractZip(many.string(), Dest(), totalCap), ZipError);
    EXPECT_FALSE(fs::exists(root / "dest/f6"));
    ZipLimits countCap;
    countCap.maxEntries = 9;
    EXPECT_THROW(ExtractZip(many.string(), Dest(), countCap), ZipError);

    // The caps come from the content settings.
    ContentSettings s = SettingsFile::Parse(
        R"({"format": "vantor-settings", "zip": {"maxEntryBytes": 10, "maxTotalBytes": 20, "maxEntries": 3}})", "s");
    // Apply changes what ZipLimits::Current() returns. The extractions in these tests pass their
    // own limits and do not depend on it.
    s.Apply();
    EXPECT_EQ(ZipLimits::Current().maxEntryBytes, 10u);
    EXPECT_EQ(ZipLimits::Current().maxTotalBytes, 20u);
    EXPECT_EQ(ZipLimits::Current().maxEntries, 3u);
    // A negative cap has to fail while parsing; converted to an unsigned number it would be so
    // large that it capped nothing.
    EXPECT_THROW(SettingsFile::Parse(R"({"format": "vantor-settings", "zip": {"maxEntryBytes": -1}})", "s"),
                 vantor::FormatError);
    // Written out and parsed again, the settings must keep their zip section.
    EXPECT_EQ(SettingsFile::Parse(SettingsFile::Write(s), "w").zip->maxTotalBytes, 20u);
}

TEST_F(ZipTest, AMissingOrDamagedArchiveFails) {
    EXPECT_THROW(ExtractZip((root / "none.zip").string(), Dest(), ZipLimits{}), ZipError);
    // The first four bytes are the signature of a zip entry header, so the file looks right at its
    // start but has no directory of entries behind it.
    std::ofstream(root / "junk.zip") << "PK\x03\x04 not really";
    EXPECT_THROW(ExtractZip((root / "junk.zip").string(), Dest(), ZipLimits{}), ZipError);
}

}  // namespace
