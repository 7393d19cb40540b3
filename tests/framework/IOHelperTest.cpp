/*
 * Checks the path hashing, path string and file helpers of IOHelper. Path hashes are compared with
 * a Python script run as a child process, with pinned constants, and with a hash folded unit by
 * unit from ForEachUtf16Unit, so the UTF-8 and UTF-16 entry points have to agree. The string
 * helpers run on pairs of input and expected result. The file test works in a temporary directory
 * named after the process id and removes it at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/helpers/IOHelper.h"
#include "framework/helpers/Utf16.h"

using namespace vantor::CoreFoundation;
namespace fs = std::filesystem;

namespace {

// The hash of each line of a UTF-8 file, computed by Python from the UTF-16 units of the text.
std::vector<int32_t> PythonPathHashes(const std::vector<std::string>& texts) {
    fs::path dir = fs::temp_directory_path() / ("vantor_hash_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path in = dir / "in.txt";
    {
        // Binary mode keeps the bytes exact, and the enclosing block closes the stream before the
        // script reads the file. One text goes on one line, so a text must not contain a newline
        // itself.
        std::ofstream f(in, std::ios::binary);
        for (auto& t : texts) f << t << '\n';
    }
    // Folds A-Z and the backslash, then takes h * 31 + u modulo 2^32 and prints it as a signed
    // 32-bit number. For "abc": 97, then 97 * 31 + 98 = 3105, then 3105 * 31 + 99 = 96354.
    // Dropping the last piece of the split removes the empty string after the final newline, while
    // an empty text still gets its own line, 0.
    const char* script =
        "import sys\n"
        "for line in open(sys.argv[1], encoding='utf-8', newline='\\n').read().split('\\n')[:-1]:\n"
        "    b = line.encode('utf-16-le', 'surrogatepass')\n"
        "    h = 0\n"
        "    for i in range(0, len(b), 2):\n"
        "        u = b[i] | (b[i + 1] << 8)\n"
        "        if 0x41 <= u <= 0x5A: u += 32\n"
        "        elif u == 0x5C: u = 0x2F\n"
        "        h = (h * 31 + u) & 0xFFFFFFFF\n"
        "    print(h - (1 << 32) if h >= 1 << 31 else h)\n";
    fs::path py = dir / "hash.py";
    // The unnamed stream is destroyed at the end of this statement, so the script is on disk
    // before python3 starts.
    std::ofstream(py) << script;
    std::string cmd = "python3 " + py.string() + " " + in.string();
    FILE* p = popen(cmd.c_str(), "r");
    std::vector<int32_t> out;
    // An empty result makes the caller's size check fail, so a missing pipe is not mistaken for
    // matching hashes.
    if (!p) return out;
    char buf[64];
    while (fgets(buf, sizeof buf, p)) out.push_back(int32_t(std::stol(buf)));
    pclose(p);
    fs::remove_all(dir);
    return out;
}

}  // namespace

TEST(IOHelper, PathHashMatchesAnIndependentComputation) {
    std::string longPath;
    // Forty folders give 350 units, enough to wrap the 32-bit hash many times.
    for (int i = 0; i < 40; ++i) longPath += "Folder" + std::to_string(i) + "\\";
    // Covers case and slash folding, two-, three- and four-byte sequences, and ASCII runs of
    // different lengths between them. Some literals are split because a hex escape would otherwise
    // swallow following letters such as "cdef" as more hex digits.
    std::vector<std::string> texts = {
        "",
        "abc",
        "ABC",
        "aBc",
        "UI\\Icon.png",
        "ui/icon.png",
        "sound/BGM_Town.ogg",
        "É",
        "é",
        "Ünïcode/路径/文件.prefab",
        "emoji/\xF0\x9F\x98\x80.png",
        "max/\xEF\xBF\xBF",
        longPath,
        "./a/../B//c",
        "ab\xC3\xA9"
        "cdefgh\xE2\x82\xAC"
        "ijklmn",
        "A\xF0\x9F\x98\x80"
        "BCDEFGHI\\J",
        "abc",
        "abcde",
    };
    std::vector<int32_t> want = PythonPathHashes(texts);
    // Has to stop the test here, since the loop below indexes want by the position in texts.
    ASSERT_EQ(want.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(IOHelper::PathHashCode(texts[i]), want[i]) << texts[i];
    EXPECT_EQ(IOHelper::PathHashCode("ABC"), 96354);
    EXPECT_EQ(IOHelper::PathHashCode("UI\\Icon.png"), 1260940367);
    EXPECT_EQ(IOHelper::PathHashCode(u"ui/icon.png"), 1260940367);
    // Folding covers ASCII letters alone, so accented capitals keep a hash of their own.
    EXPECT_NE(IOHelper::PathHashCode("É"), IOHelper::PathHashCode("é"));
    EXPECT_LT(IOHelper::PathHashCode(longPath), 0);
    // The highest unit hashes as itself.
    EXPECT_EQ(IOHelper::PathHashCode(u"\uFFFF"), 0xFFFF);
    EXPECT_EQ(IOHelper::PathHashCode("\xEF\xBF\xBF"), 0xFFFF);
}

TEST(IOHelper, MalformedTextHashesAsReplacementUnits) {
    // Sequences cut by ASCII, stray continuation bytes and a cut sequence at the end: each bad
    // byte stands for one U+FFFD, wherever the ASCII runs fall.
    for (std::string bad : {std::string("abcd\xC3"
                                        "efgh\xE2\x82"
                                        "ijkl\x80"
                                        "mnop\xF0\x9F"),
                            std::string("\xC3"
                                        "ABCDEFGH"),
                            std::string("\xFF\xFE"
                                        "abcd"),
                            std::string("abcdefg\xE2")}) {
        // Unsigned arithmetic makes the overflow wrap, and the cast to int32_t comes last, as in
        // the script above.
        uint32_t h = 0;
        ForEachUtf16Unit(bad, [&](char16_t u) { h = h * 31u + IOHelper::PathUnit(u); });
        std::u16string units;
        ForEachUtf16Unit(bad, [&](char16_t u) { units.push_back(u); });
        EXPECT_EQ(IOHelper::PathHashCode(bad), int32_t(h));
        EXPECT_EQ(IOHelper::PathHashCode(units), int32_t(h));
        // Proves that the input really produced a replacement unit, so the equalities above were
        // not reached on well-formed text.
        EXPECT_NE(units.find(u'\uFFFD'), std::u16string::npos);
    }
}

TEST(IOHelper, FileNameHashes) {
    // The name starts after the last separator of either kind; a path that ends in a separator has
    // an empty name, which hashes to 0.
    EXPECT_EQ(IOHelper::FileNameHashCode("sound/BGM_Town.ogg"), -1245643318);
    EXPECT_EQ(IOHelper::FileNameHashCode("a\\b\\BGM_Town.ogg"), -1245643318);
    EXPECT_EQ(IOHelper::FileNameHashCode("dir/"), 0);
    EXPECT_EQ(IOHelper::FileNameHashCode("name"), IOHelper::PathHashCode("name"));
    // One extension is cut, the last: "Town.tar.gz" becomes "Town.tar", then folds to lower case.
    // The dot in "x.y" belongs to a directory and does not count.
    EXPECT_EQ(IOHelper::FileNameWithoutExtHashCode("x.y/Town.tar.gz"), IOHelper::PathHashCode("town.tar"));
    EXPECT_EQ(IOHelper::FileNameWithoutExtHashCode("x.y/Town"), IOHelper::PathHashCode("town"));
}

TEST(IOHelper, PathStrings) {
    // A ".." takes the segment before it and that segment's leading slash along: "a/b/c/../../d"
    // becomes "a/b/../d", then "a/d". With no segment in front, as in "../a", the text stays.
    struct {
        const char* in;
        const char* want;
    } adjust[] = {
        {"a/b/../c", "a/c"}, {"x\\a\\..\\b", "x/b"}, {"/a/../c", "/c"},        {"a/../c", "/c"},
        {"../a", "../a"},    {"x/a/..b", "xb"},      {"a/b/c/../../d", "a/d"},
    };
    for (auto& c : adjust) EXPECT_EQ(IOHelper::AdjustPath(c.in), c.want) << c.in;

    // A slash is put in between unless the left part ends in a colon or backslash or one part is
    // empty.
    EXPECT_EQ(IOHelper::Combine("C:", "x"), "C:x");
    EXPECT_EQ(IOHelper::Combine("a\\", "b"), "a\\b");
    EXPECT_EQ(IOHelper::Combine("", "b"), "b");
    EXPECT_EQ(IOHelper::Combine("a", ""), "a");
    EXPECT_EQ(IOHelper::Combine("a", "b"), "a/b");
    EXPECT_EQ(IOHelper::AppendSlash("a"), "a/");
    EXPECT_EQ(IOHelper::AppendSlash("a/"), "a/");
    EXPECT_EQ(IOHelper::AppendSlash(""), "");
    // A backslash is not counted here, unlike in Combine.
    EXPECT_FALSE(IOHelper::LastIsSlash("a\\"));
    EXPECT_EQ(IOHelper::AdjustUrl("my file@2"), "my%20file%402");
    EXPECT_EQ(IOHelper::GetPathWithoutExt("a.b/c"), "a.b/c");
    EXPECT_EQ(IOHelper::GetPathWithoutExt("a/b.c"), "a/b");
    EXPECT_EQ(IOHelper::GetDirectory("a/b/c.txt"), "a/b");
    EXPECT_EQ(IOHelper::GetDirectory("a/b/"), "a/b");
    EXPECT_EQ(IOHelper::GetDirectory("c.txt"), "");
    // A last segment without an extension is taken as a directory, so the whole path comes back.
    EXPECT_EQ(IOHelper::GetDirectory("a/b.c/d"), "a/b.c/d");
    EXPECT_EQ(IOHelper::GetFileName("a/b/c.txt"), "c.txt");
    EXPECT_EQ(IOHelper::GetFileNameWithoutExt("Scenes/Town.unity"), "Town");
    EXPECT_EQ(IOHelper::GetExtension("a.b/c"), "");
    EXPECT_EQ(IOHelper::GetExtension("a/c.TXT"), ".TXT");
    EXPECT_FALSE(IOHelper::HasExtension("a/c."));
    EXPECT_EQ(IOHelper::ChangeExtension("a/c.txt", ".bin"), "a/c.bin");
    // The missing dot is added, and the dot in "a.d" is left alone; nullopt below strips the
    // extension.
    EXPECT_EQ(IOHelper::ChangeExtension("a.d/c", "bin"), "a.d/c.bin");
    EXPECT_EQ(IOHelper::ChangeExtension("a/c.txt", std::nullopt), "a/c");
}

TEST(IOHelper, FilesAndDirectories) {
    fs::path root = fs::temp_directory_path() / ("vantor_io_" + std::to_string(::getpid()));
    fs::remove_all(root);
    std::string r = root.string();
    // Given a file path, this creates the parent directories but leaves file.txt free to be
    // written below.
    IOHelper::CreateDirectory(r + "/x/y/file.txt");
    EXPECT_TRUE(fs::is_directory(r + "/x/y"));

    std::string f = r + "/x/y/file.txt";
    IOHelper::WriteAllText(f, "one\r\ntwo\rthree\n");
    // The text is 3 + 2 + 3 + 1 + 5 + 1 = 15 bytes after the three of the mark.
    EXPECT_EQ(IOHelper::ReadAllBytes(f).size(), 3u + 15u);  // with its byte-order mark
    EXPECT_EQ(IOHelper::ReadAllText(f), "one\r\ntwo\rthree\n");
    // All three line endings split, and the final newline adds no empty last line.
    EXPECT_EQ(IOHelper::ReadAllLines(f), (std::vector<std::string>{"one", "two", "three"}));
    IOHelper::AppendAllText(f, "four");
    EXPECT_EQ(IOHelper::ReadAllLines(f).back(), "four");
    // FF FE marks little-endian UTF-16, so the four bytes after it decode to two characters.
    IOHelper::WriteAllBytes(f, {0xFF, 0xFE, 'h', 0, 'i', 0});
    EXPECT_EQ(IOHelper::ReadAllText(f), "hi");
    IOHelper::WriteAllBytes(f, {});
    EXPECT_TRUE(IOHelper::Exists(f));
    EXPECT_TRUE(IOHelper::ReadAllBytes(f).empty());
    EXPECT_THROW(IOHelper::ReadAllBytes(r + "/missing"), IOError);
    EXPECT_FALSE(IOHelper::Exists(r + "/missing"));
    // The hook answers for paths that are not on disk. It is shared state, so it is cleared again
    // right after the check.
    IOHelper::ExtendFileExists() = [](const std::string& p) { return p == "virtual"; };
    EXPECT_TRUE(IOHelper::Exists("virtual"));
    IOHelper::ExtendFileExists() = nullptr;

    // Only branches without files go.
    fs::create_directories(r + "/t/empty/deeper");
    fs::create_directories(r + "/t/full/deep");
    IOHelper::WriteAllBytes(r + "/t/full/deep/f.bin", {1});
    // Emptiness is judged from the bottom up: once "deeper" is gone, "empty" holds nothing and
    // goes too.
    IOHelper::DeleteEmptyDirectory(r + "/t");
    EXPECT_FALSE(fs::exists(r + "/t/empty"));
    EXPECT_TRUE(fs::exists(r + "/t/full/deep/f.bin"));
    IOHelper::DeleteDirectory(r + "/t");
    EXPECT_FALSE(fs::exists(r + "/t"));
    IOHelper::DeleteDirectory(r + "/t");  // missing: nothing happens
    fs::remove_all(root);
}
