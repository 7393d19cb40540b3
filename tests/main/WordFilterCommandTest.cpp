// The client on packed content: scripts mask chat text with a FilterHelper over a packed word
// list, the shared StringHelper filter and the sensitive-word list under "LuaScripts/".
#include "ClientRunSupport.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

// The replacement characters are given as codes: 35 is "#" and 45 is "-". Both shared filters are
// initialised twice with different lists, to show that the first list stays. The pcall turns the
// constructor's error into a second result, which select picks out for printing.
const char* kWordsMain = R"(
    local f = FilterHelper.New("Filter/Words.txt")
    f:LoadDictionary()
    print("masked: " .. f:Filter("xxABCyy and abcde", 35))
    print("contains: " .. tostring(f:ContainFilterWord("nothing here")))
    local empty = FilterHelper.New()
    print("path: [" .. empty.DictionaryPath .. "]")
    print("ctor: " .. select(2, pcall(FilterHelper.New, "a", "b")))

    print("before init: " .. StringHelper.FilterString("abc"))
    StringHelper.InitStringFilter("Filter/Words.txt")
    StringHelper.InitStringFilter("Filter/Other.txt")
    StringHelper.SetFilterReplaceChar(45)
    print("string: " .. StringHelper.FilterString("say abcd!"))

    SensitiveWordInstance.InitSensitiveWord("Lines.txt")
    SensitiveWordInstance.InitSensitiveWord("Other.txt")
    print("sensitive: " .. SensitiveWordInstance.ConvertSensitiveWord("rude and mean words"))
    print("has: " .. tostring(SensitiveWordInstance.HasSensitiveWord("nice")))
)";

TEST(WordFilterCommand, ScriptsMaskTextWithPackedWordLists) {
    fs::path root = fs::temp_directory_path() / ("vantor-words-run-" + std::to_string(::getpid()));
    fs::remove_all(root);
    clientrun::Write(root / "content/settings.json",
                     R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    clientrun::Write(root / "content/scenes/Game.scene.json", R"({
      "format": "vantor-scene", "version": 1, "name": "Game",
      "objects": [)" + std::string(clientrun::kAppNode) + R"(
        {"id": 3, "name": "Camera", "tag": "MainCamera", "components": [
          {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]}]})");
    // The shortest word comes first and "abc" after "abcd", so a filter that took the first match
    // in file order would mask just two letters of "abcde".
    clientrun::Write(root / "content/Assets/Filter/Words.txt", "ab\r\nabcd\r\nabc\r\n");
    clientrun::Write(root / "content/Assets/Filter/Other.txt", "say\r\n");
    // One word per line for the sensitive list, lone line feeds included.
    clientrun::Write(root / "content/Assets/LuaScripts/Lines.txt", "rude\nmean\r\n");
    // Holds a word of the sensitive test sentence, so taking this second list would show as a
    // masked "words".
    clientrun::Write(root / "content/Assets/LuaScripts/Other.txt", "words\n");
    clientrun::Write(root / "content/Lua/Main.lua", kWordsMain);

    clientrun::RunResult run = clientrun::RunPacked(root, 5);
    EXPECT_EQ(run.code, 0) << run.err;
    // Matching ignores case, as "ABC" is masked by "abc", and takes the longest word: "abcde"
    // loses the four letters of "abcd" and keeps its "e".
    EXPECT_EQ(run.Count("masked: xx###yy and ####e"), 1) << run.err;
    EXPECT_EQ(run.Count("contains: false"), 1);
    EXPECT_EQ(run.Count("path: []"), 1);
    EXPECT_EQ(run.Count("ctor: invalid arguments to ctor method: GameWorld.Luas.Proxies.FilterHelper.New"), 1);
    // Without a list the shared filter hands the text back unchanged, though "abc" is in the list
    // loaded next.
    EXPECT_EQ(run.Count("before init: abc"), 1);
    EXPECT_EQ(run.Count("string: say ----!"), 1);  // the second init's list was not taken
    // Both "rude" and "mean" are masked, so a lone line feed and a carriage return pair each end a
    // word in the list.
    EXPECT_EQ(run.Count("sensitive: **** and **** words"), 1);
    EXPECT_EQ(run.Count("has: false"), 1);
    fs::remove_all(root);
}

}  // namespace
